// "Apply Changes" and "Apply Patch": run Windows Installer on what the script
// recorded (or on the patch beside the engine), report the result, and keep
// the machine ready for later runs: the engine and its run files cached in
// the engine cache folder and the product registered for uninstall after an
// install; cache and entries gone after a removal.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/script/command/command_context.h"

namespace kox {
class TVariableManager;
}

namespace kox::msi {

std::span<const CommandEntry> applyCommands();

// The setup sources, shared with plug-in commands that find their library
// missing. The previous source folder: the folder of the installed product's
// uninstaller, or the media path given on the command line; "" when neither
// is known. Kept for later commands.
std::string findPreviousSourceFolder(const TVariableManager& store);
// The folder holds the source marker (a file named after the product code).
bool holdsSetupSources(const std::string& folder);
// Asks for the sources with the folder browser until a folder (or its
// "data\" folder) holds the marker, which becomes the media data folder;
// false when the user cancels or the run is silent.
bool locateSetupSources(CommandContext& context);

// Files and (empty) folders deleted at the next restart, in the order given:
// moved on reboot on Windows NT, through wininit.ini on Windows 9x (the
// family the caller judged the system to be). Best-effort: a file that
// cannot be scheduled stays.
void deleteAtRestart(const std::vector<std::string>& paths, bool ntFamily);

// NTFS compression of a folder (LZNT1) or none; failures are ignored.
void setFolderCompression(const std::string& folder, bool compressed);

}  // namespace kox::msi
