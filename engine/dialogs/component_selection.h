// The component model as the component pages show and change it: which
// components a tree or check list shows, which the user may not change,
// what a tick or a popup entry selects, and the texts about the selected
// component. Component names use "\" between levels; names compare without
// regard to letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script/interpreter/component_state.h"

namespace kox {

// Shown: not the reserved component, not deleted, and neither it nor a parent hidden.
bool componentShown(const ComponentModel& model, size_t index);
// Fixed: it or a parent is in the fixed list.
bool componentFixed(const ComponentModel& model, std::string_view name);
bool componentSelected(const ComponentModel& model, size_t index);
// Index of the component of that name, or -1.
int componentIndex(const ComponentModel& model, std::string_view name);

// One shown component as a tree shows it: its name split into levels.
struct ComponentTreeEntry {
  std::vector<std::string> levels;
  size_t index = 0;  // in the component list
  bool selected = false;
};
std::vector<ComponentTreeEntry> componentTreeEntries(const ComponentModel& model);

// A check list item: a shown top-level component.
struct ComponentListItem {
  std::string text;
  bool checked = false;
};
std::vector<ComponentListItem> componentListItems(const ComponentModel& model);

// The user changed check marks: every component whose name begins with an
// item's text takes the item's mark unless it is fixed, and the item shows
// the selection of the last such component.
void applyListChecks(ComponentModel& model, std::vector<ComponentListItem>& items);

// The entries of the component popup of a tree.
enum class ComponentPopupEntry {
  InstallOnly,                  // the node and its ancestors
  InstallWithSubComponents,     // the node, its ancestors and every child that is not fixed
  RemoveWithSubComponents,      // the node and every child that is not fixed
  RemoveOnly,                   // the node only
};
void applyPopupEntry(ComponentModel& model, std::string_view nodePath, ComponentPopupEntry entry);

// Texts of the selected component (the path chosen in the tree or list).
std::string componentDescription(const ComponentModel& model, std::string_view path);
int64_t componentSize(const ComponentModel& model, std::string_view path);
// Sizes of the selected, not deleted components minus the installed-size baseline.
int64_t requiredSpace(const ComponentModel& model);

}  // namespace kox
