// Plug-in commands over a host whose "libraries" are functions keeping the
// library contract (length or -1, the text, the progress callback, the
// context value); the Windows host with real libraries is tested under Wine
// (tests/e2e/plugin_e2e_test.cpp).
#include "engine/script/interpreter/plugin_command.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/base/error.h"
#include "engine/package/package.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/interpreter/command_table.h"
#include "engine/script/interpreter/web_media_block.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_list.h"

namespace kox {
namespace {

using testing::RecordingEngineWindows;
using testing::TestCommandContext;

// What a library does with one call: the result text, or nullopt for -1.
using Library = std::function<std::optional<std::string>(const PluginLibraryCall&, int32_t& context)>;

// Stands in for the engine. Its files set is the whole file system. A path that is in files but
// not in libraries loads, yet answers like a library without an entry point. Every call is
// recorded in calledPaths before its outcome is decided.
class FakeHost : public PluginHost {
 public:
  std::set<std::string> files;
  std::map<std::string, Library> libraries;  // by path; a file without one has no entry point
  std::string root = "C:\\setup\\data\\";
  std::string previous;
  std::string locatedFolder;  // what the user picks, "" for cancel
  int locateCalls = 0;
  std::vector<std::string> calledPaths;

  bool fileExists(const std::string& path) const override { return files.count(path) != 0; }
  std::string mediaRoot() const override { return root; }
  void setMediaRoot(const std::string& folder) override { root = folder; }
  std::string previousSourceFolder() override { return previous; }
  // Counts each request. An empty locatedFolder acts as a user cancel and leaves root alone. Any
  // other folder becomes root, as a successful search does in the engine.
  bool locateSetupSources(CommandContext&) override {
    ++locateCalls;
    if (locatedFolder.empty()) return false;
    root = locatedFolder;
    return true;
  }
  PluginLibraryOutcome callLibrary(const PluginLibraryCall& call, int32_t& context) override {
    calledPaths.push_back(call.libraryPath);
    PluginLibraryOutcome outcome;
    auto it = libraries.find(call.libraryPath);
    // A path with no entry in libraries and a library that returns nullopt both end up as failed,
    // which sends the snapshot back.
    std::optional<std::string> result = it == libraries.end() ? std::nullopt : it->second(call, context);
    outcome.failed = !result;
    if (result) outcome.result = *result;
    return outcome;
  }
};

// Where the fixture's library resolves: media root "C:\\setup\\data\\" plus media folder "plug\\"
// plus parameter 2 "sample.dll".
const std::string kLibrary = "C:\\setup\\data\\plug\\sample.dll";

struct Fixture {
  // Parameter 1 holds an unexpanded $A$, and A holds a comma, quotes and a line break. A snapshot
  // that did not quote these would not parse back to the same store.
  Fixture() : context("My Plugin", {"params $A$", "sample.dll"}) {
    context.supportFolderPath = "C:\\temp\\kox1\\";
    context.variables().Put("ABORTONERROR", "TRUE");
    context.variables().Put("A", "x, \"y\" z\r\nnext");
    host.files.insert(kLibrary);
    run.mediaFolder = "plug\\";
    // contextValue lives in the fixture, so it outlasts each runPluginCommand as the run requires.
    run.contextValue = &contextValue;
  }
  void library(Library l) { host.libraries[kLibrary] = std::move(l); }
  std::map<std::string, std::string> variables() {
    std::vector<std::string> list;
    context.variables().Enumerate(list);
    std::map<std::string, std::string> out;
    // Enumerate fills one flat list of name, value, name, value, so the entries are read two at a
    // time. The bound i + 1 < size drops a trailing odd entry instead of reading past the end.
    for (size_t i = 0; i + 1 < list.size(); i += 2) out[list[i]] = list[i + 1];
    return out;
  }

  RecordingEngineWindows windows;
  TestCommandContext context;
  FakeHost host;
  PluginCommandRun run;
  int32_t contextValue = 0;
};

TEST(PluginCommand, TheLibraryGetsTheSnapshotAndTheRawParameterAndItsResultReplacesTheStore) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& snapshot)> result;
    std::map<std::string, std::string> added;
    bool onlyAdded;
  };
  // The three results are the snapshot untouched, the snapshot plus one quoted field whose doubled
  // quotes read back as a,b "c", and a text holding one variable only. The last must leave only
  // ONLY, because the result replaces the store rather than merging into it.
  const Case cases[] = {
      {"unchanged", [](const std::string& s) { return s; }, {}, false},
      {"one more", [](const std::string& s) { return s + ",NEW,\"a,b \"\"c\"\"\""; }, {{"NEW", "a,b \"c\""}}, false},
      {"only one", [](const std::string&) { return std::string("ONLY,1"); }, {{"ONLY", "1"}}, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    const auto before = f.variables();
    std::string seenSnapshot, seenParameter;
    f.library([&](const PluginLibraryCall& call, int32_t&) {
      seenSnapshot = call.snapshot;
      seenParameter = call.parameterText;
      return std::optional<std::string>(c.result(call.snapshot));
    });
    runPluginCommand(f.context, f.host, f.run);
    EXPECT_EQ(seenParameter, "params $A$") << c.name;
    // The snapshot parses to a flat name/value list, so it has two entries for each variable of
    // the store before the call.
    EXPECT_EQ(parseVariableList(seenSnapshot).size(), 2 * before.size()) << c.name;
    std::map<std::string, std::string> expected = c.onlyAdded ? std::map<std::string, std::string>{} : before;
    expected.insert(c.added.begin(), c.added.end());
    EXPECT_EQ(f.variables(), expected) << c.name;
    EXPECT_TRUE(f.windows.messages.empty()) << c.name;
  }
}

TEST(PluginCommand, AZeroByteInAValueCutsOnlyThatValue) {
  Fixture f;
  f.context.variables().Put("BINARY", std::string("ab\0cd", 5));
  // Enough others that some are listed after it.
  for (int i = 0; i < 20; ++i) f.context.variables().Put("V" + std::to_string(i), std::to_string(i));
  const auto before = f.variables();
  // If the zero byte were still in the snapshot, cutting at c_str would drop every variable listed
  // after BINARY. Since only BINARY changes, to "ab", the snapshot must already end that value at
  // its zero byte.
  f.library([](const PluginLibraryCall& call, int32_t&) {
    // What the library sees of the snapshot is C text.
    return std::optional<std::string>(std::string(call.snapshot.c_str()));
  });
  runPluginCommand(f.context, f.host, f.run);
  auto expected = before;
  expected["BINARY"] = "ab";
  EXPECT_EQ(f.variables(), expected);
}

TEST(PluginCommand, ALibraryThatCannotBeCalledLeavesEveryVariable) {
  Fixture f;  // the file exists but no entry point answers
  const auto before = f.variables();
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(f.variables(), before);
  EXPECT_EQ(f.host.calledPaths, std::vector<std::string>{kLibrary});
  // A nullopt stands for the -1 length. Like the missing entry point before it, it must leave the
  // store as it was and count no failure.
  f.library([](const PluginLibraryCall&, int32_t&) { return std::nullopt; });  // -1
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(f.variables(), before);
  EXPECT_EQ(f.context.failures(), 0);
}

TEST(PluginCommand, AnEmptyResultFailsTheCommand) {
  Fixture f;
  f.library([](const PluginLibraryCall&, int32_t&) { return std::optional<std::string>(""); });
  try {
    runPluginCommand(f.context, f.host, f.run);
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "General setup failure");
  }
  // With ABORTONERROR false, the same empty result is recorded in ABORTEDONERROR and LASTERROR
  // instead of being thrown. The unchanged A shows that the empty result did not replace the
  // store.
  f.context.variables().Put("ABORTONERROR", "FALSE");
  const std::string a = f.context.get("A");
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(f.context.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(f.context.get("LASTERROR"), "General setup failure");
  EXPECT_EQ(f.context.get("A"), a);
}

TEST(PluginCommand, AMissingLibraryIsSkippedWithItsBoxEvenWhenSilent) {
  Fixture f;
  f.host.files.clear();
  // Silent mode does not hide the missing-library box, and the task bar is paused and restored
  // around it. No library is called and no variable changes.
  f.context.protection.silent = true;
  f.context.variables().Put("ABORTONERROR", "FALSE");
  const auto before = f.variables();
  runPluginCommand(f.context, f.host, f.run);
  ASSERT_EQ(f.windows.messages.size(), 1u);
  EXPECT_EQ(f.windows.messages[0].text, kPluginMissingText);
  EXPECT_NE(f.windows.messages[0].text.find("\r\n\r\nAction skipped"), std::string::npos);
  EXPECT_EQ(f.windows.messages[0].style, message_box::kIconError);
  EXPECT_EQ(f.windows.calls, (std::vector<std::string>{"taskbar paused", "message", "taskbar restored"}));
  EXPECT_TRUE(f.host.calledPaths.empty());
  EXPECT_EQ(f.variables(), before);
}

TEST(PluginCommand, WhereTheLibraryIs) {
  struct Case {
    const char* name;
    std::string mediaFolder;
    int buildMode;
    std::string previous, located, existing;
    std::string called;   // "" when not called
    std::string rootAfter;
  };
  // Worked paths: without a media folder, only the file name of "C:\\author\\sample.dll" is kept
  // and joined to the support folder. In the first patch case, "D:\\src" gets a backslash before
  // "plug\\sub\\sample.dll" and becomes the media root "D:\\src\\". In the last case nothing
  // exists and the user cancels.
  const Case cases[] = {
      {"support folder, file name only", "", 0, "", "", "C:\\temp\\kox1\\sample.dll", "C:\\temp\\kox1\\sample.dll",
       "C:\\setup\\data\\"},
      {"media folder", "plug\\", 0, "", "", "C:\\setup\\data\\plug\\sub\\sample.dll",
       "C:\\setup\\data\\plug\\sub\\sample.dll", "C:\\setup\\data\\"},
      {"patch: the installed product's sources", "plug\\", kBuildModePatch, "D:\\src", "",
       "D:\\src\\plug\\sub\\sample.dll", "D:\\src\\plug\\sub\\sample.dll", "D:\\src\\"},
      {"patch without sources, the user points at them", "plug\\", kBuildModePatch, "", "E:\\cd\\data\\",
       "E:\\cd\\data\\plug\\sub\\sample.dll", "E:\\cd\\data\\plug\\sub\\sample.dll", "E:\\cd\\data\\"},
      {"the user points at the sources", "plug\\", 0, "", "E:\\cd\\", "E:\\cd\\plug\\sub\\sample.dll",
       "E:\\cd\\plug\\sub\\sample.dll", "E:\\cd\\"},
      {"sources not found", "plug\\", 0, "", "", "", "", "C:\\setup\\data\\"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Parameter 2 is a full authoring path when there is no media folder, and a path relative to
    // that folder otherwise.
    f.context.setParameters({"p", c.mediaFolder.empty() ? "C:\\author\\sample.dll" : "sub\\sample.dll"});
    f.context.variables().Put("ABORTONERROR", "FALSE");
    f.host.files = {c.existing};
    f.host.previous = c.previous;
    f.host.locatedFolder = c.located;
    f.run.mediaFolder = c.mediaFolder;
    f.run.buildMode = c.buildMode;
    runPluginCommand(f.context, f.host, f.run);
    EXPECT_EQ(f.host.calledPaths, c.called.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.called})
        << c.name;
    EXPECT_EQ(f.host.root, c.rootAfter) << c.name;
    // With ABORTONERROR false, sources that cannot be found lead to exactly one box and no library
    // call, while every case that calls the library shows none.
    EXPECT_EQ(f.windows.messages.size(), c.called.empty() ? 1u : 0u) << c.name;
  }
}

TEST(PluginCommand, SourcesThatCannotBeFoundEndTheScriptWithAbortOnError) {
  Fixture f;
  // With the fixture's ABORTONERROR true and no library anywhere, the user is asked once and
  // cancels. The run then ends with the sources error and no missing-library box.
  f.host.files.clear();
  try {
    runPluginCommand(f.context, f.host, f.run);
    FAIL() << "no error";
  } catch (const EngineError& error) {
    EXPECT_STREQ(error.what(), "Original setup sources required to complete operation, sources not found");
  }
  EXPECT_EQ(f.host.locateCalls, 1);
  EXPECT_TRUE(f.windows.messages.empty());
}

TEST(PluginCommand, ProgressIsReportedFromOneToAHundredWhileDelegated) {
  Fixture f;
  std::vector<bool> answers;
  f.library([&](const PluginLibraryCall& call, int32_t&) {
    answers.push_back(call.progress(40, "Half way"));
    answers.push_back(call.progress(100, "Done"));
    return std::optional<std::string>(call.snapshot);
  });
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  // Each report carries the fixed 1 to 100 range and is flagged as delegated while the library
  // runs. The flag is down again once the command returns.
  const auto reports = f.context.progress();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].text, "Half way");
  EXPECT_EQ(reports[0].minimum, 1);
  EXPECT_EQ(reports[0].maximum, 100);
  EXPECT_EQ(reports[0].position, 40);
  EXPECT_TRUE(reports[0].delegated);
  EXPECT_FALSE(f.context.delegatedProgress());
}

TEST(PluginCommand, ACancelAsksTheLibraryToStopAndIsReportedOnce) {
  Fixture f;
  f.context.variables().Put("ABORTONERROR", "FALSE");
  f.context.variables().Put("KELD_IsCancelled", "FALSE");
  // The user cancels while the library runs, as the page's cancel does.
  f.context.onWaitStep = [&] { f.context.variables().Put("KELD_IsCancelled", "TRUE"); };
  int reportsUntilStop = 0;
  f.library([&](const PluginLibraryCall& call, int32_t&) {
    reportsUntilStop = 0;
    while (call.progress(1, "working")) ++reportsUntilStop;
    return std::optional<std::string>(call.snapshot + ",STOPPED,TRUE");
  });
  // Both runs are cancelled, but only the first one shows "Setup cancelled".
  for (int i = 0; i < 2; ++i) runPluginCommand(f.context, f.host, f.run);
  EXPECT_LT(reportsUntilStop, 1000000);
  ASSERT_EQ(f.windows.messages.size(), 1u) << "the second cancelled call stays quiet";
  EXPECT_EQ(f.windows.messages[0].text, "Setup cancelled");
  EXPECT_EQ(f.context.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(f.context.get("STOPPED"), "TRUE") << "what the stopped library returned is applied";
  // The returned snapshot was taken while KELD_IsCancelled was still FALSE, yet the store keeps
  // TRUE after the result is applied.
  EXPECT_EQ(f.context.get("KELD_IsCancelled"), "TRUE") << "not taken back by the snapshot from before the cancel";
  // The plug-in watchdog was started during the call and has stopped by the time the command
  // returns.
  EXPECT_FALSE(f.windows.watchdogRunning(WatchdogKind::Plugin));
  EXPECT_NE(std::find(f.windows.calls.begin(), f.windows.calls.end(), "start watchdog"), f.windows.calls.end());

  f.context.variables().Put("ABORTONERROR", "TRUE");
  // Once ABORTONERROR is true, a cancel ends the script instead of being recorded.
  EXPECT_THROW(runPluginCommand(f.context, f.host, f.run), ScriptEndRequest);
}

TEST(PluginCommand, TheContextValueIsKeptFromOneLibraryToTheNext) {
  Fixture f;
  std::vector<int32_t> seen;
  f.library([&](const PluginLibraryCall& call, int32_t& context) {
    seen.push_back(context);
    context += 5;
    return std::optional<std::string>(call.snapshot);
  });
  runPluginCommand(f.context, f.host, f.run);
  runPluginCommand(f.context, f.host, f.run);
  // The first call sees 0 and adds 5, and the second sees 5 and adds 5, leaving 10 in the fixture.
  // This shows that both calls received the same int32_t by reference.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 5}));
  EXPECT_EQ(f.contextValue, 10);
}

TEST(PluginCommand, WebMediaThatCannotBeFetchedIsShownAndSettledByAbortOnError) {
  Fixture f;
  WebMediaBlock block;
  f.run.buildMode = kBuildModeWeb;
  f.run.webMediaBlock = &block;
  std::vector<std::string> fetched;
  // The fetch always fails. Each folder it is asked for is kept, so the attempts can be counted.
  f.run.fetchWebMedia = [&](CommandContext&, const std::string& folder, const WebMediaBlock&) {
    fetched.push_back(folder);
    throw EngineError("Unable to download web media");
  };
  f.library([](const PluginLibraryCall& call, int32_t&) { return std::optional<std::string>(call.snapshot); });
  EXPECT_THROW(runPluginCommand(f.context, f.host, f.run), ScriptEndRequest);
  ASSERT_EQ(f.windows.messages.size(), 1u);
  EXPECT_EQ(f.windows.messages[0].text, "Unable to download web media");
  // The task bar is put in its error state before the box is shown.
  EXPECT_EQ(f.windows.calls[0], "taskbar error");

  f.context.variables().Put("ABORTONERROR", "FALSE");
  // With ABORTONERROR false, the failure is recorded under the "Weblock Abort" context and the
  // library already in place is still called.
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(f.context.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(f.context.lastContext("ABORTEDONERROR"), kWebMediaAbortContext);
  EXPECT_EQ(f.host.calledPaths, std::vector<std::string>{kLibrary}) << "the library already in place still runs";
  // Once a failure was passed over, no more fetches are tried.
  runPluginCommand(f.context, f.host, f.run);
  EXPECT_EQ(f.windows.messages.size(), 2u);
  // The two fetches come from the first two runs. The third run tries no fetch and shows no new
  // box, so two messages remain.
  EXPECT_EQ(fetched, (std::vector<std::string>{"plug\\", "plug\\"}));
}

TEST(PluginCommand, PlugInNamesMatchInAnyLetterCaseBeforeTheTable) {
  const CommandTable& table = engineCommandTable();
  const std::vector<std::string> plugins{"My Plugin", "Set Variable"};
  // Plug-in names are compared ignoring letter case and before the command table, so "set
  // variable" resolves as the plug-in. "My Plugins" only starts like a plug-in name and is not
  // taken as one, so it resolves to PassOver.
  EXPECT_EQ(table.resolve("MY PLUGIN", plugins).kind, ResolvedCommand::Kind::Plugin);
  EXPECT_EQ(table.resolve("my plugin", plugins).kind, ResolvedCommand::Kind::Plugin);
  EXPECT_EQ(table.resolve("set variable", plugins).kind, ResolvedCommand::Kind::Plugin);
  EXPECT_EQ(table.resolve("My Plugins", plugins).kind, ResolvedCommand::Kind::PassOver);
  EXPECT_NE(table.resolve("If", plugins).kind, ResolvedCommand::Kind::Plugin);
}

}  // namespace
}  // namespace kox
