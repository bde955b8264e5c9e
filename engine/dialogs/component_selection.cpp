/*
 * Implements the component page logic over a ComponentModel whose components and selections lists
 * share indices. The hidden, fixed and deleted lists and the sizes pairs match by name, ignoring
 * case. Hidden and fixed are inherited: a name counts as hidden or fixed when it or any parent
 * prefix is listed. Every selection change here goes through setSelection, which first pads
 * selections with "FALSE" up to the component count, so a short selection list reads as
 * unselected. Selections are stored as texts and read back through TextToBool.
 */
#include "engine/dialogs/component_selection.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/script/interpreter/condition.h"
#include "engine/vars/script_variables.h"

namespace kox {

namespace {

bool listed(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return equalsIgnoreCase(n, name); });
}

// The name itself and every parent name ("a\b\c": "a\b\c", "a\b", "a").
std::vector<std::string_view> selfAndParents(std::string_view name) {
  std::vector<std::string_view> names{name};
  // slash > 0 stops before a leading backslash would yield an empty parent. For "a\b\c" the
  // slashes at 3 and then 1 give "a\b" and "a".
  for (size_t slash = name.rfind('\\'); slash != std::string_view::npos && slash > 0; slash = name.rfind('\\', slash - 1))
    names.push_back(name.substr(0, slash));
  return names;
}

bool below(std::string_view name, std::string_view path) {
  // A backslash must follow the prefix and at least one more character must follow it, so
  // "Program\" alone and "Programs\x" are not below "Program". Names at any depth below count.
  return name.size() > path.size() + 1 && startsWithIgnoreCase(name, path) && name[path.size()] == '\\';
}

void setSelection(ComponentModel& model, size_t index, bool selected) {
  // Pads but never shrinks; index must still be below components.size().
  if (model.selections.size() < model.components.size()) model.selections.resize(model.components.size(), "FALSE");
  model.selections[index] = BoolToText(selected);
}

void selectByName(ComponentModel& model, std::string_view name, bool selected) {
  const int index = componentIndex(model, name);
  if (index >= 0) setSelection(model, static_cast<size_t>(index), selected);
}

void selectChildren(ComponentModel& model, std::string_view path, bool selected) {
  for (size_t i = 0; i < model.components.size(); ++i)
    if (below(model.components[i], path) && !componentFixed(model, model.components[i]))
      setSelection(model, i, selected);
}

void selectAncestors(ComponentModel& model, std::string_view path) {
  const std::vector<std::string_view> names = selfAndParents(path);
  // Starts at 1 to skip the node itself. Ancestors are selected even when fixed, unlike children.
  for (size_t i = 1; i < names.size(); ++i) selectByName(model, names[i], true);
}

}  // namespace

bool componentShown(const ComponentModel& model, size_t index) {
  const std::string& name = model.components.at(index);
  // The reserved and deleted checks match the exact name only; hidden is also inherited from
  // parents.
  if (equalsIgnoreCase(name, kPredefinedComponent) || listed(model.deleted, name)) return false;
  for (std::string_view n : selfAndParents(name))
    if (listed(model.hidden, n)) return false;
  return true;
}

bool componentFixed(const ComponentModel& model, std::string_view name) {
  for (std::string_view n : selfAndParents(name))
    if (listed(model.fixed, n)) return true;
  return false;
}

bool componentSelected(const ComponentModel& model, size_t index) {
  // An index past the stored selections reads as unselected.
  return index < model.selections.size() && TextToBool(model.selections[index]);
}

int componentIndex(const ComponentModel& model, std::string_view name) {
  for (size_t i = 0; i < model.components.size(); ++i)
    if (equalsIgnoreCase(model.components[i], name)) return static_cast<int>(i);
  return -1;
}

std::vector<ComponentTreeEntry> componentTreeEntries(const ComponentModel& model) {
  std::vector<ComponentTreeEntry> entries;
  for (size_t i = 0; i < model.components.size(); ++i) {
    if (!componentShown(model, i)) continue;
    ComponentTreeEntry entry;
    std::string_view rest = model.components[i];
    // Each backslash ends one level, so "Program\Core" gives "Program" and "Core"; a trailing
    // backslash leaves an empty last level.
    for (size_t slash = rest.find('\\'); slash != std::string_view::npos; slash = rest.find('\\')) {
      entry.levels.emplace_back(rest.substr(0, slash));
      rest.remove_prefix(slash + 1);
    }
    entry.levels.emplace_back(rest);
    entry.index = i;
    entry.selected = componentSelected(model, i);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<ComponentListItem> componentListItems(const ComponentModel& model) {
  std::vector<ComponentListItem> items;
  for (size_t i = 0; i < model.components.size(); ++i)
    if (componentShown(model, i) && model.components[i].find('\\') == std::string::npos)
      items.push_back({model.components[i], componentSelected(model, i)});
  return items;
}

void applyListChecks(ComponentModel& model, std::vector<ComponentListItem>& items) {
  for (ComponentListItem& item : items) {
    const bool state = item.checked;
    for (size_t i = 0; i < model.components.size(); ++i) {
      // Matching is a plain case-insensitive prefix, so "Program" covers "Program\Core" and also
      // any name such as "ProgramX" that starts with it.
      if (!startsWithIgnoreCase(model.components[i], item.text)) continue;
      if (!componentFixed(model, model.components[i])) setSelection(model, i, state);
      // Updated for every match, fixed or not, so the item ends showing the selection of the last
      // matching component in list order.
      item.checked = componentSelected(model, i);
    }
  }
}

void applyPopupEntry(ComponentModel& model, std::string_view nodePath, ComponentPopupEntry entry) {
  switch (entry) {
    case ComponentPopupEntry::InstallOnly:
      // The node itself is set even when fixed; only children are guarded by componentFixed.
      selectByName(model, nodePath, true);
      selectAncestors(model, nodePath);
      break;
    case ComponentPopupEntry::InstallWithSubComponents:
      selectByName(model, nodePath, true);
      selectChildren(model, nodePath, true);
      selectAncestors(model, nodePath);
      break;
    case ComponentPopupEntry::RemoveWithSubComponents:
      // Removal leaves the node's ancestors selected.
      selectByName(model, nodePath, false);
      selectChildren(model, nodePath, false);
      break;
    case ComponentPopupEntry::RemoveOnly:
      selectByName(model, nodePath, false);
      break;
  }
}

std::string componentDescription(const ComponentModel& model, std::string_view path) {
  const int index = componentIndex(model, path);
  // descriptions may be shorter than components; a missing entry gives an empty text.
  if (index < 0 || static_cast<size_t>(index) >= model.descriptions.size()) return {};
  return MarkersToLineBreaks(model.descriptions[static_cast<size_t>(index)]);
}

int64_t componentSize(const ComponentModel& model, std::string_view path) {
  // sizes holds name and value pairs, and s + 1 < size ignores an odd trailing name. An unlisted
  // name, or a value that does not parse, gives 0, so a parent listed only through its children
  // reports 0.
  for (size_t s = 0; s + 1 < model.sizes.size(); s += 2)
    if (equalsIgnoreCase(model.sizes[s], path)) return parseDecimal(model.sizes[s + 1]).value_or(0);
  return 0;
}

// The result is negative when the baseline exceeds the selected size.
int64_t requiredSpace(const ComponentModel& model) { return model.selectedSize() - model.installedSizeBaseline; }

}  // namespace kox
