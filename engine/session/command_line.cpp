/*
 * Turns the process command line into a CommandLine through parseCommandLine. The tail is cut from
 * the raw string, while the switches, the four "=" values and the NAME=VALUE variables all come
 * from the already split args, so the two sources are never compared with each other. The switches
 * and the variables are each found by their own pass over args, and each "=" value by its own scan
 * that stops at the first match, so the order of the arguments matters only for which argument
 * supplies a value.
 */
#include "engine/session/command_line.h"

#include "engine/base/text.h"

namespace kox {
namespace {

// An exact match: one leading '/' or '-' followed by the word, letter case ignored. The length
// check makes "/silent" fail for "s" and "/updates" fail for "update".
bool isSwitch(std::string_view arg, std::string_view word) {
  return arg.size() == word.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
         equalsIgnoreCase(arg.substr(1), word);
}

// The value of the first argument holding one of the markers: the whole
// argument lower-cased, without its first three characters.
std::string firstValue(const std::vector<std::string>& args, std::initializer_list<std::string_view> markers) {
  for (const auto& arg : args) {
    for (auto marker : markers) {
      // The marker may sit anywhere in the argument, but the value is always the argument minus
      // its first three characters, e.g. "/L=C:\Log" gives "c:\log".
      if (findIgnoreCase(arg, marker) != std::string_view::npos) {
        std::string lower = toLowerAscii(arg);
        // An argument that is only the marker, such as "/l=", gives "".
        return lower.size() > 3 ? lower.substr(3) : std::string();
      }
    }
  }
  return {};
}

}  // namespace

std::string commandLineTail(std::string_view raw) {
  if (!raw.empty() && raw[0] == '"') {
    size_t close = raw.find('"', 1);
    if (close == std::string_view::npos) return {};
    // Example: in "\"C:\\setup.exe\" /s" the closing quote is at index 13, so start is 15 and the
    // tail is "/s"; a start at or past the end gives "".
    size_t start = close + 2;  // the closing quote and the one character after it
    return start < raw.size() ? std::string(raw.substr(start)) : std::string();
  }
  size_t blank = raw.find(' ');
  if (blank == std::string_view::npos) return {};
  // Only the first blank is skipped, so further blanks stay: "C:\setup.exe /s  A=1" gives "/s
  // A=1".
  return std::string(raw.substr(blank + 1));
}

CommandLine parseCommandLine(std::string_view raw, const std::vector<std::string>& args) {
  CommandLine cl;
  cl.tail = commandLineTail(raw);
  for (const auto& arg : args) {
    if (isSwitch(arg, "s") || isSwitch(arg, "qn")) cl.silent = true;
    if (isSwitch(arg, "update") || isSwitch(arg, "updatesetup")) cl.noStartupWindows = true;
  }
  cl.policyPath = firstValue(args, {"/g="});
  cl.outerPackagePath = firstValue(args, {"/m="});
  cl.logPath = firstValue(args, {"/l=", "-l="});
  cl.mediaPath = firstValue(args, {"/p=", "-p="});
  for (const auto& arg : args) {
    // Switches and "=" values are skipped here. The split is at the first '=', so "MYVAR=a=b"
    // gives "MYVAR" and "a=b", and "EMPTY=" gives an empty value.
    if (arg.empty() || arg[0] == '/' || arg[0] == '-') continue;
    size_t eq = arg.find('=');
    if (eq == std::string::npos) continue;
    cl.variables.push_back(toUpperAscii(arg.substr(0, eq)));
    cl.variables.push_back(arg.substr(eq + 1));
  }
  return cl;
}

}  // namespace kox
