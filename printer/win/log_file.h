// "install.log": 8-bit text, lines ended by CR LF, created anew for each run.
#pragma once

#include <string>

#include "printer/win/owned.h"

namespace kox::printer {

class LogFile {
 public:
  // Creates (truncates) the file; false when it cannot be created.
  bool create(const std::string& path);
  bool isOpen() const { return static_cast<bool>(file_); }
  void writeLine(const std::string& text);

 private:
  FileHandle file_;
};

// Creates "install.log" in the current folder, or else in the temporary
// folder; the log stays closed when neither works.
void openInstallLog(LogFile& log);

}  // namespace kox::printer
