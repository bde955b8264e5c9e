/*
 * Splits a recorded pin entry into link, flags and target, and checks the flags against a Windows
 * major.minor version.
 */
#include "engine/msi/shortcut_pins.h"

namespace kox::msi {

PinEntry parsePinEntry(std::string_view entry) {
  PinEntry pin;
  const size_t first = entry.find('|');
  const size_t last = entry.rfind('|');
  // With no "|", substr(0, npos) keeps the whole entry as the link. With one "|", only the part
  // before it is kept.
  if (first == std::string_view::npos || first == last) {
    pin.link = std::string(entry.substr(0, first));
    return pin;
  }
  pin.link = std::string(entry.substr(0, first));
  pin.flags = std::string(entry.substr(first + 1, last - first - 1));
  pin.target = std::string(entry.substr(last + 1));
  return pin;
}

PinTargets pinTargets(const PinEntry& entry, unsigned major, unsigned minor) {
  const auto atLeast = [&](unsigned wantMajor, unsigned wantMinor) {
    // Compares major first: for the taskbar, 6.0 fails, 6.1 passes and 10.0 passes.
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
  };
  PinTargets targets;
  targets.startMenu = entry.flags.find('X') != std::string::npos && atLeast(5, 1);
  targets.taskbar = entry.flags.find('7') != std::string::npos && atLeast(6, 1);
  return targets;
}

}  // namespace kox::msi
