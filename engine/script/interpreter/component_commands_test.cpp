/*
 * Tests the component handlers by running each one through a recording test context against the
 * shared component model, which is reset before and after every test. The fixture passes in the
 * language flag, the translations and the script variables before each run. Each run returns its
 * context so a test can read what was written. The cases cover definition, redefinition after
 * deletion, padding, translated sizes, the state, choice and visibility lists, size parsing, both
 * queries and instance transforms.
 */
#include "engine/script/interpreter/component_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/script/interpreter/recording_test_context.h"

namespace kox {
namespace {

using testing::RecordingTestContext;
using Strings = std::vector<std::string>;

// Finds the handler by exact name in the component family table. An unknown name records a
// non-fatal failure and returns null.
CommandHandler handler(const std::string& name) {
  for (const CommandEntry& entry : componentCommands())
    if (entry.name == name) return entry.handler;
  ADD_FAILURE() << "no command " << name;
  return nullptr;
}

class ComponentCommandsTest : public ::testing::Test {
 protected:
  // The model is a process-wide singleton, so it is cleared on both sides to keep the tests
  // independent.
  void SetUp() override { componentModel() = ComponentModel{}; }
  void TearDown() override { componentModel() = ComponentModel{}; }

  // Runs a command; returns its context for the writes.
  std::unique_ptr<RecordingTestContext> run(const std::string& name, Strings parameters) {
    auto context = std::make_unique<RecordingTestContext>(name, std::move(parameters));
    context->languageActive = language;
    context->translations = translations;
    // Variables are stored before the handler runs, so $NAME$ references in the parameters expand
    // to them.
    for (const auto& [variable, value] : variables) context->variables().Put(variable, value);
    handler(name)(*context);
    return context;
  }
  std::string query(const std::string& name, const std::string& component) {
    // Passes RESULT as the result variable and reads back what the handler wrote to it.
    return run(name, {component, "RESULT"})->get("RESULT");
  }
  ComponentModel& model() { return componentModel(); }

  bool language = false;
  std::map<std::pair<std::string, int>, std::string> translations;
  std::vector<std::pair<std::string, std::string>> variables;
};

TEST_F(ComponentCommandsTest, DefineAddsNameSelectionDescriptionAndAZeroSize) {
  variables = {{"EDITION", "Pro"}};
  run("Define Component", {"Viewer $EDITION$", "TRUE", "The viewer"});
  // "no" reads as false and is stored as FALSE; the empty description stays as an empty entry.
  run("Define Component", {"Viewer\\Samples", "no", ""});
  EXPECT_EQ(model().components, (Strings{"Viewer Pro", "Viewer\\Samples"}));
  EXPECT_EQ(model().selections, (Strings{"TRUE", "FALSE"}));
  EXPECT_EQ(model().descriptions, (Strings{"The viewer", ""}));
  EXPECT_EQ(model().sizes, (Strings{"Viewer Pro", "0", "Viewer\\Samples", "0"}));
}

TEST_F(ComponentCommandsTest, DefiningADeletedComponentBringsItBackWithItsEarlierSelection) {
  model().sizes = {"Docs", "500"};
  run("Define Component", {"Docs", "FALSE", "first"});
  // The deleted list keeps the spelling given, docs, not the defined Docs.
  run("Delete Component", {"docs"});
  EXPECT_EQ(model().deleted, (Strings{"docs"}));
  EXPECT_EQ(query("Get Component State", "Docs"), "FALSE");
  // A third spelling still matches Docs. It clears the deleted list and keeps the first FALSE, but
  // it replaces the description.
  run("Define Component", {"DOCS", "TRUE", "second"});
  EXPECT_TRUE(model().deleted.empty());
  EXPECT_EQ(model().components, (Strings{"Docs"}));
  EXPECT_EQ(model().selections, (Strings{"FALSE"}));
  EXPECT_EQ(model().descriptions, (Strings{"second"}));
  // The build's size stays; "DOCS" (another spelling) gets its own zero entry.
  EXPECT_EQ(model().sizes, (Strings{"Docs", "500", "DOCS", "0"}));
}

TEST_F(ComponentCommandsTest, ADefinitionPadsTheDescriptionsOfComponentsLoadedWithoutThem) {
  // Stands in for a loaded model: two components, no descriptions, and an empty selection for
  // Core.
  model().components = {"KELD-PREDEF-COMPONENT", "Core"};
  model().selections = {"TRUE", ""};
  run("Define Component", {"Core", "TRUE", "Core files"});
  EXPECT_EQ(model().descriptions, (Strings{"", "Core files"}));
  EXPECT_EQ(model().selections, (Strings{"TRUE", "TRUE"}));
}

TEST_F(ComponentCommandsTest, ATranslatedNameTakesTheSizeTheBuildGaveTheOriginal) {
  // Viewer has a nonzero build size. Tools has zero, which is not carried over to a translation.
  model().sizes = {"Viewer", "1048576", "Tools", "0"};
  language = true;
  // Slot 1 translates the name and slot 2 the description of this command.
  translations[{RecordingTestContext::kCommandId, 1}] = "Betrachter";
  translations[{RecordingTestContext::kCommandId, 2}] = "Der Betrachter";
  run("Define Component", {"Viewer", "TRUE", "The viewer"});
  EXPECT_EQ(model().components, (Strings{"Betrachter"}));
  EXPECT_EQ(model().descriptions, (Strings{"Der Betrachter"}));
  EXPECT_EQ(model().sizes, (Strings{"Viewer", "1048576", "Tools", "0", "Betrachter", "1048576"}));
  EXPECT_EQ(query("Get Component Space", "Betrachter"), "1048576");
  // A zero size is not carried over.
  translations[{RecordingTestContext::kCommandId, 1}] = "Werkzeuge";
  // Werkzeuge still gets a pair, but with the default "0" added for a new name, not with a copied
  // size.
  run("Define Component", {"Tools", "TRUE", ""});
  EXPECT_EQ(model().sizes, (Strings{"Viewer", "1048576", "Tools", "0", "Betrachter", "1048576", "Werkzeuge", "0"}));
}

TEST_F(ComponentCommandsTest, StateChoiceAndVisibilityActOnlyOnComponents) {
  run("Define Component", {"Core", "TRUE", ""});
  run("Set Component State", {"core", "FALSE"});
  // Missing is not a component, so the change is dropped and nothing is created.
  run("Set Component State", {"Missing", "TRUE"});
  EXPECT_EQ(model().selections, (Strings{"FALSE"}));
  EXPECT_EQ(model().components, (Strings{"Core"}));

  run("Set Component Choice", {"Missing", "FALSE"});
  EXPECT_TRUE(model().fixed.empty());
  run("Set Component Choice", {"Core", "FALSE"});
  // A second spelling of a name that is already fixed adds no duplicate.
  run("Set Component Choice", {"CORE", "FALSE"});
  EXPECT_EQ(model().fixed, (Strings{"Core"}));
  run("Set Component Choice", {"core", "TRUE"});
  EXPECT_TRUE(model().fixed.empty());

  run("Set Component Visibility", {"Missing", "FALSE"});
  EXPECT_TRUE(model().hidden.empty());
  run("Set Component Visibility", {"Core", "FALSE"});
  // "0" reads as false like FALSE; the "-1" below reads as true.
  run("Set Component Visibility", {"Core", "0"});
  EXPECT_EQ(model().hidden, (Strings{"Core"}));
  run("Set Component Visibility", {"CORE", "-1"});
  EXPECT_TRUE(model().hidden.empty());

  run("Delete Component", {"Missing"});
  EXPECT_TRUE(model().deleted.empty());
}

TEST_F(ComponentCommandsTest, SpaceIsSetOnlyToAnIntegerForAnExistingComponent) {
  run("Define Component", {"Core", "TRUE", ""});
  variables = {{"BYTES", "4096"}};
  // $BYTES$ expands to 4096, and CORE finds the pair for Core with letter case ignored.
  run("Set Component Space", {"CORE", "$BYTES$"});
  EXPECT_EQ(model().sizes, (Strings{"Core", "4096"}));
  // Neither a unit suffix nor an unknown component changes the sizes.
  run("Set Component Space", {"Core", "12 MB"});
  run("Set Component Space", {"Missing", "10"});
  EXPECT_EQ(model().sizes, (Strings{"Core", "4096"}));
  model().sizes.clear();
  // With the pairs cleared, a fresh pair is appended, and its value needs more than 32 bits.
  run("Set Component Space", {"Core", "9000000000"});
  EXPECT_EQ(model().sizes, (Strings{"Core", "9000000000"}));
}

TEST_F(ComponentCommandsTest, StateQueryCountsSelectedComponentsThatAreNotDeleted) {
  run("Define Component", {"A", "TRUE", ""});
  run("Define Component", {"B", "FALSE", ""});
  run("Define Component", {"C", "TRUE", ""});
  // C stays in the component list, but its deletion makes it read FALSE.
  run("Delete Component", {"C"});
  EXPECT_EQ(query("Get Component State", "a"), "TRUE");
  EXPECT_EQ(query("Get Component State", "B"), "FALSE");
  EXPECT_EQ(query("Get Component State", "C"), "FALSE");
  EXPECT_EQ(query("Get Component State", "Nothing"), "FALSE");
  // The result variable is created under its upper-cased name.
  EXPECT_EQ(run("Get Component State", {"A", "selectedA"})->storedName("selectedA"), "SELECTEDA");
  // Without a result nothing is written.
  EXPECT_TRUE(run("Get Component State", {"A", ""})->writes().empty());
}

TEST_F(ComponentCommandsTest, SpaceQueryOfAllComponentsIsWhatTheSelectionAddsToTheInstalledSize) {
  run("Define Component", {"A", "TRUE", ""});
  run("Define Component", {"B", "FALSE", ""});
  run("Define Component", {"C", "TRUE", ""});
  run("Set Component Space", {"A", "100"});
  run("Set Component Space", {"B", "20"});
  run("Set Component Space", {"C", "3"});
  // A (100) and C (3) are selected and B (20) is not, so the total is 100 + 3 = 103.
  EXPECT_EQ(query("Get Component Space", ""), "103");
  EXPECT_EQ(query("Get Component Space", "b"), "20");
  EXPECT_EQ(query("Get Component Space", "Nothing"), "0");
  run("Delete Component", {"C"});
  // Deleting C takes its 3 bytes out of the total.
  EXPECT_EQ(query("Get Component Space", ""), "100");
  // A maintenance run: the baseline is what the previous installation had selected.
  model().installedSizeBaseline = 100;
  // 100 selected minus the baseline of 100 gives 0.
  EXPECT_EQ(query("Get Component Space", ""), "0");
  run("Set Component State", {"A", "FALSE"});
  EXPECT_EQ(query("Get Component Space", ""), "-100");
}

TEST_F(ComponentCommandsTest, TransformInstanceAsksForANewIdentityOnlyForANewInstance) {
  // TRUE in either letter case and -1 count as true; FALSE, an empty value and 1 do not.
  for (const auto& [value, transforms] : std::vector<std::pair<std::string, int>>{
           {"TRUE", 1}, {"true", 1}, {"-1", 1}, {"FALSE", 0}, {"", 0}, {"1", 0}}) {
    variables = {{"NEWINSTANCE", value}};
    // transforms counts the transformInstance calls that the context received.
    EXPECT_EQ(run("Transform Instance", {})->transforms, transforms) << value;
  }
}

}  // namespace
}  // namespace kox
