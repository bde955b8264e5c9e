// The process and user-interaction commands in real setups under Wine: our
// helper program started, waited for, looked for and closed; message boxes
// on screen answered as a user would.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/e2e/script_package.h"
#include "tests/e2e/script_setup.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kArchive = KOX_FIXTURE_ARCHIVE;
const std::string kWork = KOX_WORK_FOLDER;
const std::string kHelper = KOX_PROCESS_HELPER;

class ScriptSetup : public ScriptSetupFolder {
 public:
  explicit ScriptSetup(const std::string& name)
      : ScriptSetupFolder(kWork + "process-" + name, kStub, kLibrary, kArchive) {
    copyIn(kHelper, "helper.exe");
  }
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exit code of the helper lands in the result variable, all 32 bits of it.
TEST(ProcessCommands, RunProgramWaitsWithArgumentsAndHidden) {
  ScriptSetup setup("run");
  setup.write({{setVariable("R", ""), setVariable("CODE", ""),
                command("Run Program", {"$EXEDIR$\\helper.exe", "TRUE",
                                        "--show \"$EXEDIR$\\show.txt\" --sleep 300 --exit $CODE$", "TRUE", "R"}),
                exitWith("$R$")}});
  for (const char* code : {"0", "4660", "70000"}) {
    RunResult result = setup.run(std::string("/s CODE=") + code);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, static_cast<DWORD>(std::stoul(code)));
  }
  EXPECT_EQ(readText(setup.folder() + "show.txt"), "0");  // SW_HIDE
}

// Without waiting, the result is the exit-code query of a running program;
// "Check Process" then finds it by file name, "Terminate Program" closes its
// window, and it is gone.
TEST(ProcessCommands, RunWithoutWaitCheckAndTerminate) {
  ScriptSetup setup("terminate");
  setup.write({{setVariable("R", ""), setVariable("FOUND", ""), setVariable("AFTER", ""),
                command("Run Program", {"$EXEDIR$\\helper.exe", "FALSE", "--window \"Kox e2e 31337\"", "FALSE", "R"}),
                command("Run Program", {"$EXEDIR$\\helper.exe", "TRUE", "--sleep 1500", "TRUE", ""}),
                command("Check Process", {"HELPER.exe", "FOUND"}),
                command("Terminate Program", {"e2e 31337", ""}),
                command("Run Program", {"$EXEDIR$\\helper.exe", "TRUE", "--sleep 1500", "TRUE", ""}),
                command("Check Process", {"helper.EXE", "AFTER"}),
                ifCommand("R", "0", "259"), ifCommand("FOUND", "0", "TRUE"), ifCommand("AFTER", "0", "FALSE"),
                exitWith("7"), command("End"), exitWith("6"), command("End"), exitWith("5"), command("End"),
                exitWith("4")}});
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 7u);  // 4: R not 259, 5: not found, 6: still there after the close
}

TEST(ProcessCommands, CheckServiceOfWine) {
  ScriptSetup setup("service");
  setup.write({{setVariable("A", ""), setVariable("B", ""), command("Check Service", {"PlugPlay", "", "A"}),
                command("Check Service", {"KoxNoSuchService", "", "B"}), ifCommand("A", "0", "RUNNING"),
                ifCommand("B", "0", "NOTINSTALLED"), exitWith("9"), command("End"), command("End"), exitWith("1")}});
  EXPECT_EQ(setup.run("/s").exitCode, 9u);
}

// Interactive: the box is on screen with the script's caption and text; the
// user's OK is the result. A silent run shows nothing and stores nothing.
TEST(ProcessCommands, MessageBoxOnScreenAndSilent) {
  ScriptSetup setup("messagebox");
  setup.write({{setVariable("ANSWER", "none"),
                command("MessageBox", {"Kox question", "Shall we?", "1", "1", "ANSWER"}),
                ifCommand("ANSWER", "0", "OK"), exitWith("11"), command("End"),
                ifCommand("ANSWER", "0", "none"), exitWith("12"), command("End"), exitWith("13")}});
  RunResult shown = setup.run("");
  ASSERT_FALSE(shown.timedOut);
  EXPECT_EQ(shown.exitCode, 11u);
  ASSERT_EQ(shown.boxes.size(), 1u);
  EXPECT_EQ(shown.boxes[0].title, "Kox question");
  EXPECT_EQ(shown.boxes[0].text, "Shall we?");
  RunResult silent = setup.run("/s");
  EXPECT_EQ(silent.exitCode, 12u);
  EXPECT_TRUE(silent.boxes.empty());
}


// A light-mode setup (a package without an engine) runs as a setup of its
// own; afterwards its file is the package again and kox.lib is gone from its
// folder.
TEST(ProcessCommands, LightModeSetupRunsAndTheFileIsRestored) {
  ScriptSetup setup("light");
  const std::string light = setup.folder() + "light\\";
  freshFolder(light);
  Package inner(std::vector<Command>{exitWith("23")});
  inner.productTitle = "Light Demo";
  const std::string innerText = inner.text();
  writeText(light + "light.exe", innerText);
  copyFileOrThrow(kArchive, light + "light.res");
  writeText(light + "light.msi", "not read by this script");
  setup.write({{setVariable("R", ""), command("Run Light Mode Setup", {"$EXEDIR$\\light\\light.exe", "R", "/s", "TRUE"}),
                exitWith("$R$")}});
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 23u);
  EXPECT_EQ(readText(light + "light.exe"), innerText);
  EXPECT_FALSE(fileExists(light + "kox.lib"));
  EXPECT_FALSE(fileExists(light + "light.exe.nox"));
  EXPECT_TRUE(fileExists(setup.folder() + "kox.lib"));  // the engine's own copy stays
}

}  // namespace
}  // namespace kox::e2e
