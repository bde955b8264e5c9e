// "MessageBalloon" and "System Tray": the script's use of the background
// window's notification-area icon. They act on the wizard of the run (the
// TPoolTemplate that is alive); without one (a silent run) they do nothing.
#pragma once

#include <span>

#include "engine/script/command/command_context.h"

namespace kox {

std::span<const CommandEntry> trayCommands();

}  // namespace kox
