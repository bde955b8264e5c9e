// Plug-in commands run for real under Wine: setups whose package lists the
// sample plug-in (plugins/sample), its library beside the setup in a media
// folder or inside the setup archive. The sample writes what it received into
// files, so the test reads the variables as the library saw them before and
// after other plug-in calls.
#include <windows.h>

#include <gtest/gtest.h>
#include <commctrl.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <map>

#include "engine/vars/variable_list.h"
#include "tests/e2e/script_package.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kArchive = KOX_FIXTURE_ARCHIVE;
const std::string kPluginArchive = KOX_FIXTURE_PLUGIN_ARCHIVE;
const std::string kSamplePlugin = KOX_SAMPLE_PLUGIN;
const std::string kWithoutEntry = KOX_PLUGIN_WITHOUT_ENTRY;
const std::string kWork = KOX_WORK_FOLDER;

const std::string kName = "Sample Plugin";
const std::string kMedia = "plug\\";

using Variables = std::map<std::string, std::string>;

// A setup folder whose data\plug\ holds the sample plug-in.
class PluginSetup : public SetupFolder {
 public:
  explicit PluginSetup(const std::string& name, const std::string& archive = kArchive)
      : SetupFolder(kWork + "plugin-" + name, kStub, kLibrary) {
    copyIn(archive, "setup.res");
    writeFile("setup.msi", "not read by these scripts");
    CreateDirectoryA((folder() + "data").c_str(), nullptr);
    CreateDirectoryA((folder() + "data\\plug").c_str(), nullptr);
    copyIn(kSamplePlugin, "data\\plug\\sample_plugin.dll");
  }
  // Every command named kName runs the sample from the media folder.
  void write(std::vector<Command> script) {
    Package package(std::move(script));
    package.pluginCommands = {kName};
    for (const Command& c : package.commands) package.mediaFolders.push_back(c.name == kName ? kMedia : "");
    writeExecutable(package.text());
  }
  std::string dumpPath(const std::string& name) const { return folder() + name + ".txt"; }
  Command dump(const std::string& name) const { return sample("dump " + dumpPath(name)); }
  static Command sample(const std::string& parameters) { return {kName, {parameters, "sample_plugin.dll"}}; }
  // The variables as the sample received them.
  Variables dumped(const std::string& name) const {
    Variables out;
    if (!fileExists(dumpPath(name))) return out;
    const std::vector<uint8_t> bytes = readBytes(dumpPath(name));
    const std::vector<std::string> items = parseVariableList(std::string(bytes.begin(), bytes.end()));
    for (size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
    return out;
  }
};

// Variables the step loop refreshes on its own between two commands.
Variables withoutClock(Variables variables) {
  for (const char* name : {"DATE", "TIME"}) variables.erase(name);
  return variables;
}

const Variables kAwkward = {
    {"COMMA", "a,b,,c"},
    {"QUOTE", "say \"hi\" \"\""},
    {"BLANKS", "  two  blanks "},
    {"LINES", "one\r\ntwo"},
    {"EMPTY", ""},
};

TEST(PluginCommands, EveryVariableTravelsBothWaysAndAnEchoKeepsTheStore) {
  PluginSetup setup("round-trip");
  std::vector<Command> script;
  for (const auto& [name, value] : kAwkward)
    script.push_back(setVariable(name, name == "LINES" ? "one$NEWLINE$two" : value));
  for (Command c : {setup.dump("before"), PluginSetup::sample("echo"), setup.dump("after"),
                    PluginSetup::sample("add BACK=$COMMA$ $QUOTE$$NEWLINE$ $BLANKS$"), setup.dump("added"),
                    exitWith("7")})
    script.push_back(c);
  setup.write(script);
  // A value given on the command line keeps its marker text unexpanded.
  RunResult result = setup.run("/s \"LITERAL=x,$NEWLINE$ y\"");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 7u);
  EXPECT_TRUE(result.boxes.empty());

  const Variables before = setup.dumped("before");
  for (const auto& [name, value] : kAwkward) EXPECT_EQ(before.count(name) ? before.at(name) : "<missing>", value) << name;
  EXPECT_EQ(before.count("LITERAL") ? before.at("LITERAL") : "<missing>", "x,$NEWLINE$ y");
  // The engine's own variables travel too.
  for (const char* name : {"TITLE", "NEWLINE", "ABORTONERROR", "SUPPORTDIR", "KELD_IsCancelled", "PROGRESS"})
    EXPECT_EQ(before.count(name), 1u) << name;
  EXPECT_EQ(before.count("NEWLINE") ? before.at("NEWLINE") : "", "\r\n");
  EXPECT_GT(before.size(), 30u);

  EXPECT_EQ(withoutClock(setup.dumped("after")), withoutClock(before)) << "an echo changes nothing";

  Variables expected = withoutClock(before);
  expected["BACK"] = "a,b,,c say \"hi\" \"\"\r\n   two  blanks ";
  EXPECT_EQ(withoutClock(setup.dumped("added")), expected) << "one pair more";
}

TEST(PluginCommands, OnePairReturnedReplacesTheWholeStore) {
  PluginSetup setup("only");
  setup.write({setVariable("GONE", "1"), PluginSetup::sample("only KEEP=42"), setup.dump("only"), exitWith("$KEEP$")});
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 42u);
  const Variables after = setup.dumped("only");
  EXPECT_EQ(after.count("KEEP") ? after.at("KEEP") : "", "42");
  for (const char* name : {"GONE", "TITLE", "ABORTONERROR", "NEWLINE"}) EXPECT_EQ(after.count(name), 0u) << name;
}

TEST(PluginCommands, AnEmptyResultFailsTheCommandAsAbortOnErrorSays) {
  struct Case {
    const char* abortOnError;
    DWORD exitCode;
    bool runtimeError;
  };
  for (const Case& c : {Case{"TRUE", 11, true}, Case{"FALSE", 31, false}}) {
    PluginSetup setup(std::string("empty-") + c.abortOnError);
    setup.write({setVariable("ABORTONERROR", c.abortOnError), setVariable("ABORTEDONERROR", "FALSE"),
                 setVariable("KEPT", "yes"), PluginSetup::sample("empty"), ifCommand("KEPT", "0", "yes"),
                 ifCommand("ABORTEDONERROR", "0", "TRUE"), ifCommand("LASTERROR", "0", "General setup failure"),
                 exitWith("31"), command("End"), command("End"), command("End"), exitWith("30")});
    RunResult result = setup.run("");  // with windows: the runtime error has its box
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.abortOnError;
    ASSERT_EQ(result.boxes.size(), c.runtimeError ? 1u : 0u) << c.abortOnError;
    if (c.runtimeError) {
      EXPECT_NE(result.boxes[0].text.find("Runtime error in setup script:"), std::string::npos);
      EXPECT_NE(result.boxes[0].text.find("General setup failure"), std::string::npos) << result.boxes[0].text;
    }
  }
}

TEST(PluginCommands, LibrariesThatCannotBeCalledLeaveTheVariablesAndMissingOnesAreSkipped) {
  PluginSetup setup("no-entry");
  // A library without "RunTimeExecute"; "fail" makes the sample return -1; a
  // library missing from the support folder (the command has no media
  // folder) is skipped with its box.
  setup.copyIn(kWithoutEntry, "data\\plug\\noentry.dll");
  Package package({setVariable("A", "1"), {kName, {"only A=2", "noentry.dll"}}, PluginSetup::sample("fail"),
                   {kName, {"only A=3", "C:\\Authoring\\missing.dll"}}, ifCommand("A", "0", "1"), exitWith("9"),
                   command("End"), exitWith("1")});
  package.pluginCommands = {kName};
  package.mediaFolders = {"", kMedia, kMedia, ""};
  setup.writeExecutable(package.text());
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 9u);
  // Reported even in a silent run, and the script goes on.
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_NE(result.boxes[0].text.find("Unable to load plug-in library."), std::string::npos) << result.boxes[0].text;
  EXPECT_NE(result.boxes[0].text.find("Action skipped"), std::string::npos) << result.boxes[0].text;
}

// A library missing from its media folder means the setup sources are
// missing: a silent run cannot ask for them, so with ABORTONERROR true the
// script ends with the runtime error, and with false the library is skipped.
TEST(PluginCommands, ALibraryMissingFromItsMediaFolderNeedsTheSources) {
  for (const char* abortOnError : {"TRUE", "FALSE"}) {
    PluginSetup setup(std::string("sources-") + abortOnError);
    setup.write({setVariable("ABORTONERROR", abortOnError), {kName, {"echo", "gone.dll"}}, exitWith("4")});
    RunResult result = setup.run(std::string("/s /l=") + setup.log());
    ASSERT_FALSE(result.timedOut);
    const bool ends = std::string(abortOnError) == "TRUE";
    EXPECT_EQ(result.exitCode, ends ? 11u : 4u) << abortOnError;
    EXPECT_EQ(result.boxes.size(), ends ? 0u : 1u) << "the runtime error has no box when silent; the skip has one";
  }
}

// The product code of the packages script_package.h writes: the source
// marker is a file of that name.
const std::string kProductCode = "{11111111-2222-3333-4444-555555555555}";

// Selects folder in the engine's folder browser, as a click in its tree
// would: the path is put into the engine's memory for the browser's own
// selection message.
void selectInBrowser(HWND browser, DWORD processId, const std::string& folder) {
  // The browser fills its tree after it shows; a selection before that is lost.
  HWND tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
  for (int i = 0; i < 60 && (tree == nullptr || SendMessageA(tree, TVM_GETCOUNT, 0, 0) == 0); ++i) {
    Sleep(50);
    if (tree == nullptr) tree = FindWindowExA(browser, nullptr, "SysTreeView32", nullptr);
  }
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
  ASSERT_NE(process, nullptr);
  void* remote = VirtualAllocEx(process, nullptr, folder.size() + 1, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(remote, nullptr);
  WriteProcessMemory(process, remote, folder.c_str(), folder.size() + 1, nullptr);
  // Until the browser has settled it may fill its tree again: select a few
  // times, the last well after it showed.
  for (int i = 0; i < 5; ++i) {
    SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
    Sleep(100);
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
}

// Interactive: a library missing from its media folder makes the engine ask
// for the setup sources. The folder the user picks holds the source marker;
// it becomes the media root, so a later plug-in command finds its library
// there without asking again.
TEST(PluginCommands, TheUserLocatesTheSourcesWhenTheLibraryIsMissing) {
  PluginSetup setup("locate");
  DeleteFileA((setup.folder() + "data\\plug\\sample_plugin.dll").c_str());
  const std::string sources = setup.folder() + "cd\\";
  CreateDirectoryA(sources.c_str(), nullptr);
  CreateDirectoryA((sources + "plug").c_str(), nullptr);
  writeText(sources + kProductCode, "");
  setup.copyIn(kSamplePlugin, "cd\\plug\\sample_plugin.dll");
  setup.write({setVariable("FOUND", ""), PluginSetup::sample("add FOUND=1"), PluginSetup::sample("add FOUND=$FOUND$2"),
               exitWith("$FOUND$")});
  int browsers = 0;
  RunResult result = setup.run(RunOptions{}, [&](HWND box, DWORD processId) {
    if (windowText(box) != "Browse for Folder") return;
    ++browsers;
    selectInBrowser(box, processId, sources);
  });
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(browsers, 1);
  EXPECT_EQ(result.exitCode, 12u) << "both commands ran the library from the sources";
}

// A library that breaks with an exception it does not handle: in its first
// call the variables stay as they were; in its second there is no result, a
// failure the script sees. Either way the library is unloaded and the run
// goes on.
TEST(PluginCommands, ALibraryThatRaisesIsCountedAsFailedAndUnloaded) {
  PluginSetup setup("raise");
  auto check = [](Command condition, const std::string& digit) {
    return std::vector<Command>{std::move(condition), setVariable("CODE", "$CODE$" + digit), command("End")};
  };
  std::vector<Command> script{setVariable("ABORTONERROR", "FALSE"), setVariable("ABORTEDONERROR", "FALSE"),
                              setVariable("LASTERROR", ""), setVariable("SAMPLE_FRESH", ""),
                              setVariable("CODE", "1"), PluginSetup::sample("raise first")};
  for (auto part : {check(ifCommand("ABORTEDONERROR", "0", "FALSE"), "2"), check(ifCommand("CODE", "0", "12"), "3")})
    script.insert(script.end(), part.begin(), part.end());
  script.push_back(PluginSetup::sample("raise second"));
  for (auto part : {check(ifCommand("LASTERROR", "0", "General setup failure"), "4")})
    script.insert(script.end(), part.begin(), part.end());
  script.push_back(PluginSetup::sample("context"));
  for (auto part : {check(ifCommand("SAMPLE_FRESH", "0", "TRUE"), "5")}) script.insert(script.end(), part.begin(), part.end());
  script.push_back(exitWith("$CODE$"));
  setup.write(script);
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 12345u);
  EXPECT_TRUE(result.boxes.empty());
}

// The name list and the script may spell a name differently; a library
// without a media folder comes from the support folder (the setup archive),
// whatever folder the author's path names. The context value lives on from
// one call to the next, the library does not.
TEST(PluginCommands, NamesInAnyCaseLibraryFromTheArchiveContextKeptLibraryUnloaded) {
  PluginSetup setup("archive", kPluginArchive);
  Package package({setVariable("SAMPLE_FRESH", ""), {"sAMPLE pLUGIN", {"context", "C:\\Authoring\\Plugins\\sample_plugin.dll"}},
                   {"SAMPLE PLUGIN", {"context", "C:\\Authoring\\Plugins\\sample_plugin.dll"}},
                   ifCommand("SAMPLE_FRESH", "0", "TRUE"), exitWith("$SAMPLE_CONTEXT$"), command("End"),
                   exitWith("1")});
  package.pluginCommands = {kName};
  setup.writeExecutable(package.text());
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2u);
  EXPECT_TRUE(result.boxes.empty());
}

struct ButtonSearch {
  DWORD processId;
  HWND found = nullptr;
};

BOOL CALLBACK findCancelChild(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<ButtonSearch*>(data);
  std::string text = windowText(child);
  std::erase(text, '&');
  if (text == "Cancel" && IsWindowVisible(child) && IsWindowEnabled(child)) search->found = child;
  return search->found == nullptr;
}

BOOL CALLBACK findCancelInWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ButtonSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) EnumChildWindows(window, findCancelChild, data);
  return search->found == nullptr;
}

// The page's "Cancel" button of a process, or null.
HWND cancelButton(DWORD processId) {
  ButtonSearch search{processId};
  EnumWindows(findCancelInWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A person who, once the plug-in runs behind the page, clicks the page's
// Cancel button and answers Yes to the question; other boxes get OK.
RunResult runCancelling(const PluginSetup& setup, DWORD& cancelledAt) {
  RunOptions options;
  options.whileRunning = [&cancelledAt, started = GetTickCount()](DWORD processId) {
    if (cancelledAt != 0 || GetTickCount() - started < 1500) return;
    if (HWND button = cancelButton(processId)) {
      PostMessageA(button, BM_CLICK, 0, 0);
      cancelledAt = GetTickCount();
    }
  };
  return setup.run(std::move(options), [](HWND box, DWORD) {
    if (windowText(GetDlgItem(box, 0xFFFF)) == "Are you sure you want to cancel?")
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  });
}

const Command kWelcomePage = command("Display Dialog", {"Welcome", "", "FALSE", "", "", ""});

// A cancel while plug-ins run behind a page. The sample that honours the
// request stops early; "Setup cancelled" is shown once; the next plug-in,
// which ignores the request, is ended by the watchdog five seconds later.
TEST(PluginCommands, ACancelStopsTheLibraryOrTheWatchdogEndsIt) {
  PluginSetup setup("cancel");
  setup.write({setVariable("ABORTONERROR", "FALSE"), setVariable("ABORTEDONERROR", "FALSE"),
               setVariable("SAMPLE_STOPPED", ""), setVariable("SAMPLE_STEPS", ""), kWelcomePage,
               PluginSetup::sample("progress 100"), setVariable("STEPS", "$SAMPLE_STEPS$"),
               PluginSetup::sample("stubborn 30000"), ifCommand("SAMPLE_STOPPED", "0", "TRUE"),
               ifCommand("ABORTEDONERROR", "0", "TRUE"), exitWith("5$STEPS$"), command("End"), command("End"),
               exitWith("1")});
  DWORD cancelledAt = 0;
  RunResult result = runCancelling(setup, cancelledAt);
  const DWORD afterCancel = GetTickCount() - cancelledAt;
  ASSERT_FALSE(result.timedOut);
  ASSERT_NE(cancelledAt, 0u) << "no Cancel button on screen";
  ASSERT_GE(result.exitCode, 50u) << "stopped, and the cancel passed over";
  EXPECT_LT(result.exitCode, 580u) << "the sample stopped early: " << result.exitCode;
  std::vector<std::string> texts;
  for (const MessageBoxSeen& box : result.boxes) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Are you sure you want to cancel?", "Setup cancelled"}));
  EXPECT_GE(afterCancel, 4500u);
  EXPECT_LT(afterCancel, 20000u) << "the watchdog ended the stubborn sample, not its 30 s";
}

TEST(PluginCommands, ACancelWithAbortOnErrorEndsTheScript) {
  PluginSetup setup("cancel-end");
  setup.write({kWelcomePage, PluginSetup::sample("progress 100"), exitWith("3")});
  DWORD cancelledAt = 0;
  RunResult result = runCancelling(setup, cancelledAt);
  const DWORD afterCancel = GetTickCount() - cancelledAt;
  ASSERT_FALSE(result.timedOut);
  ASSERT_NE(cancelledAt, 0u) << "no Cancel button on screen";
  EXPECT_EQ(result.exitCode, 0u) << "ended before the exit code command, without a runtime error";
  ASSERT_EQ(result.boxes.size(), 2u);
  EXPECT_EQ(result.boxes[1].text, "Setup cancelled");
  EXPECT_LT(afterCancel, 8000u) << "the sample stopped when asked, not after its 10 s";
}

}  // namespace
}  // namespace kox::e2e
