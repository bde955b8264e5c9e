// The language window of the run set-up, run for real under Wine with the
// user locale French (Canada), which the language name table does not hold:
// the engine must name it "French" through the locale's English name.
#include <gtest/gtest.h>

#include "tests/e2e/script_package.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kLanguages = KOX_FIXTURE_LANGUAGES;  // French and German translations
const std::string kWork = KOX_WORK_FOLDER;

// The exit code says which language the run chose.
Package languageReport(const std::string& selectionSwitch) {
  Package package({ifCommand("LANGUAGE", "0", "French"), exitWith("33"), command("End"),
                   ifCommand("LANGUAGE", "0", "German"), exitWith("44"), command("End"), exitWith("55")});
  package.productTitle = "Language Demo";
  package.languageSelection = selectionSwitch;
  package.defaultLanguage = "German";
  return package;
}

class LanguageSetup : public SetupFolder {
 public:
  explicit LanguageSetup(const std::string& name) : SetupFolder(kWork + "lang-" + name, kStub, kLibrary) {
    copyIn(kLanguages, "setup.res");
    writeFile("setup.msi", "not read by these scripts");
  }
};

// What the language window showed, and an OK click on it.
struct LanguageWindowSeen {
  bool shown = false;
  std::vector<std::string> entries;
  std::string selected;
};

void acceptLanguageWindow(DWORD processId, LanguageWindowSeen& seen) {
  for (HWND window : processWindows(processId, "TSetLanguage")) {
    if (seen.shown || !IsWindowVisible(window)) continue;
    HWND list = FindWindowExA(window, nullptr, "ListBox", nullptr);
    HWND ok = FindWindowExA(window, nullptr, "Button", nullptr);
    if (!list || !ok) continue;
    seen.shown = true;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // Asked for in UTF-16: Wine hands list texts across processes reliably only so.
      wchar_t text[256] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      char ansi[512] = {};
      WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof(ansi), nullptr, nullptr);
      seen.entries.push_back(ansi);
    }
    const LRESULT current = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (current >= 0 && current < count) seen.selected = seen.entries[static_cast<size_t>(current)];
    // A click on OK, as a person's mouse gives it.
    RECT r{};
    GetClientRect(ok, &r);
    const LPARAM centre = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageA(ok, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    PostMessageA(ok, WM_LBUTTONUP, 0, centre);
  }
}

RunResult runAcceptingTheLanguageWindow(const LanguageSetup& setup, LanguageWindowSeen& seen) {
  RunOptions options;
  options.whileRunning = [&](DWORD processId) { acceptLanguageWindow(processId, seen); };
  options.timeoutMs = 30000;
  return setup.run(std::move(options));
}

TEST(LanguageWindow, TheTestRunsUnderTheFrenchCanadianLocale) {
  // The test's premise: this locale is not in the language table.
  EXPECT_EQ(GetUserDefaultLangID(), 0x0C0C);
}

// "TRUE" offers the window; the user's French (Canada) preselects "French"
// (not the default language German), and OK makes it the run's language.
TEST(LanguageWindow, OfferedForTrueWithTheUsersLanguagePreselected) {
  LanguageSetup setup("offered");
  setup.writeExecutable(languageReport("TRUE").text());
  LanguageWindowSeen seen;
  RunResult result = runAcceptingTheLanguageWindow(setup, seen);
  ASSERT_FALSE(result.timedOut);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.entries, (std::vector<std::string>{"French", "German"}));
  EXPECT_EQ(seen.selected, "French");
  EXPECT_EQ(result.exitCode, 33u);
}

// Anything but "TRUE" exactly, "true" included, shows no window: the run
// takes the default language.
TEST(LanguageWindow, NotOfferedForLowerCaseTrue) {
  for (const char* selectionSwitch : {"true", "FALSE"}) {
    SCOPED_TRACE(selectionSwitch);
    LanguageSetup setup(std::string("not-offered-") + selectionSwitch);
    setup.writeExecutable(languageReport(selectionSwitch).text());
    LanguageWindowSeen seen;
    RunResult result = runAcceptingTheLanguageWindow(setup, seen);
    ASSERT_FALSE(result.timedOut);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(result.exitCode, 44u);
  }
}

}  // namespace
}  // namespace kox::e2e
