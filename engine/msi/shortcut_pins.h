// Pin requests of recorded shortcuts ("link|flags|target"): which pins an
// entry asks for and which of them the running Windows version can take.
// The flags hold "X" for the Start menu and "7" for the taskbar.
#pragma once

#include <string>
#include <string_view>

namespace kox::msi {

struct PinEntry {
  std::string link;    // the shortcut file
  std::string flags;
  std::string target;  // the file it starts
};

// Link up to the first "|", target after the last one, flags between.
// An entry without two "|" gives empty flags.
PinEntry parsePinEntry(std::string_view entry);

struct PinTargets {
  bool startMenu = false;
  bool taskbar = false;
};

// Start menu pins exist from Windows 5.1 (XP) on, taskbar pins from 6.1 (7).
PinTargets pinTargets(const PinEntry& entry, unsigned major, unsigned minor);

}  // namespace kox::msi
