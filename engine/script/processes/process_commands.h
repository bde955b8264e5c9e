// The process, service, task and user-interaction commands: "Run Program",
// "Run Program As", "Run Light Mode Setup", "Check Process", "Terminate
// Program", "Check Service", "Schedule Task", "Delete Scheduled Task",
// "Register Library", "MessageBox", "MessageBalloon" and "System Tray"
// (Windows builds). The commands that start programs wait with the
// long-operation wait; the ones that talk to the user go through the engine
// windows.
#pragma once

#include <span>

#include "engine/script/command/command_context.h"

namespace kox {

std::span<const CommandEntry> processCommands();

}  // namespace kox
