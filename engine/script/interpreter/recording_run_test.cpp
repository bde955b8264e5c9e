// Recorded commands dispatched by the interpreter itself: the engine's
// command table, the run's command headers and execution marks.
#include <gtest/gtest.h>

#include "engine/script/compiler.h"
#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/interpreter/interpreter.h"
#include "engine/script/script_builder_test.h"
#include "engine/script/script_store.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

class ErrorBoxes : public RunEnvironment {
 public:
  void showRuntimeError(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

class RecordingRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installerProperties().clear();
    componentModel() = ComponentModel{};
  }
  void TearDown() override { installerProperties().clear(); }

  // Runs the script as the run set-up does: compiled, labels filled, every
  // header's activation switched off first.
  RunEnd run(const std::vector<testing::TestCommand>& commands, const std::vector<std::string>& headers) {
    ScriptLists lists = testing::buildScript(commands);
    lists.commandHeaders = headers;
    script = std::make_unique<ScriptStore>(std::move(lists));
    EXPECT_TRUE(compileScript(*script, store).succeeded());
    script->fillLabelTable();
    store.Put("ABORTONERROR", "TRUE");
    store.Put("TARGETDIR", "C:\\Program Files\\Velmora\\");
    deactivateRecordedCommands(headers, installerProperties());
    SilentDialogHost dialogs;
    Interpreter interpreter(*script, store, env, dialogs, engineCommandTable(), RunSettings{});
    return interpreter.run();
  }
  TVariableManager store;
  ErrorBoxes env;
  std::unique_ptr<ScriptStore> script;
};

TEST_F(RecordingRunTest, AReachedCommandRecordsUnderItsHeaderAndAnotherStaysOff) {
  const RunEnd end = run({{"Define Component", {"Core", "TRUE", "Core files"}},
                          {"Create Folder", {"$TARGETDIR$\\logs"}},
                          {"GoTo Label", {"done"}},
                          {"Create Folder", {"$TARGETDIR$\\never"}},
                          {"Label", {"done"}}},
                         {"0A1B2C3D", "1", "0A1B2C3E", "3"});
  ASSERT_EQ(end, RunEnd::ScriptEnded);
  EXPECT_EQ(installerProperties().pending,
            (std::vector<std::pair<std::string, std::string>>{{"A0A1B2C3D", "FALSE"},
                                                              {"A0A1B2C3E", "FALSE"},
                                                              {"A0A1B2C3D", "TRUE"},
                                                              {"P0A1B2C3D_1", "C:\\Program Files\\Velmora\\logs"}}));
  EXPECT_EQ(installerProperties().runProperties,
            (std::vector<std::string>{"A0A1B2C3D", "TRUE", "P0A1B2C3D_1", "C:\\Program Files\\Velmora\\logs"}));
  EXPECT_EQ(script->executionMarks(), (std::vector<std::string>{"SKIP", "TRUE", "SKIP", "FALSE", "SKIP"}));
  EXPECT_EQ(componentModel().components, (std::vector<std::string>{"Core"}));
}

TEST_F(RecordingRunTest, ARecordedCommandWithoutAHeaderEndsTheScript) {
  const RunEnd end = run({{"Create Folder", {"C:\\X"}}, {"Set Component State", {"Core", "TRUE"}}}, {"0A1B2C3D", "5"});
  EXPECT_EQ(end, RunEnd::RuntimeError);
  ASSERT_EQ(env.errors.size(), 1u);
  EXPECT_NE(env.errors[0].find("Unable to obtain command headers. Please rebuild your project."), std::string::npos);
  EXPECT_EQ(installerProperties().runProperties, std::vector<std::string>{});
}

// A maintenance run starts from the cached list and records again: what is
// kept and handed over is each name once, with its latest value, in the
// order of the latest recordings.
TEST(RunPropertyList, KeepsEachNameOnceWithItsLatestValue) {
  const std::vector<std::string> cached = {"AHEAD1", "TRUE", "PHEAD1_1", "C:\\Old", "MSINTEMP", "C:\\Temp"};
  std::vector<std::string> run = cached;
  for (const char* item : {"AHEAD1", "TRUE", "PHEAD1_1", "C:\\New", "AHEAD2", "TRUE", "MSINTEMP", "C:\\Temp"})
    run.push_back(item);
  EXPECT_EQ(latestRunProperties(run), (std::vector<std::string>{"AHEAD1", "TRUE", "PHEAD1_1", "C:\\New", "AHEAD2",
                                                                "TRUE", "MSINTEMP", "C:\\Temp"}));
  // Ten more runs leave it as one run left it.
  for (int i = 0; i < 10; ++i) {
    std::vector<std::string> again = latestRunProperties(run);
    again.insert(again.end(), {"AHEAD1", "TRUE", "PHEAD1_1", "C:\\New", "AHEAD2", "TRUE", "MSINTEMP", "C:\\Temp"});
    run = again;
  }
  EXPECT_EQ(latestRunProperties(run).size(), 8u);
  // Names differ in letter case for the installer; an odd last entry has no value.
  EXPECT_EQ(latestRunProperties({"Name", "1", "NAME", "2", "dangling"}),
            (std::vector<std::string>{"Name", "1", "NAME", "2"}));
  EXPECT_TRUE(latestRunProperties({}).empty());
}

}  // namespace
}  // namespace kox
