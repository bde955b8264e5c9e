/*
 * Holds a process-wide, unowned pointer to the installed EngineWindows, answering with a static
 * default instance while none is installed.
 */
#include "engine/script/command/engine_windows.h"

namespace kox {
namespace {

EngineWindows*& installed() {
  static EngineWindows* windows = nullptr;
  return windows;
}

}  // namespace

EngineWindows& engineWindows() {
  static EngineWindows quiet;
  EngineWindows* windows = installed();
  return windows ? *windows : quiet;
}

void setEngineWindows(EngineWindows* windows) { installed() = windows; }

}  // namespace kox
