// The lines of the printer installer's log: each message, then for a
// non-zero Windows error code its number and the system's text for it, then
// a dash line. The window's list and "install.log" get the same lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kox::printer {

inline constexpr const char* kLogFileName = "install.log";
inline constexpr const char* kSetupFailed = "Printer setup failed";
inline constexpr const char* kPrinterRemoved = "Norvale Document Converter removed";
inline constexpr const char* kSetupSucceeded = "Printer setup succeeded";
inline constexpr const char* kUninstallHint = "Launch 'Install -u' to uninstall";
inline constexpr const char* kUnknownError = "Unknown Error...";

// The line that closes every message: 84 dashes.
const std::string& dashLine();

// "Error Code: %d": the code as a signed decimal, as the system's own tools
// print HRESULT-style codes.
std::string errorCodeLine(uint32_t code);

// The system's text for a code without its trailing line end (its last two
// characters), or "Unknown Error..." when the system has none.
std::string systemTextLine(const std::optional<std::string>& systemText);

// Every line one message writes: the text, the two error lines when code is
// non-zero, and the dash line.
std::vector<std::string> messageLines(const std::string& text, uint32_t code,
                                      const std::optional<std::string>& systemText);

// The verdict's messages, from the last-error value the installation left.
std::vector<std::string> verdictMessages(uint32_t lastError, bool uninstall);

}  // namespace kox::printer
