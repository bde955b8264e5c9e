/*
 * Implements the component commands as handlers that change the process-wide component model at
 * once. Components are matched by name with letter case ignored. Selections and descriptions run
 * parallel to the component list by index, and sizes is a flat list of name/value pairs. Deletion,
 * fixing and hiding are separate name lists, so a deleted component keeps its slot and selection
 * and a later definition brings it back.
 */
#include "engine/script/interpreter/component_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/script/interpreter/condition.h"
#include "engine/script/interpreter/recording_services.h"
#include "engine/vars/script_variables.h"

namespace kox {
namespace {

using List = std::vector<std::string>;

List::iterator findIgnoreCase(List& list, std::string_view name) {
  return std::find_if(list.begin(), list.end(), [&](const std::string& entry) { return equalsIgnoreCase(entry, name); });
}
bool containsIgnoreCase(const List& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return equalsIgnoreCase(entry, name); });
}
void removeFirst(List& list, std::string_view name) {
  auto it = findIgnoreCase(list, name);
  if (it != list.end()) list.erase(it);
}

// Index of the size entry's name in the pair list, or npos.
size_t sizeEntry(const List& sizes, std::string_view name, bool exact) {
  // Only whole pairs are searched, so an odd trailing name is skipped. Exact matching lets another
  // spelling of a name get its own entry.
  for (size_t i = 0; i + 1 < sizes.size(); i += 2)
    if (exact ? sizes[i] == name : equalsIgnoreCase(sizes[i], name)) return i;
  return std::string::npos;
}

std::string selectionText(bool selected) { return selected ? "TRUE" : "FALSE"; }

bool languageActive(CommandContext& context) {
  // Only the recording services know about translation; any other context counts as no active
  // language.
  auto* services = dynamic_cast<RecordingServices*>(&context);
  return services != nullptr && services->translationActive();
}

// P1 name (slot 1), P2 selected, P3 description (slot 2).
void defineComponent(CommandContext& context) {
  ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  const std::string description = context.translated(3, 2);
  const std::string selected = selectionText(context.flag(2));
  // A translated name gets the size the build gave the original one.
  if (languageActive(context)) {
    // The size is looked up under the untranslated name. A missing, zero or unparsable size is not
    // copied: Tools with "0" gives its translation no copied pair.
    const size_t original = sizeEntry(model.sizes, context.expanded(1), false);
    if (original != std::string::npos && parseDecimal(model.sizes[original + 1]).value_or(0) != 0) {
      const std::string size = model.sizes[original + 1];
      model.sizes.push_back(name);
      model.sizes.push_back(size);
    }
  }
  size_t index = findComponent(model, name);
  if (index != std::string::npos) {
    // Redefining a component takes it off the deleted list and keeps its slot.
    removeFirst(model.deleted, name);
  } else {
    index = model.components.size();
    model.components.push_back(name);
  }
  // Components loaded from a state file may have no descriptions, so the list is padded up to this
  // index.
  if (model.descriptions.size() <= index) model.descriptions.resize(index + 1);
  model.descriptions[index] = description;
  // An exact match is required, so DOCS beside Docs gets its own "0" pair. A pair that already
  // exists, including one just copied above, keeps its size.
  if (sizeEntry(model.sizes, name, true) == std::string::npos) {
    model.sizes.push_back(name);
    model.sizes.push_back("0");
  }
  if (model.selections.size() <= index) model.selections.resize(index + 1);
  // Only an empty selection is filled, so an earlier FALSE stays FALSE when the component is
  // defined again with TRUE.
  if (model.selections[index].empty()) model.selections[index] = selected;
}

// P1 name (slot 1).
void deleteComponent(CommandContext& context) {
  ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  // Only known components are marked, each at most once; the name stays in the component list so
  // that a redefinition can restore it.
  if (findComponent(model, name) != std::string::npos && !containsIgnoreCase(model.deleted, name))
    model.deleted.push_back(name);
}

// P1 name (slot 1), P2 selected.
void setComponentState(CommandContext& context) {
  ComponentModel& model = componentModel();
  const size_t index = findComponent(model, context.translated(1, 1));
  if (index == std::string::npos) return;
  if (model.selections.size() <= index) model.selections.resize(index + 1);
  model.selections[index] = selectionText(context.flag(2));
}

// P1 name (slot 1), P2 the user may change the selection.
void setComponentChoice(CommandContext& context) {
  ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  // Allowing the choice removes the name from the fixed list. Forbidding it adds a known component
  // once.
  if (context.flag(2))
    removeFirst(model.fixed, name);
  else if (findComponent(model, name) != std::string::npos && !containsIgnoreCase(model.fixed, name))
    model.fixed.push_back(name);
}

// P1 name (slot 1), P2 visible.
void setComponentVisibility(CommandContext& context) {
  ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  // Works like the choice: visible removes the name from the hidden list, and hidden adds a known
  // component once.
  if (context.flag(2))
    removeFirst(model.hidden, name);
  else if (findComponent(model, name) != std::string::npos && !containsIgnoreCase(model.hidden, name))
    model.hidden.push_back(name);
}

// P1 name (slot 1), P2 size in bytes.
void setComponentSpace(CommandContext& context) {
  ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  const std::string sizeText = context.expanded(2);
  // The expanded text is stored as it is, but only if it parses as a decimal integer: "12 MB" is
  // rejected and "9000000000" fits in 64 bits.
  const std::optional<int64_t> size = parseDecimal(sizeText);
  if (!size || findComponent(model, name) == std::string::npos) return;
  const size_t entry = sizeEntry(model.sizes, name, false);
  if (entry != std::string::npos) {
    model.sizes[entry + 1] = sizeText;
  } else {
    model.sizes.push_back(name);
    model.sizes.push_back(sizeText);
  }
}

// P1 name (slot 1), P2 result (plain).
void getComponentState(CommandContext& context) {
  // The result name is read raw and checked first, so an empty result writes nothing.
  const std::string result = context.parameter(2);
  if (result.empty()) return;
  const ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  const size_t index = findComponent(model, name);
  // Unknown, deleted and unselected components all read FALSE. A missing selection slot counts as
  // unselected.
  const bool selected = index != std::string::npos && !containsIgnoreCase(model.deleted, name) &&
                        index < model.selections.size() && TextToBool(model.selections[index]);
  context.writeResult(plainName(result), selectionText(selected));
}

// P1 name (slot 1, may be empty), P2 result (plain). An empty name asks for
// what the selection adds to the installed size.
void getComponentSpace(CommandContext& context) {
  const std::string result = context.parameter(2);
  if (result.empty()) return;
  const ComponentModel& model = componentModel();
  const std::string name = context.translated(1, 1);
  int64_t size = 0;
  if (name.empty()) {
    // With baseline 100 and only A (size 100) selected, this gives 0; unselecting A gives -100.
    size = model.selectedSize() - model.installedSizeBaseline;
  } else {
    const size_t entry = sizeEntry(model.sizes, name, false);
    if (entry != std::string::npos) size = parseDecimal(model.sizes[entry + 1]).value_or(0);
  }
  context.writeResult(plainName(result), std::to_string(size));
}

// No parameters. A setup started for an installed product that wants a
// second, side-by-side installation sets NEWINSTANCE.
void transformInstance(CommandContext& context) {
  // Nothing happens unless NEWINSTANCE reads as true, nor when the context is not a recording
  // services object.
  if (!TextToBool(context.readVariable("NEWINSTANCE"))) return;
  if (auto* services = dynamic_cast<RecordingServices*>(&context)) services->transformInstance();
}

constexpr CommandEntry kComponentCommands[] = {
    {"Define Component", defineComponent},
    {"Delete Component", deleteComponent},
    {"Set Component State", setComponentState},
    {"Set Component Choice", setComponentChoice},
    {"Set Component Visibility", setComponentVisibility},
    {"Set Component Space", setComponentSpace},
    {"Get Component State", getComponentState},
    {"Get Component Space", getComponentSpace},
    {"Transform Instance", transformInstance},
};

}  // namespace

// Returns the first match in list order, so names that differ only in case resolve to the earlier
// one.
size_t findComponent(const ComponentModel& model, std::string_view name) {
  for (size_t i = 0; i < model.components.size(); ++i)
    if (equalsIgnoreCase(model.components[i], name)) return i;
  return std::string::npos;
}

std::span<const CommandEntry> componentCommands() { return kComponentCommands; }

}  // namespace kox
