// "Save Feature Selections" and "Load Feature Selections" run by the real
// interpreter, together with the value family's persistent "Set Variable".
#include "engine/script/interpreter/feature_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/interpreter.h"
#include "engine/script/script_builder_test.h"
#include "engine/script/script_store.h"
#include "engine/script/values/persistent_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

using testing::TestCommand;

class QuietEnvironment : public RunEnvironment {
 public:
  void processMessages() override {}
  void waitStep() override {}
  uint64_t tickCount() override { return 1000; }
  void trace(const std::string&) override {}
  void requestRestart() override {}
  void writeResumeEntry(bool, const std::string&, const std::string&) override {}
  void showRuntimeError(const std::string& text) override { errors.push_back(text); }
  void finishRun() override {}
  std::vector<std::string> errors;
};

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The persistent pairs of a component state file: the lines after line 10.
std::vector<std::string> persistentPairs(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  int dollars = 0;
  size_t i = 0;
  while (i < lines.size() && dollars < 6)
    if (lines[i++] == "$") ++dollars;
  i += 4;  // TARGETDIR, ALLUSERS, STARTMENU, the media data folder
  return i < lines.size() ? std::vector<std::string>(lines.begin() + static_cast<long>(i), lines.end())
                          : std::vector<std::string>{};
}

class FeatureCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kox-feature-commands-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    componentModel() = ComponentModel{};
    ClearPersistentVariables();
    store_.Put("ABORTONERROR", "TRUE");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    componentModel() = ComponentModel{};
    ClearPersistentVariables();
  }

  void run(const std::vector<TestCommand>& commands) {
    ScriptStore script(testing::buildScript(commands));
    script.fillLabelTable();
    Interpreter interpreter(script, store_, env_, dialogs_, engineCommandTable(), RunSettings{});
    interpreter.run();
    ASSERT_TRUE(env_.errors.empty()) << env_.errors.front();
  }

  std::filesystem::path folder_;
  TVariableManager store_;
  QuietEnvironment env_;
  SilentDialogHost dialogs_;
};

// Names loaded from a file join the persistent list after the names the
// script had made persistent before the load, and names set later follow them.
TEST_F(FeatureCommandsTest, LoadedNamesFollowTheNamesAlreadyPersistent) {
  const std::filesystem::path saved = folder_ / "saved.dat";
  {
    std::ofstream out(saved, std::ios::binary);
    out << "$\r\n$\r\n$\r\n$\r\n$\r\n$\r\n"
        << "C:\\Target\\\r\n\r\nMenu\r\n\r\n"
        << "LOADED\r\nfrom file\r\n";
  }
  const std::filesystem::path written = folder_ / "written.dat";
  run({
      {"Set Variable", {"FIRST$KELD$KELD$TRUE", "one"}},
      {"Load Feature Selections", {saved.string()}},
      {"Set Variable", {"LATER$KELD$KELD$TRUE", "three"}},
      {"Save Feature Selections", {written.string()}},
      {"Save Feature Selections", {written.string() + ".again"}},
  });
  const std::vector<std::string> expected{"FIRST",     "one",   "LOADED",        "from file", "LATER", "three",
                                          "KELD64WOW", "Win32", "OVERRIDECACHE", ""};
  EXPECT_EQ(persistentPairs(readAll(written)), expected);
  // A second save writes the same list (each name once, same order).
  EXPECT_EQ(persistentPairs(readAll(written.string() + ".again")), expected);
  EXPECT_EQ(store_.Get("LOADED"), "from file");
}

}  // namespace
}  // namespace kox
