// How the installer message handler answers each kind of message Windows
// Installer sends (the kind is the top 8 bits of the message type). A box is
// shown unless the run is silent, in which case the silent answer stands.
//
//   kind                       box   task bar   icon      text                   silent  last message
//   0 fatal exit               yes   error      error     43 + CR CR + message   0       yes
//   1 error                    yes   -          error     44 + CR CR + message   1       yes
//   2 warning                  yes   paused     warning   45 + CR CR + message   1
//   3 user request             yes   paused     question  the message            1
//   5, 25 files in use         yes   paused     warning   47 + CR CR + message   1
//   7 out of disk space        yes   error      error     48 + CR CR + message   1
//   6 resolve source                                                             0
//   4, 8-14 (information, action start and data, progress, common data ...)     1
//   anything else                                                                0
#pragma once

#include <string>

namespace kox::msi {

enum class TaskbarMode { Unchanged, Error, Paused };
enum class BoxIcon { None, Error, Warning, Question };

struct MessageReaction {
  bool showsBox = false;
  TaskbarMode taskbar = TaskbarMode::Unchanged;
  BoxIcon icon = BoxIcon::None;
  int heading = 0;         // message-table number put in front (0: the message alone)
  int answer = 0;          // silent answer, or the answer when no box is shown
  bool remembered = false; // becomes the run's last installer message
};

inline constexpr int kKindFatalExit = 0;
inline constexpr int kKindError = 1;
inline constexpr int kKindWarning = 2;
inline constexpr int kKindUser = 3;
inline constexpr int kKindInfo = 4;
inline constexpr int kKindFilesInUse = 5;
inline constexpr int kKindResolveSource = 6;
inline constexpr int kKindOutOfDiskSpace = 7;
inline constexpr int kKindActionStart = 8;
inline constexpr int kKindActionData = 9;
inline constexpr int kKindProgress = 10;
inline constexpr int kKindRestartManagerFilesInUse = 25;

// The answer that cancels the installation (the progress report said stop).
inline constexpr int kAnswerCancel = 2;

MessageReaction reactionTo(int kind);

// The box text: the heading's message text, two carriage returns and the
// message; the message alone without a heading.
std::string boxText(const std::string& headingText, const std::string& message);

}  // namespace kox::msi
