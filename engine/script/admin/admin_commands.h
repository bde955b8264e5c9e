// The share, access-control, web-server and .NET tool commands: "Create
// Share", "Delete Share", "Set Access Control", "Get IIS Site List", "Get IIS
// Site Index", "Get IIS Property", "Set IIS Property", "IIS Anonymous User",
// "Create IIS Site", "Create Virtual Folder", "Delete IIS Site", "Delete
// Virtual Folder", "Control IIS Site", "Register Assembly", "Generate Native
// Images", "Run .NET Installer Class" and "Remove Assemblies" (Windows
// builds).
//
// What the machine lacks (a web server, the .NET Framework, share support)
// never ends the script: the command gives its default result and LASTERROR
// says what was missing. Only "Set Access Control" fails as a command (the
// object or account named by the script does not exist, or the list cannot
// be written).
#pragma once

#include <span>

#include "engine/script/command/command_context.h"

namespace kox {

std::span<const CommandEntry> adminCommands();

}  // namespace kox
