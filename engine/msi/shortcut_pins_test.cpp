/*
 * Table-driven tests of parsePinEntry and pinTargets. Each failed expectation prints the case's
 * entry, or its flags and version.
 */
#include "engine/msi/shortcut_pins.h"

#include <gtest/gtest.h>

namespace kox::msi {
namespace {

TEST(ShortcutPins, EntriesSplitIntoLinkFlagsAndTarget) {
  struct Case {
    const char* entry;
    const char* link;
    const char* flags;
    const char* target;
  };
  // In the second case the inner "|" stays in the flags, since the link ends at the first bar and
  // the target starts after the last. "A.lnk|X" has one bar, so its X is dropped.
  const Case cases[] = {
      {"C:\\Menu\\A.lnk|X7|C:\\App\\a.exe", "C:\\Menu\\A.lnk", "X7", "C:\\App\\a.exe"},
      {"C:\\Menu\\A.lnk|7|more|C:\\App\\a.exe", "C:\\Menu\\A.lnk", "7|more", "C:\\App\\a.exe"},
      {"C:\\Menu\\A.lnk||C:\\App\\a.exe", "C:\\Menu\\A.lnk", "", "C:\\App\\a.exe"},
      {"C:\\Menu\\A.lnk|X", "C:\\Menu\\A.lnk", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    const PinEntry pin = parsePinEntry(c.entry);
    EXPECT_EQ(pin.link, c.link) << c.entry;
    EXPECT_EQ(pin.flags, c.flags) << c.entry;
    EXPECT_EQ(pin.target, c.target) << c.entry;
  }
}

TEST(ShortcutPins, EachPinNeedsItsFlagAndAWindowsThatHasIt) {
  struct Case {
    const char* flags;
    unsigned major, minor;
    bool startMenu, taskbar;
  };
  // Flags match by letter case, so "x" asks for nothing. "X7" gets only the Start menu on 6.0 and
  // neither pin on 5.0.
  const Case cases[] = {
      {"X7", 6, 1, true, true},  {"X7", 6, 0, true, false}, {"X7", 5, 1, true, false},
      {"X7", 5, 0, false, false}, {"7", 10, 0, false, true}, {"X", 6, 2, true, false},
      {"x", 6, 1, false, false},  {"", 6, 1, false, false},
  };
  for (const Case& c : cases) {
    // pinTargets reads only the flags, so the link and target are fixed names.
    const PinTargets targets = pinTargets(PinEntry{"a.lnk", c.flags, "a.exe"}, c.major, c.minor);
    EXPECT_EQ(targets.startMenu, c.startMenu) << c.flags << " " << c.major << "." << c.minor;
    EXPECT_EQ(targets.taskbar, c.taskbar) << c.flags << " " << c.major << "." << c.minor;
  }
}

}  // namespace
}  // namespace kox::msi
