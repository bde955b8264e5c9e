// "Register Library" and "Run Light Mode Setup".
#pragma once

#include "engine/script/command/command_context.h"

namespace kox {

void registerLibraryCommand(CommandContext& context);
void runLightModeSetupCommand(CommandContext& context);

}  // namespace kox
