/*
 * Runs the Interpreter over small scripts built from TestCommand lists and checks what it did. A
 * RecordingEnvironment stands in for the platform and records each call, a ScriptedDialogs answers
 * dialogs from a queue, and a CommandTable holds test commands that write to a shared journal.
 * Each test's run helper builds a fresh ScriptStore and Interpreter over the same fixture store,
 * environment and dialogs. Values put in the store, and records kept by the fakes, therefore carry
 * from one run to the next within a test. The tests compare the journal, the fakes' records and
 * the store's variables with the expected outcome.
 */
#include "engine/script/interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "engine/base/error.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/interpreter/recording_commands.h"
#include "engine/package/package.h"
#include "engine/script/interpreter/web_media_block.h"
#include "engine/script/script_builder_test.h"
#include "engine/script/script_store.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

using testing::TestCommand;

// What the test commands did, in order.
std::vector<std::string>& journal() {
  // A static vector outlives every run and every test. SetUp clears it, and the tests that loop
  // over cases clear it again before each run.
  static std::vector<std::string> lines;
  return lines;
}

// "Note" P1: appends the expanded text to the journal.
void note(CommandContext& context) { journal().push_back(context.expanded(1)); }
// "Assign" P1 name, P2 value.
void assign(CommandContext& context) { context.writeResult(context.parameter(1), context.expanded(2)); }
// "Note Path" P1: appends the path value of P1 to the journal.
void notePath(CommandContext& context) { journal().push_back(context.pathValue(1)); }
// "Fail" P1 message.
void failCommand(CommandContext& context) {
  context.fail(context.expanded(1));
  // Only reached when fail returns. SoftFailureWhenAbortOnErrorIsFalse expects this entry with
  // ABORTONERROR "FALSE", and RuntimeErrorNamesSourceFileAndLine expects it to be absent with
  // "TRUE".
  journal().push_back("after fail");
}

// "Cancelled Wait": a long-operation wait that the user cancelled with
// ABORTONERROR true.
void cancelledWait(CommandContext&) { throw ScriptEndRequest{}; }

// SetUp registers these with table.add, so a script line whose name matches one of these strings
// runs the paired function.
constexpr CommandEntry kTestCommands[] = {{"Note", note},
                                          {"Note Path", notePath},
                                          {"Assign", assign},
                                          {"Fail", failCommand},
                                          {"Cancelled Wait", cancelledWait}};

// Each override counts or records its call instead of acting on the system, so a test can check
// which platform effects a run asked for and in what order.
class RecordingEnvironment : public RunEnvironment {
 public:
  void processMessages() override { ++messagePumps; }
  void waitStep() override { ++waitSteps; }
  // A fixed tick count: time never advances during a test run.
  uint64_t tickCount() override { return 1000; }
  void trace(const std::string& line) override { traces.push_back(line); }
  void requestRestart() override { ++restarts; }
  void writeResumeEntry(bool allUsers, const std::string& name, const std::string& command) override {
    // Records the scope as "HKLM" or "HKCU", then the name and the command, which are the three
    // entries the Reboot and Resume tests compare.
    resume = {allUsers ? "HKLM" : "HKCU", name, command};
  }
  void showRuntimeError(const std::string& text) override { errors.push_back(text); }
  void finishRun() override { ++finishes; }
  void fetchWebMedia(CommandContext&, const std::string& blockFolder, const WebMediaBlock& block) override {
    fetches.push_back(blockFolder + " " + block.urls);
    // The block is recorded before the throw, so a failed download still counts as one fetch. The
    // web build test relies on this when it expects exactly one fetch after a failure.
    if (!fetchFailure.empty()) throw EngineError(fetchFailure);
  }
  void showMediaError(const std::string& text) override { mediaErrors.push_back(text); }
  void setLogPath(const std::string& path) override { applied.push_back("log " + path); }
  void setWindowTitle(const std::string& title, bool logo) override {
    applied.push_back("title " + title + (logo ? " with logo" : ""));
  }
  void applyCacheOverride(TVariableManager& store, const std::string& folder) override {
    applied.push_back("override " + folder);
    // Writes the folder back with a trailing backslash.
    // TheRunAppliesTheVariablesItFollowsWhenTheyChange expects this write-back to produce no
    // second "override" entry.
    store.Put("OVERRIDECACHE", folder + "\\");
  }
  void applyLanguage(const std::string& language) override { applied.push_back("language " + language); }

  int messagePumps = 0;
  int waitSteps = 0;
  int restarts = 0;
  int finishes = 0;
  std::vector<std::string> traces;
  std::vector<std::string> resume;
  std::vector<std::string> errors;
  std::vector<std::string> fetches;
  std::string fetchFailure;
  std::vector<std::string> mediaErrors;
  std::vector<std::string> applied;  // what the step loop applied from the variables it follows
};

// Answers modal dialogs from a queue (Next when it runs dry) and records what it showed.
class ScriptedDialogs : public DialogHost {
 public:
  void prepare(const std::string&) override {}
  DialogOutcome showModal(const std::string& key) override {
    shown.push_back(key);
    // An empty queue answers Next, so a wizard given too few answers walks forward to its end.
    if (answers.empty()) return {static_cast<int>(DialogCode::Next), {}};
    DialogOutcome outcome = answers.front();
    answers.pop_front();
    return outcome;
  }
  uintptr_t showModeless(const std::string& key) override {
    shown.push_back(key + " modeless");
    // A fixed nonzero handle. The tests then expect WINDOWHANDLE to read "0" once the dialog is
    // hidden.
    return 4242;
  }
  void hide(const std::string& key) override { hidden.push_back(key); }
  void destroyAll() override { ++destroyed; }

  std::deque<DialogOutcome> answers;
  std::vector<std::string> shown;
  std::vector<std::string> hidden;
  int destroyed = 0;
};

// Builds an outcome with the given code and no text.
DialogOutcome answer(DialogCode code) { return {static_cast<int>(code), {}}; }

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    journal().clear();
    table.add(kTestCommands);
    // ABORTONERROR starts as "TRUE" in every test, so failures end the script unless a test
    // overwrites the value or clears the store.
    store.Put("ABORTONERROR", "TRUE");
  }

  // Each call replaces the script and the interpreter. The store, env and dialogs are kept, so
  // their records accumulate across calls.
  RunEnd run(const std::vector<TestCommand>& commands, RunSettings settings = {}) {
    script = std::make_unique<ScriptStore>(testing::buildScript(commands));
    // Fills the label table so that GoTo Label commands can find their targets.
    script->fillLabelTable();
    for (size_t i = 0; i < commands.size(); ++i)
      settings.sourceLineMap.push_back("C:\\Project\\setup.kox*" + std::to_string(100 + i));
    // The map is appended to the caller's settings, so callers pass settings without one.
    interpreter = std::make_unique<Interpreter>(*script, store, env, dialogs, table, std::move(settings));
    return interpreter->run();
  }

  TVariableManager store;
  RecordingEnvironment env;
  ScriptedDialogs dialogs;
  CommandTable table;
  std::unique_ptr<ScriptStore> script;
  std::unique_ptr<Interpreter> interpreter;
};

// The parameters are the variable name, an operator code, the value and a negate flag. The cases
// use "0" for equal, "2" for greater than and "5" for defined.
TestCommand ifCommand(const char* name, const char* op, const char* value, const char* negate = "FALSE") {
  return {"If", {name, op, value, negate}};
}
TestCommand elseIf(const char* name, const char* op, const char* value) { return {"Else If", {name, op, value, "FALSE"}}; }
TestCommand noteCommand(const char* text) { return {"Note", {text}}; }
// Packages carry every parameter of a command; a short block would let the
// fetch run into the next command's lines.
TestCommand dialog(const char* name, const char* result, const char* modal = "TRUE", const char* conditionVariable = "",
                   const char* conditionValue = "") {
  return {"Display Dialog", {name, result, modal, conditionVariable, "", conditionValue}};
}

// If / Else If / Else with a nested block in a taken branch, for each value of X.
TEST_F(InterpreterTest, IfElseIfElseChainsWithNestedBlocks) {
  // The nested If inside the first branch has its own Else and End, and these must not close or
  // branch the outer chain.
  const std::vector<TestCommand> script{
      ifCommand("X", "0", "1"),
      noteCommand("one"),
      ifCommand("Y", "0", "inner"),
      noteCommand("one-inner"),
      {"Else"},
      noteCommand("one-inner-else"),
      {"End"},
      elseIf("X", "0", "2"),
      noteCommand("two"),
      elseIf("X", "2", "2"),
      noteCommand("more than two"),
      {"Else"},
      noteCommand("other"),
      {"End"},
      noteCommand("after"),
  };
  struct Case {
    const char* x;
    const char* y;
    std::vector<std::string> expected;
  };
  // For X=2 the first If is false, and the skip passes over the nested block to the Else If for 2,
  // giving "two". For X=3 the equality fails and 3 > 2 gives "more than two". For X=0 every test
  // fails and the Else runs.
  const Case cases[] = {
      {"1", "inner", {"one", "one-inner", "after"}},
      {"1", "outer", {"one", "one-inner-else", "after"}},
      {"2", "inner", {"two", "after"}},
      {"3", "", {"more than two", "after"}},
      {"0", "", {"other", "after"}},
  };
  for (const Case& c : cases) {
    journal().clear();
    // The store keeps X and Y from the previous case, so each case puts both before running.
    store.Put("X", c.x);
    store.Put("Y", c.y);
    EXPECT_EQ(run(script), RunEnd::ScriptEnded);
    EXPECT_EQ(journal(), c.expected) << "X=" << c.x << " Y=" << c.y;
  }
}

TEST_F(InterpreterTest, FalseIfWithoutElseContinuesAfterItsEndAndLaterChainsWork) {
  store.Put("X", "5");
  // With X=5 the first If is false, and the skip passes over the nested If and its End to the
  // outer End. "between" runs, the If for 4 is false, and the Else If for 5 is taken, while its
  // Else is skipped.
  run({ifCommand("X", "0", "1"), noteCommand("skipped"), ifCommand("X", "0", "5"), noteCommand("nested skipped"),
       {"End"}, {"End"}, noteCommand("between"), ifCommand("X", "0", "4"), noteCommand("no"), elseIf("X", "0", "5"),
       noteCommand("yes"), {"Else"}, noteCommand("no either"), {"End"}});
  EXPECT_EQ(journal(), (std::vector<std::string>{"between", "yes"}));
}

TEST_F(InterpreterTest, DisabledAndIgnoredLinesNeverCountAsBlockMarkers) {
  store.Put("X", "1");
  // The disabled Else and End (third argument true) are passed over, so the skip from the false If
  // runs on to the enabled Else. The disabled final Note never runs.
  run({ifCommand("X", "0", "2"), noteCommand("no"), TestCommand("Else", {}, true), noteCommand("still no"),
       {"Ignore"}, {"Else"}, noteCommand("else"), TestCommand("End", {}, true), {"End"},
       TestCommand("Note", {"disabled last"}, true)});
  EXPECT_EQ(journal(), (std::vector<std::string>{"else"}));
}

TEST_F(InterpreterTest, DefinedOperatorAndNegation) {
  store.Put("THERE", "");
  // THERE holds an empty value and still counts as defined. GONE is undefined, so its negated test
  // is taken, while the negated test on THERE is not.
  run({ifCommand("THERE", "5", ""), noteCommand("defined"), {"End"}, ifCommand("GONE", "5", "", "TRUE"),
       noteCommand("not defined"), {"End"}, ifCommand("THERE", "5", "", "TRUE"), noteCommand("wrong"), {"End"}});
  EXPECT_EQ(journal(), (std::vector<std::string>{"defined", "not defined"}));
}

struct WizardCase {
  std::vector<DialogCode> answers;
  std::vector<std::string> shown;
};

class WizardTest : public InterpreterTest, public ::testing::WithParamInterface<WizardCase> {};

TEST_P(WizardTest, WalksForwardAndBack) {
  for (DialogCode code : GetParam().answers) dialogs.answers.push_back(answer(code));
  // The command indices are 0 note, 1 Wizard Loop, 2 One, 3 Comment, 4 Two, 5 disabled dialog, 6
  // Three, 7 End and 8 note. The expected shown keys are these indices as text.
  run({noteCommand("before"), {"Wizard Loop"}, dialog("One", "RESULT"), {"Comment"},
       dialog("Two", "RESULT"), TestCommand("Display Dialog", {"Disabled", "", "TRUE", "", "", ""}, true),
       dialog("Three", "RESULT"), {"End"}, noteCommand("after $RESULT$")});
  EXPECT_EQ(dialogs.shown, GetParam().shown);
  // Every answer path must leave the loop and reach the note after End, and the note before it
  // must have run first.
  EXPECT_EQ(journal().back().substr(0, 5), "after");
  EXPECT_EQ(journal().front(), "before");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WizardTest,
    ::testing::Values(
        WizardCase{{DialogCode::Next, DialogCode::Next, DialogCode::Back, DialogCode::Next, DialogCode::Next},
                   {"2", "4", "6", "4", "6"}},
        WizardCase{{DialogCode::Back}, {"2"}},
        WizardCase{{DialogCode::Next, DialogCode::Cancel}, {"2", "4"}},
        WizardCase{{DialogCode::Next, DialogCode::Back, DialogCode::Back}, {"2", "4", "2"}},
        // A result other than Next, Back and Cancel keeps the direction.
        WizardCase{{DialogCode::Next, DialogCode::Back, DialogCode::NotModal, DialogCode::Next}, {"2", "4", "2"}}));

TEST_F(InterpreterTest, WizardResultVariableAndModalState) {
  dialogs.answers = {answer(DialogCode::Next), {static_cast<int>(DialogCode::Text), "Custom"}};
  // The second result name is written as "$R2$", yet the test reads R2. The stored results are
  // upper case: "NEXT" for a Next answer and "CUSTOM" for the text "Custom".
  run({{"Wizard Loop"}, dialog("One", "R1"), dialog("Two", "$R2$"), {"End"}});
  EXPECT_EQ(store.Get("R1"), "NEXT");
  EXPECT_EQ(store.Get("R2"), "CUSTOM");
  // The first dialog is hidden before the second is shown.
  EXPECT_EQ(dialogs.hidden, (std::vector<std::string>{"1"}));
  // Modal dialogs leave WINDOWHANDLE at "0".
  EXPECT_EQ(store.Get("WINDOWHANDLE"), "0");
}

TEST_F(InterpreterTest, DialogConditionSkipsTheDialog) {
  store.Put("SHOWN", "TRUE");
  run({dialog("One", "R", "TRUE", "SHOWN", "TRUE"),
       dialog("Two", "R", "TRUE", "$SHOWN$", "FALSE")});
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"1"}));
}

TEST_F(InterpreterTest, ModelessDialogShowsProgressUntilHidden) {
  store.Put("PROGRESS", "0");
  // The modeless dialog at index 0 returns the handle 4242. A Hide Dialog at index 4 precedes the
  // assignment of 90.
  run({dialog("Progress", "R", "FALSE"), {"Assign", {"PROGRESSTEXT", "Copying"}},
       {"Assign", {"PROGRESS", "40"}}, {"Comment"}, {"Hide Dialog"}, {"Assign", {"PROGRESS", "90"}}, {"Comment"}});
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"0 modeless"}));
  EXPECT_EQ(store.Get("R"), "NOTMODAL");
  EXPECT_EQ(dialogs.hidden, (std::vector<std::string>{"0"}));
  EXPECT_EQ(store.Get("WINDOWHANDLE"), "0");
  // Progress was pushed for the text and for 40, not for 90 (no dialog by then).
  EXPECT_EQ(store.Get("KELD_thProgress"), "40");
  EXPECT_EQ(store.Get("KELD_thProgressText"), "Copying");
  // Two waits are expected, one for each pushed progress change: the text and the value 40.
  EXPECT_EQ(env.waitSteps, 2);
}

TEST_F(InterpreterTest, ProgressThatIsNotANumberIsARuntimeError) {
  store.Put("PROGRESS", "lots");
  // The non-numeric PROGRESS value raises the error before "next" runs, so the journal stays
  // empty.
  EXPECT_EQ(run({dialog("Progress", "", "FALSE"), noteCommand("next")}), RunEnd::RuntimeError);
  EXPECT_TRUE(journal().empty());
}

TEST_F(InterpreterTest, GoToIntoABlockStartsWithNoBlockOpen) {
  store.Put("X", "1");
  // The label is looked up regardless of case ("inside" against "INSIDE"). Entering mid-block, the
  // Else is reached with no block open, its branch is skipped and "after" runs.
  run({{"GoTo Label", {"inside"}}, ifCommand("X", "0", "2"), noteCommand("never"), {"Label", {"INSIDE"}},
       noteCommand("inside"), {"Else"}, noteCommand("else branch"), {"End"}, noteCommand("after")});
  EXPECT_EQ(journal(), (std::vector<std::string>{"inside", "after"}));
}

TEST_F(InterpreterTest, CountedLoopWithGoTo) {
  store.Put("SEEN", "");
  // Each pass appends "x" to SEEN. After three passes SEEN equals "xxx", GoTo leaves for "done",
  // and the note prints "xxx".
  run({{"Label", {"top"}}, ifCommand("SEEN", "0", "xxx"), {"GoTo Label", {"done"}}, {"End"},
       {"Assign", {"SEEN", "$SEEN$x"}}, {"GoTo Label", {"TOP"}}, {"Label", {"done"}}, noteCommand("$SEEN$")});
  EXPECT_EQ(journal(), (std::vector<std::string>{"xxx"}));
}

TEST_F(InterpreterTest, TerminateWithExitCodeEndsTheScriptWithTheTrace) {
  store.Put("CODE", "1603");
  // The exit code comes from the expanded parameter, "$CODE$" giving 1603, and "b" never runs.
  EXPECT_EQ(run({noteCommand("a"), {"Terminate with Exit Code", {"$CODE$"}}, noteCommand("b")}), RunEnd::ScriptEnded);
  EXPECT_EQ(interpreter->exitCode(), 1603);
  EXPECT_EQ(journal(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(env.traces, (std::vector<std::string>{"    </keld>", "    <ExitScript>", "    </ExitScript>"}));
  EXPECT_EQ(env.finishes, 1);
  EXPECT_EQ(dialogs.destroyed, 1);
}

TEST_F(InterpreterTest, RuntimeErrorNamesSourceFileAndLineAndSkipsTheEndTrace) {
  RunSettings settings;
  settings.runtimeErrorText = "Runtime error in setup script:";
  EXPECT_EQ(run({noteCommand("a"), {"Comment"}, {"Fail", {"Unable to read the key"}}, noteCommand("b")}, settings),
            RunEnd::RuntimeError);
  ASSERT_EQ(env.errors.size(), 1u);
  // The text is built as the runtime error text, two "\r", "Source File: " and the file part of
  // the map entry, "\rLine Number: " and the line part, two "\r", and then the command's message.
  EXPECT_EQ(env.errors[0],
            "Runtime error in setup script:\r\rSource File: C:\\Project\\setup.kox\rLine Number: 102\r\r"
            "Unable to read the key");
  EXPECT_TRUE(env.traces.empty());
  EXPECT_EQ(env.finishes, 1);
  EXPECT_EQ(interpreter->exitCode(), kRuntimeErrorExitCode);  // never success
  EXPECT_EQ(journal(), (std::vector<std::string>{"a"}));
}

// A cancelled wait ends the script as an ending command does: the end trace,
// no runtime error message.
TEST_F(InterpreterTest, ACancelledWaitEndsTheScriptWithoutARuntimeError) {
  // A ScriptEndRequest thrown by a command ends the run as ScriptEnded rather than as
  // RuntimeError.
  EXPECT_EQ(run({noteCommand("before"), {"Cancelled Wait"}, noteCommand("never")}), RunEnd::ScriptEnded);
  EXPECT_EQ(journal(), std::vector<std::string>{"before"});
  EXPECT_TRUE(env.errors.empty());
  EXPECT_EQ(dialogs.destroyed, 1);
}

TEST_F(InterpreterTest, SilentRuntimeErrorShowsNoBox) {
  store.Put("SILENT", "TRUE");
  // "many" is not a number, so the exit code command raises a runtime error. SILENT suppresses the
  // box but not the error exit code.
  EXPECT_EQ(run({{"Terminate with Exit Code", {"many"}}}), RunEnd::RuntimeError);
  EXPECT_TRUE(env.errors.empty());
  EXPECT_EQ(env.finishes, 1);
  EXPECT_EQ(interpreter->exitCode(), kRuntimeErrorExitCode);  // the code is all a silent run leaves
}

TEST_F(InterpreterTest, SoftFailureWhenAbortOnErrorIsFalse) {
  store.Put("ABORTONERROR", "FALSE");
  EXPECT_EQ(run({{"Fail", {"soft"}}, noteCommand("went on")}), RunEnd::ScriptEnded);
  // A soft failure records the mark and the message, and the failing command goes on to its next
  // line.
  EXPECT_EQ(store.Get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(store.Get("LASTERROR"), "soft");
  EXPECT_EQ(journal(), (std::vector<std::string>{"after fail", "went on"}));
}

// A run always has ABORTONERROR (predefined "TRUE"); a store that lost it
// aborts as well.
TEST_F(InterpreterTest, FailureWithoutAbortOnErrorEndsTheScript) {
  // Clear removes every variable, ABORTONERROR included, and the test expects a failure to end the
  // script with no mark written.
  store.Clear();
  EXPECT_EQ(run({{"Fail", {"hard"}}, noteCommand("never")}), RunEnd::RuntimeError);
  EXPECT_TRUE(journal().empty());
  EXPECT_FALSE(store.Exists("ABORTEDONERROR"));
}

// Backslashes pair up from the left: of three, one pair collapses and one stays.
TEST_F(InterpreterTest, PathValuesCollapseDoubledBackslashesPairByPair) {
  struct Case {
    const char* parameter;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\A\\\\\\x", "C:\\A\\\\x"},
      {"C:\\A\\\\\\\\x", "C:\\A\\\\x"},
      {"$ROOT$\\App", "C:\\Programs\\App"},  // ROOT ends in "\"
      {"\\\\server\\\\share\\\\\\d", "\\\\server\\share\\\\d"},
      {"\\\\\\x", "\\\\x"},
  };
  store.Put("ROOT", "C:\\Programs\\");
  for (const Case& c : cases) {
    journal().clear();
    EXPECT_EQ(run({{"Note Path", {c.parameter}}}), RunEnd::ScriptEnded);
    EXPECT_EQ(journal(), std::vector<std::string>{c.path}) << c.parameter;
  }
}

TEST_F(InterpreterTest, RebootAndResumeWritesTheResumeCommand) {
  store.Put("ALLUSERS", "TRUE");
  RunSettings settings;
  // The tests expect the resume name to be the product code's text between the opening brace and
  // the first hyphen, here "11111111".
  settings.productCode = "{11111111-2222-3333-4444-555555555555}";
  settings.executablePath = "C:\\media\\setup.exe";
  settings.outerPackagePath = "C:\\Downloads\\package.exe";
  settings.commandLineTail = "/s";
  run({{"Reboot and Resume"}, noteCommand("never")}, settings);
  // ALLUSERS "TRUE" gives the "HKLM" scope. The command is the outer package path, a space and the
  // command-line tail. The restart is requested once, and the following note never runs.
  EXPECT_EQ(env.resume, (std::vector<std::string>{"HKLM", "11111111", "C:\\Downloads\\package.exe /s"}));
  EXPECT_EQ(env.restarts, 1);
  EXPECT_TRUE(journal().empty());
}

TEST_F(InterpreterTest, RebootAndResumeWithoutOuterPackageUsesTheEngine) {
  store.Put("ALLUSERS", "FALSE");
  RunSettings settings;
  settings.productCode = "{ABCDEF01-2222-3333-4444-555555555555}";
  settings.executablePath = "C:\\media\\setup.exe";
  run({{"Reboot and Resume"}}, settings);
  // With no outer package and no tail, the command is the engine's own path alone.
  EXPECT_EQ(env.resume, (std::vector<std::string>{"HKCU", "ABCDEF01", "C:\\media\\setup.exe"}));
}

TEST_F(InterpreterTest, SilentRunKeepsCommandLineVariables) {
  store.Put("SILENT", "TRUE");
  store.Put("TARGETDIR", "D:\\App");
  RunSettings settings;
  settings.protection.commandLineVariables = {"TARGETDIR", "D:\\App"};
  // In a silent run neither the Assign nor the dialog's result variable changes the command-line
  // variable TARGETDIR.
  run({{"Assign", {"TARGETDIR", "C:\\Other"}}, dialog("One", "TARGETDIR", "TRUE")}, settings);
  EXPECT_EQ(store.Get("TARGETDIR"), "D:\\App");
}

// Before every step the run applies LOGGED, TITLE with KELDLOGO, OVERRIDECACHE
// and LANGUAGE when they changed, and follows SILENT; a step that changed
// none of them applies nothing.
TEST_F(InterpreterTest, TheRunAppliesTheVariablesItFollowsWhenTheyChange) {
  store.Put("TARGETDIR", "D:\\App");
  RunSettings settings;
  settings.protection.commandLineVariables = {"TARGETDIR", "D:\\App"};
  run({noteCommand("start"),
       {"Assign", {"LOGGED", "C:\\setup.log"}},
       {"Assign", {"TITLE", "Velmora"}},
       {"Assign", {"KELDLOGO", "TRUE"}},
       {"Assign", {"LANGUAGE", "German"}},
       {"Assign", {"OVERRIDECACHE", "D:\\cache"}},  // written back with "\\", which is no new request
       noteCommand("quiet"),
       {"Assign", {"LANGUAGE", "German"}},
       {"Assign", {"LANGUAGE", ""}},  // no language to apply
       {"Assign", {"TARGETDIR", "C:\\One"}},
       {"Assign", {"SILENT", "TRUE"}},
       {"Assign", {"TARGETDIR", "C:\\Two"}},  // a command-line variable, now protected
       {"Assign", {"Title", "Velmora"}},
       {"Assign", {"LOGGED", ""}},
       noteCommand("end")},
      settings);
  // "title " comes first, an empty title applied once before any change. Each later entry follows
  // the assignment of the variable it names. The second "German" and the empty language add
  // nothing, and neither does "Title", since it holds the value already applied. The empty LOGGED
  // adds "log ".
  EXPECT_EQ(env.applied, (std::vector<std::string>{"title ", "log C:\\setup.log", "title Velmora",
                                                   "title Velmora with logo", "language German",
                                                   "override D:\\cache", "log "}));
  // "C:\One" was assigned before SILENT became "TRUE". "C:\Two" came after and is refused.
  EXPECT_EQ(store.Get("TARGETDIR"), "C:\\One");
  EXPECT_EQ(journal(), (std::vector<std::string>{"start", "quiet", "end"}));
}

TEST_F(InterpreterTest, AbortMirrorsTheCancelRequestAndMessagesEvery314Steps) {
  store.Put("KELD_IsCancelled", "TRUE");
  std::vector<TestCommand> commands(700, TestCommand("Comment"));
  run(commands);
  // ABORT takes the value of KELD_IsCancelled.
  EXPECT_EQ(store.Get("ABORT"), "TRUE");
  EXPECT_EQ(env.messagePumps, 3);  // program counters 0, 314 and 628
}

TEST_F(InterpreterTest, WebMediaBlockBecomesCurrent) {
  RunSettings settings;
  settings.mediaDataFolder = "C:\\setup\\data\\";
  // "pw" stored: hex low-first "0777", XOR with positions.
  settings.webMediaPasswords = {"OFFLINE", std::string{'0', '7' ^ 1, '7' ^ 2, '7' ^ 3}};
  store.Put("HOST", "example.test");
  run({{"Web Media Block", {"Core", "http://$HOST$/a.7zip"}}}, settings);
  // The archive path joins the media data folder and the block name, and the URL has $HOST$
  // expanded.
  EXPECT_EQ(interpreter->webMediaBlock().archivePath, "C:\\setup\\data\\Core.7zip");
  EXPECT_EQ(interpreter->webMediaBlock().urls, "http://example.test/a.7zip");
  EXPECT_EQ(interpreter->webMediaBlock().password, "pw");
}

TEST_F(InterpreterTest, AWebBuildFetchesTheCommandsMediaBlockBeforeRecording) {
  table.add(recordingCommands());
  const std::vector<TestCommand> commands = {{"Web Media Block", {"Core", "http://example.test/core.7zip"}},
                                             {"Install Files", {"*.*", "", "C:\\App"}},
                                             {"Install Files", {"*.*", "", "C:\\App"}}};
  auto runRecorded = [&](RunSettings settings) {
    ScriptLists lists = testing::buildScript(commands);
    // The entries alternate between a header and the command index it belongs to.
    lists.commandHeaders = {"0A1B2C3D", "1", "0A1B2C3E", "2"};  // header, command index
    script = std::make_unique<ScriptStore>(std::move(lists));
    script->fillLabelTable();
    interpreter = std::make_unique<Interpreter>(*script, store, env, dialogs, table, std::move(settings));
    return interpreter->run();
  };
  RunSettings web;
  web.buildMode = kBuildModeWeb;
  // Only the first Install Files (index 1) has a media folder, so the block is fetched once,
  // before that command.
  web.commandMediaFolders = {"", "Core\\", ""};
  EXPECT_EQ(runRecorded(web), RunEnd::ScriptEnded) << (env.errors.empty() ? "" : env.errors.back());
  EXPECT_EQ(env.fetches, (std::vector<std::string>{"Core\\ http://example.test/core.7zip"}));

  // Not a web build: nothing is fetched.
  env.fetches.clear();
  // The same settings with buildMode 0 must fetch nothing.
  RunSettings plain = web;
  plain.buildMode = 0;
  runRecorded(plain);
  EXPECT_TRUE(env.fetches.empty());

  // A failed fetch with ABORTONERROR "FALSE": the box, then the script goes on
  // marked, and later commands fetch nothing more.
  store.Put("ABORTONERROR", "FALSE");
  env.fetchFailure = "Unable to download installation data from the web";
  // Both Install Files now use "Core\", yet only one fetch is expected. After the failure the run
  // carries the ABORTEDONERROR mark, and the second command fetches nothing.
  web.commandMediaFolders = {"", "Core\\", "Core\\"};
  EXPECT_EQ(runRecorded(web), RunEnd::ScriptEnded);
  EXPECT_EQ(env.fetches.size(), 1u);
  EXPECT_EQ(env.mediaErrors, (std::vector<std::string>{"Unable to download installation data from the web"}));
  EXPECT_EQ(store.Get("ABORTEDONERROR"), "TRUE");

  // With ABORTONERROR "TRUE" the failure ends the script.
  env.fetches.clear();
  store.Put("ABORTONERROR", "TRUE");
  // Resets the mark left by the previous run in the shared store, so that this run attempts the
  // fetch again.
  store.Put("ABORTEDONERROR", "FALSE");
  EXPECT_EQ(runRecorded(web), RunEnd::RuntimeError);
  EXPECT_EQ(env.fetches.size(), 1u);
}

TEST_F(InterpreterTest, StepCallbackEndsTheRun) {
  script = std::make_unique<ScriptStore>(testing::buildScript({noteCommand("a"), noteCommand("b")}));
  interpreter = std::make_unique<Interpreter>(*script, store, env, dialogs, table, RunSettings{});
  // Ending from the callback still finishes the run once, as the finishes count shows.
  EXPECT_EQ(interpreter->run({}, [](size_t counter) { return counter < 2; }), RunEnd::StoppedByCaller);
  EXPECT_EQ(journal(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(env.finishes, 1);
}

TEST_F(InterpreterTest, UnknownNamesArePassedOver) {
  // Neither name is in the command table. Both lines are passed over without an error, and the run
  // reaches "end".
  run({{"Folding Marker"}, {"Set Variable", {"X", "1"}}, noteCommand("end")});
  EXPECT_EQ(journal(), (std::vector<std::string>{"end"}));
}

}  // namespace
}  // namespace kox
