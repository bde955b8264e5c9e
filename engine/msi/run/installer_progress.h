// What the installer message handler keeps of Windows Installer's progress:
// the action text and the progress counters, all 64-bit.
//
// A progress message's text holds up to four fields, each written as its
// number, ": " and decimal digits, followed by one separating character
// ("1: 0 2: 500 3: 1 4: 0 "). Fields count in the order they appear; parsing
// stops at the first text that does not fit; missing fields are 0.
//   field one 0  reset: total := field two when not 0 (made positive),
//                progress := 0, no ticks per action data, direction from
//                field three (0 forward, 1 backward)
//   field one 1  action information: ticks per action-data message :=
//                field two when field three is 1, else 0
//   field one 2  progress report: progress += direction × field two
//   field one 3  total addition: total += |field two|
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kox::msi {

// The four fields of a progress message's text.
std::array<int64_t, 4> progressFields(std::string_view text);

struct InstallerProgress {
  int64_t progress = 0;
  int64_t total = 0;
  int64_t minimum = 0;  // always 0
  int32_t ticksPerActionData = 0;
  int direction = 1;
  std::string actionText;

  void applyProgressMessage(std::string_view text);
  // "Action 12:00:01: InstallFiles. Copying new files" shows "Copying new
  // files": everything up to the first "." and the character after it goes.
  void applyActionStart(std::string_view text);
  // The action's own detail line, which also moves the progress by the ticks
  // the action announced.
  void applyActionData(std::string_view text);
};

}  // namespace kox::msi
