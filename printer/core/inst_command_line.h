// The printer installer's settings: first from "Install.ini" beside the
// program, then overridden by the command line.
//
//   -s  /s   silent: no window
//   -l  /l   no log file
//   -u  /u   remove the printer and its driver
//   -o  /o   the next plain value is the port name
//   any other flag (such as -d) is ignored; every flag cancels a pending -o
//   plain value   after -o the port name, otherwise the printer name (the
//                 last one wins)
//
// Flag words compare with letter case ignored and must match whole.
#pragma once

#include <string>

#include "printer/core/command_line_info.h"

namespace kox::printer {

inline constexpr const char* kDefaultPrinterName = "Norvale Document Converter";
inline constexpr const char* kSettingsSection = "Default";
inline constexpr const char* kPrinterNameKey = "PrinterName";
inline constexpr const char* kPortNameKey = "PortName";
// Each settings value is read into a buffer of this many characters.
inline constexpr size_t kSettingsValueBuffer = 520;

class InstCommandLine : public CCommandLineInfo {
 public:
  std::string printerName;
  std::string portName;
  bool silent = false;
  bool noLogFile = false;
  bool uninstall = false;

  void ParseParam(const std::string& param, bool flag, bool last) override;

 private:
  bool portPending_ = false;
};

// The settings file of a program: its path with the last three characters
// replaced by "ini" ("C:\x\Install.exe" gives "C:\x\Install.ini").
std::string settingsPathFor(const std::string& programPath);

}  // namespace kox::printer
