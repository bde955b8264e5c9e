// The commands that change the target system through the installer
// ("Install Files", "Write Registry", "Create Shortcut" ...): each records
// that it ran and the values its database rows need, as installer
// properties; "Apply Changes" later hands them to Windows Installer. The
// layout per command is the recorded command table.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/script/command/command_context.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/recorded_command_table.h"

namespace kox {

class RecordingServices;

// Records one command of the table into properties: list entries, execution
// mark, activation property, on-demand web media, value properties.
void recordCommand(const RecordedCommand& command, CommandContext& context, RecordingServices& services,
                   InstallerProperties& properties);

// The installer's short-and-long file name form: the first six characters
// with blanks trimmed, "~1|", the whole name.
std::string shortAndLongName(std::string_view name);

// The dispatch table entries of every recorded command.
std::span<const CommandEntry> recordingCommands();

}  // namespace kox
