// The engine's start-up and shutdown, run for real under Wine: exit codes,
// messages, trace lines, the support folder and the start-up windows.
#include <gtest/gtest.h>

#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

// Paths come from build-time definitions.
const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kArchive = KOX_FIXTURE_ARCHIVE;  // readme.txt and sub\nested.dat, LZMA2
const std::string kBitmap = KOX_FIXTURE_BITMAP;    // 200 x 100 pixels
const std::string kWork = KOX_WORK_FOLDER;

// A package with the given script; every other section holds a plain value.
struct Package {
  // Parallel lists: names and ids have one entry per command, while parameters is flat and holds
  // each id followed by that command's parameters; an empty flags list writes one empty line per
  // command.
  std::vector<std::string> names, ids, parameters, flags;
  std::string title = "Demo Product";

  // The same section order as the script package's text(), but with fixed values; source-map
  // numbers start at 0 here.
  std::string text() const {
    std::string out;
    auto line = [&](const std::string& l) { out += l + "\r\n"; };
    auto list = [&](const std::vector<std::string>& lines) {
      for (const auto& l : lines) line(l);
      line("$");
    };
    std::vector<std::string> perCommandEmpty(names.size());
    std::vector<std::string> sourceMap;
    for (size_t i = 0; i < names.size(); ++i) sourceMap.push_back("C:\\Project\\setup.kox*" + std::to_string(i));
    list(names);
    list(ids);
    list(parameters);
    list(flags.empty() ? perCommandEmpty : flags);
    line("{11111111-2222-3333-4444-555555555555}");
    line(title);
    list({});
    for (const char* info : {"Demo Company", "", "", "", "", "1.0.0"}) line(info);
    list({});
    // The media section holds one empty line per command.
    list(perCommandEmpty);
    line("0");
    list({"KELD-PREDEF-COMPONENT", "0"});
    line("{66666666-7777-8888-9999-000000000000}");
    list({});
    line("FALSE");
    line("English");
    list({});
    list({});
    line("1252");
    list(sourceMap);
    return out;
  }
};

// A setup folder with the start-up's own extras: archive, database, bitmap.
class StartupSetup : public SetupFolder {
 public:
  // A folder starts with only the engine and library, so each test chooses which of package,
  // archive, database and bitmap exist.
  explicit StartupSetup(const std::string& name) : SetupFolder(kWork + name, kStub, kLibrary) {}
  void addArchive() { copyIn(kArchive, "setup.res"); }
  // Calling it again with another extension adds a second file, e.g. ".msi" and ".msp" side by
  // side.
  void addDatabase(const char* extension = ".msi") { writeFile(std::string("setup") + extension, "not read at start-up"); }
  void addBitmap() { copyIn(kBitmap, "setup.bmp"); }
  // A complete setup: package, archive and database.
  void complete(const Package& package = Package()) {
    writeExecutable(package.text());
    addArchive();
    addDatabase();
  }
};

// Trace lines written before the script itself is read; nesting shows as indentation, two spaces
// per level.
const std::vector<std::string> kStartLines = {
    "<Velmora>",           "  <SetupSplash>",      "    <StubSize>",     "    </StubSize>",
    "    <StubData>",      "    </StubData>",      "    <GlobalLists>",  "    </GlobalLists>",
};

// The first vector is taken by value and returned with b appended.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// /s runs silently and /l= names the trace log; every phase must open and close in order, and the
// temporary folder must be empty afterwards.
TEST(Startup, FullSilentRunTracesEveryPhaseAndCleansUp) {
  StartupSetup setup("full");
  setup.complete();
  RunResult result = setup.run("/s /l=" + setup.log());
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_TRUE(result.boxes.empty());
  EXPECT_EQ(readTrace(setup.log()),
            joined(kStartLines, {"    <SupportDir>", "    </SupportDir>", "    <ExtractArchive>", "    </ExtractArchive>",
                                 "    <ExtractResource>", "    </ExtractResource>", "    <ResourcePath>",
                                 "    </ResourcePath>", "    <Dialogs>", "    </Dialogs>", "  </SetupSplash>",
                                 "  <RunScript>", "    <Variables>", "    </Variables>", "    <CompileScript>",
                                 "    </CompileScript>", "    <BootStrap>", "    </BootStrap>", "    <keld>",
                                 "    </keld>", "    <ExitScript>", "    </ExitScript>", "  </RunScript>", "  <Free>", "  </Free>", "  <CachedSupportDir>",
                                 "  </CachedSupportDir>", "</Velmora>"}));
  // Support folder and package copy are gone; nothing else was left in the temporary folder.
  EXPECT_EQ(listFolder(setup.temp()), std::vector<std::string>{});
}

#ifdef KOX_METHOD_ARCHIVES
// Whatever method or filter the author's 7-Zip chose for the setup archive,
// the start-up extracts it (a failure would end the run with 15).
TEST(Startup, ExtractsSetupArchivesOfEveryMethod) {
  // Each archive is KOX_METHOD_ARCHIVES plus the method name plus ".7z", and each gets its own
  // folder.
  for (const char* method : {"bzip2", "ppmd", "deflate64", "arm64_delta", "bcj2", "copy_nonsolid"}) {
    SCOPED_TRACE(method);
    StartupSetup setup(std::string("method-") + method);
    setup.writeExecutable(Package().text());
    setup.copyIn(std::string(KOX_METHOD_ARCHIVES) + method + ".7z", "setup.res");
    setup.addDatabase();
    RunResult result = setup.run("/s /l=" + setup.log());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_TRUE(result.boxes.empty());
  }
}
#endif

TEST(Startup, MarksItselfAsAHostApplicationFromWindows7On) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // The version check is skipped below 6.1, e.g. 6.0 is skipped and 10.0 runs.
  ASSERT_TRUE(GetVersionExA(&info));
#pragma GCC diagnostic pop
  if (info.dwMajorVersion < 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion < 1))
    GTEST_SKIP() << "this Windows is older than Windows 7";
  StartupSetup setup("hostapp");
  setup.complete();
  // The key is deleted first (its result ignored, since it may not exist), so a key found
  // afterwards was written by this run.
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "Applications\\setup.exe");
  EXPECT_EQ(setup.run("/s").exitCode, 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Applications\\setup.exe", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "IsHostApp", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  RegCloseKey(key);
}

// One way for start-up to end early; message nullptr means only the runtime-error prefix is
// checked, and ownerClass "" means the box has no owner.
struct EarlyEnding {
  const char* name;
  std::function<void(StartupSetup&)> prepare;
  DWORD exitCode;
  const char* message;     // non-silent message text
  const char* title;
  const char* ownerClass;  // owner of the message box
  std::vector<std::string> trace;
};

// Each case removes or spoils one part of the setup, and each has its exit code and expected
// trace.
std::vector<EarlyEnding> earlyEndings() {
  const std::vector<std::string> afterSupport = joined(kStartLines, {"    <SupportDir>", "    </SupportDir>"});
  // The lines a run writes when it ends while reading the package.
  const std::vector<std::string> cleanUp = {"  <CachedSupportDir>", "  </CachedSupportDir>", "</Velmora>"};
  // The two malformed packages stop inside GlobalLists without closing it and end with 11, with no
  // fixed message text.
  return {
      {"no-package", [](StartupSetup& s) { s.writeExecutable(""); s.addArchive(); s.addDatabase(); }, 13,
       "For internal use only", "Velmora Wizard", "TSetupInit",
       {"<Velmora>", "  <SetupSplash>", "    <StubSize>"}},
      {"no-archive", [](StartupSetup& s) { s.writeExecutable(Package().text()); s.addDatabase(); }, 14,
       "Setup resource not found", "Demo Product - Velmora Wizard", "TSetupInit",
       joined(afterSupport, {"    <ExtractArchive>"})},
      {"bad-archive", [](StartupSetup& s) { s.writeExecutable(Package().text()); writeText(s.folder() + "setup.res", "not an archive"); s.addDatabase(); },
       15, "Setup resource decompression failure", "Demo Product - Velmora Wizard", "TSetupInit",
       joined(afterSupport, {"    <ExtractArchive>"})},
      {"no-database", [](StartupSetup& s) { s.writeExecutable(Package().text()); s.addArchive(); }, 16,
       "Setup database not found", "Demo Product - Velmora Wizard", "TSetupInit",
       joined(afterSupport, {"    <ExtractArchive>", "    </ExtractArchive>", "    <ExtractResource>"})},
      {"truncated-package", [](StartupSetup& s) { s.writeExecutable("Set Variable\r\nIf\r\n"); s.addArchive(); s.addDatabase(); },
       11, nullptr, "Velmora Wizard", "",
       joined({"<Velmora>", "  <SetupSplash>", "    <StubSize>", "    </StubSize>", "    <StubData>", "    </StubData>", "    <GlobalLists>"}, cleanUp)},
      {"binary-package", [](StartupSetup& s) { s.writeExecutable(std::string("$\r\n$\r\n\0\x01\x02", 7)); s.addArchive(); s.addDatabase(); },
       11, nullptr, "Velmora Wizard", "",
       joined({"<Velmora>", "  <SetupSplash>", "    <StubSize>", "    </StubSize>", "    <StubData>", "    </StubData>", "    <GlobalLists>"}, cleanUp)},
  };
}

// The upper-case /S must also be silent: no box, but the trace is still written.
TEST(Startup, EarlyEndingsSilent) {
  for (const auto& ending : earlyEndings()) {
    SCOPED_TRACE(ending.name);
    StartupSetup setup(std::string("silent-") + ending.name);
    ending.prepare(setup);
    RunResult result = setup.run("/S /l=" + setup.log());
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, ending.exitCode);
    EXPECT_TRUE(result.boxes.empty()) << "a silent run showed a message";
    EXPECT_EQ(readTrace(setup.log()), ending.trace);
  }
}

// Without /s every case shows exactly one box; rfind with position 0 only checks that the text
// starts with the runtime-error prefix.
TEST(Startup, EarlyEndingsShowTheirMessage) {
  for (const auto& ending : earlyEndings()) {
    SCOPED_TRACE(ending.name);
    StartupSetup setup(std::string("loud-") + ending.name);
    ending.prepare(setup);
    RunResult result = setup.run("");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, ending.exitCode);
    ASSERT_EQ(result.boxes.size(), 1u);
    if (ending.message)
      EXPECT_EQ(result.boxes[0].text, ending.message);
    else
      EXPECT_EQ(result.boxes[0].text.rfind("Runtime error in install: ", 0), 0u) << result.boxes[0].text;
    EXPECT_EQ(result.boxes[0].title, ending.title);
    EXPECT_EQ(result.boxes[0].ownerClass, ending.ownerClass);
  }
}

// A package with one command-name line and no "$" line; the message must name the broken section,
// and the package copy kox.tmp must still be removed.
TEST(Startup, MalformedPackageMessageSaysWhatIsWrong) {
  StartupSetup setup("malformed-message");
  setup.writeExecutable("Set Variable\r\n");
  RunResult result = setup.run("");
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_NE(result.boxes[0].text.find("command names"), std::string::npos) << result.boxes[0].text;
  EXPECT_EQ(result.exitCode, 11u);
  EXPECT_FALSE(fileExists(setup.temp() + "kox.tmp"));  // the package copy goes however reading ended
}

// With kox1 and kox2 already present, the support folder must be kox3, the next unused number, and
// it stays behind after exit 16, still holding the extracted archive.
TEST(Startup, EarlyEndingLeavesTheSupportFolderWithTheExtractedArchive) {
  StartupSetup setup("numbering");
  setup.writeExecutable(Package().text());
  setup.addArchive();  // no database: the run ends with 16 after extracting
  CreateDirectoryA((setup.temp() + "kox1").c_str(), nullptr);
  CreateDirectoryA((setup.temp() + "kox2").c_str(), nullptr);
  RunResult result = setup.run("/s");
  EXPECT_EQ(result.exitCode, 16u);
  const std::string support = setup.temp() + "kox3\\";
  ASSERT_TRUE(folderExists(support));
  EXPECT_EQ(readBytes(support + "readme.txt"), readBytes(std::string(KOX_FIXTURE_FOLDER) + "readme.txt"));
  EXPECT_TRUE(fileExists(support + "sub\\nested.dat"));
  EXPECT_FALSE(fileExists(setup.temp() + "kox.tmp"));
}

TEST(Startup, DatabaseAndPatchAreCopiedIntoTheSupportFolder) {
  // A read-only database and patch beside the setup are copied into the
  // support folder with normal attributes, so later steps can write them.
  // The script's one dialog has no definition: its preload fails after the
  // copies, and while that error is on screen the support folder still holds
  // them.
  StartupSetup setup("database-copies");
  // One "Display Dialog" whose page name "missing-page" makes the preload fail.
  Package package;
  const std::string id = "{00000000-0000-0000-0000-000000000001}";
  package.names = {"Display Dialog"};
  package.ids = {id};
  package.parameters = {id, "missing-page", "RESULT", "TRUE", "", "", ""};
  setup.writeExecutable(package.text());
  setup.addArchive();
  setup.addDatabase(".msi");
  setup.addDatabase(".msp");
  for (const char* name : {"setup.msi", "setup.msp"})
    ASSERT_TRUE(SetFileAttributesA((setup.folder() + name).c_str(), FILE_ATTRIBUTE_READONLY));
  // The temporary folder is fresh, so the first support folder is kox1.
  const std::string support = setup.temp() + "kox1\\";
  bool checked = false;
  // Runs while the error box is open and before OK is posted; an ASSERT here only leaves the
  // lambda, so checked stays false and the check below fails.
  RunResult result = setup.run("", [&](HWND, DWORD) {
    for (const char* name : {"setup.msi", "setup.msp"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fileExists(support + name));
      EXPECT_EQ(readBytes(support + name), readBytes(setup.folder() + name));
      EXPECT_EQ(GetFileAttributesA((support + name).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }
    checked = true;
  });
  // The originals are reset to normal attributes after the run.
  for (const char* name : {"setup.msi", "setup.msp"})
    SetFileAttributesA((setup.folder() + name).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(result.exitCode, 11u);
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_NE(result.boxes[0].text.find("missing-page"), std::string::npos) << result.boxes[0].text;
  EXPECT_TRUE(checked);
  // Once the run has ended, the support folder is gone.
  EXPECT_FALSE(folderExists(support));
}

TEST(Startup, APatchAloneIsEnough) {
  StartupSetup setup("patch-only");
  setup.writeExecutable(Package().text());
  setup.addArchive();
  setup.addDatabase(".msp");
  RunResult result = setup.run("/s");
  EXPECT_EQ(result.exitCode, 0u);
}

// The log named with "/L=" in mixed case is written as "trace.log", and the "-l=" form is accepted
// too; the same line count after a second run shows the log was replaced, not appended to.
TEST(Startup, LogPathIsLowerCasedAndEachRunReplacesTheLog) {
  StartupSetup setup("log");
  setup.complete();
  const std::string mixed = setup.folder() + "Trace.LOG";
  RunResult first = setup.run("/s /L=" + mixed);
  EXPECT_EQ(first.exitCode, 0u);
  EXPECT_TRUE(fileExists(setup.folder() + "trace.log"));
  const size_t lines = readTrace(setup.folder() + "trace.log").size();
  setup.run("/s -l=" + setup.folder() + "trace.log");
  EXPECT_EQ(readTrace(setup.folder() + "trace.log").size(), lines);
}

TEST(Startup, NoLogSwitchWritesNoLog) {
  StartupSetup setup("nolog");
  setup.complete();
  EXPECT_EQ(setup.run("/s").exitCode, 0u);
  // Sorted listing: exactly the four files the setup was built with, with no trace.log.
  EXPECT_EQ(listFolder(setup.folder()), (std::vector<std::string>{"kox.lib", "setup.exe", "setup.msi", "setup.res"}));
}

TEST(Startup, LanguageTextBehindTheArchiveLibrary) {
  StartupSetup setup("language");
  setup.writeExecutable(Package().text());  // no archive: message 2
  setup.addDatabase();
  std::string block;
  for (int n = 1; n <= 115; ++n) block += (n == 2 ? std::string("Ressource introuvable") : "line " + std::to_string(n)) + "\r\n";
  std::vector<uint8_t> library = readBytes(setup.folder() + "kox.lib");
  library.insert(library.end(), block.begin(), block.end());
  writeBytes(setup.folder() + "kox.lib", library);
  RunResult result = setup.run("");
  EXPECT_EQ(result.exitCode, 14u);
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_EQ(result.boxes[0].text, "Ressource introuvable");
  EXPECT_FALSE(fileExists(setup.temp() + "lang.loc"));
}

RECT bounds(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// The missing-archive box keeps the start-up window open: the callback checks a 369 x 89 client
// area centred within 1 pixel, since integer halving can be off by one.
TEST(Startup, ProgressWindowCentredWithoutSplash) {
  StartupSetup setup("windows-centred");
  setup.writeExecutable(Package().text());
  setup.addDatabase();  // no archive: the message box holds the start-up windows open
  bool checked = false;
  setup.run("", [&](HWND, DWORD pid) {
    std::vector<HWND> init = processWindows(pid, "TSetupInit");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(windowText(init[0]), "Velmora Wizard");
    RECT client{};
    GetClientRect(init[0], &client);
    EXPECT_EQ(client.right, 369);
    EXPECT_EQ(client.bottom, 89);
    RECT r = bounds(init[0]);
    EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    // Without setup.bmp there is no splash at all, not even a hidden one.
    EXPECT_TRUE(processWindows(pid, "TSetupSplash").empty());
    checked = true;
  });
  EXPECT_TRUE(checked);
}

// The splash takes the bitmap's 200 x 100 size and is centred horizontally; the progress window
// starts 150 px right of the splash's left edge and 25 px below it, e.g. a 1024-wide screen gives
// splash left 412 and progress left 562.
TEST(Startup, ProgressWindowBesideTheSplash) {
  StartupSetup setup("windows-splash");
  setup.writeExecutable(Package().text());
  setup.addDatabase();
  setup.addBitmap();
  bool checked = false;
  setup.run("", [&](HWND, DWORD pid) {
    std::vector<HWND> splash = processWindows(pid, "TSetupSplash");
    std::vector<HWND> init = processWindows(pid, "TSetupInit");
    ASSERT_EQ(splash.size(), 1u);
    ASSERT_EQ(init.size(), 1u);
    RECT s = bounds(splash[0]);
    EXPECT_EQ(s.right - s.left, 200);
    EXPECT_EQ(s.bottom - s.top, 100);
    EXPECT_EQ(s.left, (GetSystemMetrics(SM_CXSCREEN) - 200) / 2);
    RECT p = bounds(init[0]);
    EXPECT_EQ(p.left, s.left + 100 + 50);
    EXPECT_EQ(p.top, s.bottom + 25);
    checked = true;
  });
  EXPECT_TRUE(checked);
}

// A start-up window that cannot be created (here a hook refuses it) fails
// before the package is read, and that failure still ends the run with 11 and
// its message, not with a crash.
TEST(Startup, AStartupWindowThatCannotBeCreatedEndsTheRunWith11) {
  HMODULE hookLibrary = LoadLibraryA(KOX_VETO_HOOK_PATH);
  ASSERT_NE(hookLibrary, nullptr);
  auto veto = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(hookLibrary, "VetoWindowCreation")));
  ASSERT_NE(veto, nullptr);
  // Thread id 0 makes the CBT hook global, so window creation in the started engine goes through
  // the hook library too.
  HHOOK hook = SetWindowsHookExA(WH_CBT, veto, hookLibrary, 0);
  ASSERT_NE(hook, nullptr);

  StartupSetup setup("window-refused");
  setup.complete();
  RunOptions options;
  options.arguments = "/l=" + setup.log();
  // The started engine inherits this variable, which names the window class to refuse.
  options.environment = {{"KOX_VETO_WINDOW_CLASS", "TSetupInit"}};
  RunResult result = setup.run(std::move(options));
  // Unhooking before the assertions keeps a failed ASSERT from leaving the hook installed.
  UnhookWindowsHookEx(hook);
  FreeLibrary(hookLibrary);

  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 11u);
  ASSERT_EQ(result.boxes.size(), 1u);
  EXPECT_EQ(result.boxes[0].text, "Runtime error in install: Unable to create the start-up progress window");
  // Only SetupSplash was opened before the failure, and it is never closed; the support-folder
  // clean-up still runs.
  EXPECT_EQ(readTrace(setup.log()), (std::vector<std::string>{"<Velmora>", "  <SetupSplash>", "  <CachedSupportDir>",
                                                              "  </CachedSupportDir>", "</Velmora>"}));
}

TEST(Startup, SilentAndUpdateRunsShowNoStartupWindows) {
  for (const char* argument : {"/update", "-UPDATESETUP"}) {
    // The folder suffix is "1" for "/update" and "2" for "-UPDATESETUP".
    StartupSetup setup(std::string("nowindows") + (argument[1] == 'u' ? "1" : "2"));
    setup.writeExecutable(Package().text());
    setup.addDatabase();
    setup.addBitmap();
    // windows stays -1 if the callback never ran, so 0 proves it ran and found no start-up window.
    int windows = -1;
    RunResult result = setup.run(argument, [&](HWND, DWORD pid) {
      windows = static_cast<int>(processWindows(pid, "TSetupInit").size() + processWindows(pid, "TSetupSplash").size());
    });
    EXPECT_EQ(result.exitCode, 14u);
    ASSERT_EQ(result.boxes.size(), 1u) << "an update run still shows messages";
    // The box has no owner, since no TSetupInit window exists.
    EXPECT_EQ(result.boxes[0].ownerClass, "");
    EXPECT_EQ(windows, 0);
  }
}

}  // namespace
}  // namespace kox::e2e
