// The host build has no windows: nothing is shown.
#include "engine/script/command/engine_windows.h"

namespace kox {

int EngineWindows::messageBox(const std::string& /*text*/, const std::string& /*caption*/, unsigned /*style*/) {
  return 0;
}

}  // namespace kox
