// The plain data behind the process, service, task and user-interaction
// commands: environment blocks, show modes, message box styles and answers,
// balloon times, service states and the scheduled task's settings. Kept apart
// from Win32 so that each rule is tested on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kox {

// Exit codes the commands that start programs report besides the program's own.
inline constexpr int kExitCancelled = -314;
inline constexpr int kExitNotCreated = -11;
inline constexpr int kExitStartFailed = -1;

// "Run Program As" P10: lines separated by CR LF, one entry each, become an
// environment block (entries ended by a zero byte, one more zero at the end).
// Empty lines are left out (they would end the block early). An empty text
// gives an empty block: the program inherits the engine's environment.
std::string environmentBlock(std::string_view text);

// "Run Program As" P4: 0 show, 1 hide, 2 maximise, 3 minimised, 4 minimised
// without activation, as the Win32 show command; other codes show.
int showCommandFor(std::string_view code);

// "MessageBox" P3 and P4 as Win32 style bits; nullopt for codes outside the
// lists (the command refuses them).
std::optional<unsigned> messageBoxIcon(std::string_view code);
std::optional<unsigned> messageBoxButtons(std::string_view code);
// The answer's name ("OK", "CANCEL", "ABORT", "RETRY", "IGNORE", "YES", "NO"),
// "" for anything else.
std::string messageBoxAnswerName(int answer);

// "MessageBalloon" P4: seconds raised to 10 and lowered to 30.
unsigned balloonSeconds(std::string_view text);

// "Check Service": the state name of a service status state (1 to 7),
// "NOTINSTALLED" for anything else.
std::string serviceStateName(uint32_t state);

// "Schedule Task": task flags from P9 (interactive | logged-on, the second
// part "TRUE" when missing) and P8 (Internet connection).
uint32_t scheduledTaskFlags(std::string_view interactiveAndLogon, std::string_view connectedOnly);

// "Schedule Task": the trigger from P3 (system start), P4 (log-on), P5
// (weekly), P6 (day names) and P7 (start time, read as "h:mm AM/PM" or
// 24-hour "h:mm"; midnight when unreadable).
struct TaskTrigger {
  enum class Kind { Once, Daily, Weekly, AtLogon, AtSystemStart } kind = Kind::Once;
  uint16_t days = 0;  // weekly: Sunday 1, Monday 2, ... Saturday 64
  uint16_t hour = 0, minute = 0;
};
TaskTrigger scheduledTaskTrigger(std::string_view atStart, std::string_view atLogon, std::string_view weekly,
                                 std::string_view days, std::string_view startTime);

// "Schedule Task" P2: a computer name gets two leading backslashes; empty
// means the local computer.
std::string taskComputerName(std::string_view computer);

}  // namespace kox
