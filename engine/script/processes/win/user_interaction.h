// "MessageBox", "MessageBalloon" and "System Tray": through the engine
// windows, nothing at all in silent runs.
#pragma once

#include "engine/script/command/command_context.h"

namespace kox {

void messageBoxCommand(CommandContext& context);
void messageBalloonCommand(CommandContext& context);
void systemTrayCommand(CommandContext& context);

}  // namespace kox
