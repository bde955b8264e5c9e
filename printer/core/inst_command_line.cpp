/*
 * Applies arguments one at a time to the installer settings: known flags set switches, and a
 * pending -o sends the next plain value to the port name instead of the printer name.
 */
#include "printer/core/inst_command_line.h"

namespace kox::printer {
namespace {

// Folds only ASCII letters, and both strings must end together, so "su" never matches "s".
bool equalsIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

}  // namespace

void InstCommandLine::ParseParam(const std::string& param, bool flag, bool last) {
  if (flag) {
    portPending_ = false;
    if (equalsIgnoringCase(param, "s"))
      silent = true;
    else if (equalsIgnoringCase(param, "l"))
      noLogFile = true;
    else if (equalsIgnoringCase(param, "u"))
      uninstall = true;
    else if (equalsIgnoringCase(param, "o"))
      portPending_ = true;
    return;
  }
  if (portPending_) {
    portName = param;
    portPending_ = false;
  } else {
    printerName = param;
  }
}

std::string settingsPathFor(const std::string& programPath) {
  // A path under three characters is dropped whole: "ab" gives "ini".
  std::string path = programPath.substr(0, programPath.size() >= 3 ? programPath.size() - 3 : 0);
  return path + "ini";
}

}  // namespace kox::printer
