/*
 * Folds a Windows Installer result code into a RunOutcome and derives the run's result number from
 * it; packedProductCode stands apart and rewrites a braced GUID into its packed form. Results are
 * recorded first, with recordRunModeReboot adding a reboot for an opened package. finishMessage
 * then fills a missing error message, which needs the error flag already set, and runResult reads
 * the flags last.
 */
#include "engine/msi/run/installer_outcome.h"

#include <algorithm>

namespace kox::msi {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

void recordInstallerResult(RunOutcome& outcome, unsigned result, const std::string& systemText) {
  if (result == kInstallSuccess) return;
  if (result == kInstallRebootRequired || result == kInstallRebootInitiated) {
    outcome.reboot = true;
    return;
  }
  outcome.error = true;
  std::string text = systemText;
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
  outcome.message = text;
}

void recordRunModeReboot(RunOutcome& outcome, unsigned result, bool rebootAtEnd, bool rebootNow) {
  if (result == kInstallSuccess && (rebootAtEnd || rebootNow)) outcome.reboot = true;
}

void finishMessage(RunOutcome& outcome, const std::string& generalFailureText) {
  // Only errors get a fallback message; a successful run's empty message stays empty.
  if (outcome.error && outcome.message.empty())
    outcome.message = outcome.lastInstallerMessage.empty() ? generalFailureText : outcome.lastInstallerMessage;
  const size_t dot = outcome.message.find('.');
  if (dot != std::string::npos && dot + 1 == outcome.message.size()) outcome.message.pop_back();
}

int runResult(const RunOutcome& outcome, bool cancelled) {
  if (cancelled && (outcome.error || !outcome.installerCalled)) return 0;
  if (outcome.error) return -1;
  return outcome.reboot ? 2 : 1;
}

std::string packedProductCode(std::string_view code) {
  // {8-4-4-4-12}
  if (code.size() != 38 || code.front() != '{' || code.back() != '}') return {};
  // Offsets 8, 13, 18 and 23 of the inner 36 characters must be dashes, and all others must be hex
  // digits.
  const std::string_view inner = code.substr(1, 36);
  for (size_t i = 0; i < inner.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? inner[i] != '-' : !isHexDigit(inner[i])) return {};
  }
  std::string packed;
  // Example: groups "12345678", "9ABC" and "DEF0" become "87654321", "CBA9" and "0FED"; then
  // "1234" gives "2143" by swapped pairs.
  for (auto [start, length] : {std::pair<size_t, size_t>{0, 8}, {9, 4}, {14, 4}}) {
    std::string group(inner.substr(start, length));
    std::reverse(group.begin(), group.end());
    packed += group;
  }
  for (auto [start, length] : {std::pair<size_t, size_t>{19, 4}, {24, 12}})
    for (size_t i = start; i < start + length; i += 2) {
      packed += inner[i + 1];
      packed += inner[i];
    }
  return packed;
}

}  // namespace kox::msi
