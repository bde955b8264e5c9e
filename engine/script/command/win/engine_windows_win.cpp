// Without pages on screen a message box has no owner; its caption is the
// engine's window title as the session knows it.
#include <windows.h>

#include "engine/script/command/engine_windows.h"
#include "engine/session/session_state.h"
#include "engine/session/window_title.h"

namespace kox {

int EngineWindows::messageBox(const std::string& text, const std::string& caption, unsigned style) {
  const std::string title = caption.empty() ? windowTitle(setupPackage().productTitle, false) : caption;
  return MessageBoxA(nullptr, text.c_str(), title.c_str(), style);
}

}  // namespace kox
