// The component commands: define, delete, select, fix, hide and size the
// components of the one component model, and query selection and size.
// They act at once, on the model that the component dialogs show and that
// "Apply Changes" turns into the feature selection.
#pragma once

#include <span>

#include "engine/script/command/command_context.h"
#include "engine/script/interpreter/component_state.h"

namespace kox {

// Position of a component (letter case ignored), or npos.
size_t findComponent(const ComponentModel& model, std::string_view name);

std::span<const CommandEntry> componentCommands();

}  // namespace kox
