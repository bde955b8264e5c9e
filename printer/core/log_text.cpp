/*
 * Builds the installer's log lines. messageLines puts together a message's text and, for a
 * non-zero code, the signed code line and the system text with its last two characters dropped. It
 * then closes the message with the shared dash line. verdictMessages picks the closing messages.
 */
#include "printer/core/log_text.h"

namespace kox::printer {

const std::string& dashLine() {
  static const std::string line(84, '-');
  return line;
}

std::string errorCodeLine(uint32_t code) {
  // The int32_t cast prints codes at or above 0x80000000 as negative: 0x80070005 gives
  // -2147024891.
  return "Error Code: " + std::to_string(static_cast<int32_t>(code));
}

std::string systemTextLine(const std::optional<std::string>& systemText) {
  if (!systemText) return kUnknownError;
  return systemText->substr(0, systemText->size() >= 2 ? systemText->size() - 2 : 0);
}

std::vector<std::string> messageLines(const std::string& text, uint32_t code,
                                      const std::optional<std::string>& systemText) {
  std::vector<std::string> lines{text};
  if (code != 0) {
    lines.push_back(errorCodeLine(code));
    lines.push_back(systemTextLine(systemText));
  }
  lines.push_back(dashLine());
  return lines;
}

std::vector<std::string> verdictMessages(uint32_t lastError, bool uninstall) {
  if (lastError != 0) return {kSetupFailed};
  if (uninstall) return {kPrinterRemoved};
  return {kSetupSucceeded, kUninstallHint};
}

}  // namespace kox::printer
