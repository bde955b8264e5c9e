/*
 * Checks the component page rules against one six-component sample: the reserved component at
 * index 0, Program with two children, Docs, and a deleted Old. Each test builds a fresh model,
 * changes it through the public functions and compares the whole selections list. A side effect on
 * an unrelated component therefore also fails the test.
 */
#include "engine/dialogs/component_selection.h"

#include <gtest/gtest.h>

namespace kox {
namespace {

// Program with two features below it, a documentation component, the
// reserved component and a deleted one.
ComponentModel sampleModel() {
  ComponentModel model;
  // Index order matters: tree entries report these indices, and list checks let the last matching
  // component decide.
  model.components = {kPredefinedComponent, "Program", "Program\\Core", "Program\\Extras", "Docs", "Old"};
  // Extras starts unselected so tests can see it switched on; Old starts selected so its exclusion
  // from requiredSpace shows.
  model.selections = {"TRUE", "TRUE", "TRUE", "FALSE", "TRUE", "TRUE"};
  model.descriptions = {"", "The program", "Core files$NEWLINE$always", "", "Manuals", ""};
  // Old's size is large, so counting the deleted component would be obvious in requiredSpace.
  model.sizes = {"Program\\Core", "1048576", "Program\\Extras", "524288", "Docs", "2048", "Old", "99999999"};
  model.deleted = {"Old"};
  return model;
}

std::vector<std::string> selections(const ComponentModel& model) { return model.selections; }

TEST(ComponentSelection, ShownComponentsSkipReservedDeletedAndHiddenBranches) {
  ComponentModel model = sampleModel();
  std::vector<std::string> names;
  for (const ComponentTreeEntry& e : componentTreeEntries(model)) {
    std::string joined;
    for (const std::string& level : e.levels) joined += (joined.empty() ? "" : "/") + level;
    // Each entry is rendered as its levels joined by "/", a + or - for selection, and its
    // component index, so one comparison checks all three.
    names.push_back(joined + (e.selected ? "+" : "-") + std::to_string(e.index));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Program+1", "Program/Core+2", "Program/Extras-3", "Docs+4"}));
  // Upper case against "Program" also checks that hidden names match regardless of case.
  model.hidden = {"PROGRAM"};  // hiding a parent hides its children
  // Only Docs stays shown.
  EXPECT_EQ(componentTreeEntries(model).size(), 1u);
  std::vector<ComponentListItem> items = componentListItems(sampleModel());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Program");
  EXPECT_EQ(items[1].text, "Docs");
}

TEST(ComponentSelection, FixedComponentsAndTheirChildrenCannotBeChanged) {
  ComponentModel model = sampleModel();
  model.fixed = {"program"};
  // With Extras selected, all three Program components are TRUE; being fixed, they keep that value
  // when unticked.
  model.selections[3] = "TRUE";
  EXPECT_TRUE(componentFixed(model, "Program\\Extras"));
  EXPECT_FALSE(componentFixed(model, "Docs"));
  std::vector<ComponentListItem> items = componentListItems(model);
  for (auto& item : items) item.checked = false;
  // Program's components stay TRUE because they are fixed, and Docs turns FALSE.
  applyListChecks(model, items);
  EXPECT_TRUE(items[0].checked);   // snapped back: the last Program component decides
  EXPECT_FALSE(items[1].checked);  // Docs follows the tick
  EXPECT_EQ(selections(model), (std::vector<std::string>{"TRUE", "TRUE", "TRUE", "TRUE", "FALSE", "TRUE"}));
  // Ticking Program now changes nothing, since all its components are fixed, and the item takes
  // the FALSE of Extras at index 3.
  model.selections[3] = "FALSE";  // the last matching component decides the mark, fixed or not
  items[0].checked = true;
  applyListChecks(model, items);
  EXPECT_FALSE(items[0].checked);
}

TEST(ComponentSelection, ListTicksSelectEveryComponentBelowTheItem) {
  ComponentModel model = sampleModel();
  std::vector<ComponentListItem> items = componentListItems(model);
  // The prefix "Program" matches indices 1 to 3, so Extras turns TRUE; Docs turns FALSE.
  items[0].checked = true;  // Program: also Program\Extras
  items[1].checked = false;
  applyListChecks(model, items);
  EXPECT_EQ(selections(model), (std::vector<std::string>{"TRUE", "TRUE", "TRUE", "TRUE", "FALSE", "TRUE"}));
}

TEST(ComponentSelection, PopupEntriesSelectNodesChildrenAndAncestors) {
  struct Case {
    const char* node;
    ComponentPopupEntry entry;
    std::vector<std::string> expected;
  };
  // InstallOnly on Extras keeps its parent TRUE. RemoveOnly on Program leaves Core TRUE because
  // children are untouched. The with-subcomponents entries also reach Core and Extras.
  const std::vector<Case> cases = {
      {"Program\\Extras", ComponentPopupEntry::InstallOnly, {"TRUE", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"}},
      {"Program", ComponentPopupEntry::RemoveOnly, {"TRUE", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE"}},
      {"Program", ComponentPopupEntry::RemoveWithSubComponents, {"TRUE", "FALSE", "FALSE", "FALSE", "TRUE", "TRUE"}},
      {"Program", ComponentPopupEntry::InstallWithSubComponents, {"TRUE", "TRUE", "TRUE", "TRUE", "TRUE", "TRUE"}},
  };
  for (const Case& c : cases) {
    // A fresh model per case keeps one case's changes out of the next.
    ComponentModel model = sampleModel();
    applyPopupEntry(model, c.node, c.entry);
    EXPECT_EQ(selections(model), c.expected) << c.node;
  }
  // A fixed child keeps its selection when its parent is removed with its children.
  ComponentModel model = sampleModel();
  model.fixed = {"Program\\Core"};
  // Program and Extras turn FALSE while the fixed Core stays TRUE.
  applyPopupEntry(model, "Program", ComponentPopupEntry::RemoveWithSubComponents);
  EXPECT_EQ(selections(model), (std::vector<std::string>{"TRUE", "FALSE", "TRUE", "FALSE", "TRUE", "TRUE"}));
}

TEST(ComponentSelection, TextsOfTheSelectedComponent) {
  ComponentModel model = sampleModel();
  // A lower-case path still finds the component, and the $NEWLINE$ marker becomes CR LF.
  EXPECT_EQ(componentDescription(model, "program\\core"), "Core files\r\nalways");
  EXPECT_EQ(componentDescription(model, "Missing"), "");
  EXPECT_EQ(componentSize(model, "Docs"), 2048);
  // Program has no size pair of its own, and its children's sizes are not summed.
  EXPECT_EQ(componentSize(model, "Program"), 0);
  EXPECT_EQ(requiredSpace(model), 1048576 + 2048);  // Old is deleted, Extras not selected
  // The baseline is subtracted from the selected total: 1050624 - 2048 = 1048576.
  model.installedSizeBaseline = 2048;
  EXPECT_EQ(requiredSpace(model), 1048576);
}

}  // namespace
}  // namespace kox
