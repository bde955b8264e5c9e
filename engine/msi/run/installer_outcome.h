// Turning Windows Installer's answer into the run's outcome, and the packed
// product code of the installer's Products registry keys.
#pragma once

#include <string>
#include <string_view>

namespace kox::msi {

inline constexpr unsigned kInstallSuccess = 0;
inline constexpr unsigned kInstallAnotherInProgress = 1618;
inline constexpr unsigned kInstallRebootRequired = 3010;
inline constexpr unsigned kInstallRebootInitiated = 1641;

struct RunOutcome {
  bool error = false;
  bool reboot = false;
  std::string message;
  std::string lastInstallerMessage;  // the last fatal-exit or error message seen
  bool installerCalled = false;      // Windows Installer was reached
};

// 0 is success; 3010 and 1641 ask for a reboot; anything else is an error
// whose message is the system's text for the code (systemText), trimmed of
// trailing blanks, control characters and periods.
void recordInstallerResult(RunOutcome& outcome, unsigned result, const std::string& systemText);

// Run modes of an opened package (MsiGetMode): a reboot at the end of the
// installation, or one right now.
inline constexpr int kRunModeRebootAtEnd = 6;
inline constexpr int kRunModeRebootNow = 7;

// A removal through an opened package (Windows 9x) learns of a needed reboot
// from the package's run modes, not from its result: a run that succeeded
// needs one when either mode is on.
void recordRunModeReboot(RunOutcome& outcome, unsigned result, bool rebootAtEnd, bool rebootNow);

// An error without its own message takes the last installer message, else
// the general failure text; a message whose first "." is its last character
// loses it.
void finishMessage(RunOutcome& outcome, const std::string& generalFailureText);

// The run's result: 1 completed, 2 completed and a reboot is needed, -1
// failed, 0 cancelled. Cancelled (KELD_thCancelled "TRUE" at the end) means
// an installation that failed because of the cancel, or one that never
// reached Windows Installer: such a run did not complete, so it is never
// reported as success. A cancel that came after a completed installation
// does not undo it.
int runResult(const RunOutcome& outcome, bool cancelled);

// "{12345678-9ABC-DEF0-1234-56789ABCDEF0}" gives
// "87654321CBA90FED2143658709BADCFE": the first three groups reversed, the
// pairs of the last two swapped. "" when the text is not a braced GUID.
std::string packedProductCode(std::string_view productCode);

}  // namespace kox::msi
