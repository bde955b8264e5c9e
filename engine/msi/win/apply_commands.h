// "Apply Changes" and "Apply Patch": run Windows Installer on what the script
// recorded (or on the patch beside the engine), report the result, and keep
// the machine ready for later runs: the engine and its run files cached in
// the engine cache folder and the product registered for uninstall after an
// install; cache and entries gone after a removal.
#pragma once

#include <span>
#include <string>

#include "engine/script/command/command_context.h"

namespace kox::msi {

std::span<const CommandEntry> applyCommands();

// NTFS compression of a folder (LZNT1) or none; failures are ignored.
void setFolderCompression(const std::string& folder, bool compressed);

}  // namespace kox::msi
