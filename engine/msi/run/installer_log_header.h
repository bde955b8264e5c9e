// The header the engine puts into the installer log before Windows Installer
// writes its own lines there:
//
//   === <wizard title>: Applying Changes @<date> <time> ===
//   (empty)
//   *** Variables ***          then its value line and an empty line, likewise
//   *** Properties ***         for each of the seven sections
//   *** MSI Database ***
//   *** GUID ***
//   *** Data Directory ***
//   *** Media Directory ***
//   *** MSI Directory ***
//   (empty)
//
// Lines end in CR LF; on Windows NT the file is UTF-16LE without a byte-order
// mark, like the log Windows Installer writes there.
#pragma once

#include <string>
#include <vector>

namespace kox::msi {

struct LogHeaderInput {
  std::string wizardTitle;
  std::string dateTime;     // the system's short date and long time
  std::string variables;    // comma text
  std::string properties;   // comma text
  std::string databasePath;
  std::string productCode;
  std::string dataFolder;
  std::string mediaPackagePath;
  std::string installerFolder;
};

std::vector<std::string> logHeaderLines(const LogHeaderInput& input);

}  // namespace kox::msi
