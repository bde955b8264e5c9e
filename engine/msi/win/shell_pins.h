// Pinning and unpinning recorded shortcuts with the shell's own verbs: the
// link's folder item of "Shell.Application" offers "Pin to Start Menu" and
// "Pin to Taskbar" (and their unpin forms) on systems that have them; their
// display names are the shell's localized string resources 5381/5382 (Start
// menu) and 5386/5387 (taskbar).
#pragma once

#include <functional>
#include <string>

#include "engine/msi/shortcut_pins.h"

namespace kox::msi {

// Invokes, once each, the verbs an entry asks for on this Windows version.
// Nothing happens when neither the link nor the target exists. A verb the
// shell does not offer (Wine offers none) is skipped with a trace line.
// Failures are never errors: pins are a convenience of the installation.
void applyShortcutPins(const PinEntry& entry, bool pin, const std::function<void(const std::string&)>& trace);

}  // namespace kox::msi
