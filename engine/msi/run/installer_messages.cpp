/*
 * Maps a Windows Installer message kind to a fixed MessageReaction through one switch, and joins a
 * heading text and a message for a box; no state is kept between calls.
 */
#include "engine/msi/run/installer_messages.h"

namespace kox::msi {

MessageReaction reactionTo(int kind) {
  switch (kind) {
    case kKindFatalExit: return {true, TaskbarMode::Error, BoxIcon::Error, 43, 0, true};
    case kKindError: return {true, TaskbarMode::Unchanged, BoxIcon::Error, 44, 1, true};
    case kKindWarning: return {true, TaskbarMode::Paused, BoxIcon::Warning, 45, 1, false};
    case kKindUser: return {true, TaskbarMode::Paused, BoxIcon::Question, 0, 1, false};
    case kKindFilesInUse:
    case kKindRestartManagerFilesInUse: return {true, TaskbarMode::Paused, BoxIcon::Warning, 47, 1, false};
    case kKindOutOfDiskSpace: return {true, TaskbarMode::Error, BoxIcon::Error, 48, 1, false};
    case kKindResolveSource: return {false, TaskbarMode::Unchanged, BoxIcon::None, 0, 0, false};
    case kKindInfo:
    case kKindActionStart:
    case kKindActionData:
    case kKindProgress:
    // Kinds 11 to 14 have no named constants and answer 1 without a box, like information and
    // progress messages.
    case 11:  // common data
    case 12:  // initialize
    case 13:  // terminate
    case 14:  // show dialog
      return {false, TaskbarMode::Unchanged, BoxIcon::None, 0, 1, false};
    // Unknown kinds get the default reaction: no box, answer 0, not remembered.
    default: return {};
  }
}

std::string boxText(const std::string& headingText, const std::string& message) {
  return headingText.empty() ? message : headingText + "\r\r" + message;
}

}  // namespace kox::msi
