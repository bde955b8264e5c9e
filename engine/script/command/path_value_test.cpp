/*
 * Checks the path value rule on doubled, tripled and quadrupled backslashes, on network prefixes,
 * and on empty text or text without backslashes.
 */
#include "engine/script/command/path_value.h"

#include <gtest/gtest.h>

namespace kox {
namespace {

TEST(PathValue, CollapsesDoubledBackslashesAndKeepsANetworkPrefix) {
  struct Case {
    const char* text;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\\\Program Files\\\\App", "C:\\Program Files\\App"},
      {"C:\\Program Files\\App\\", "C:\\Program Files\\App\\"},
      {"C:\\App\\\\\\x", "C:\\App\\\\x"},      // three: one pair collapses, one stays
      {"C:\\App\\\\\\\\x", "C:\\App\\\\x"},    // four: two pairs
      {"\\\\server\\share\\\\dir", "\\\\server\\share\\dir"},
      {"\\\\\\x", "\\\\x"},
      {"\\\\\\\\server", "\\\\server"},
      {"\\\\", "\\\\"},
      {"\\", "\\"},
      {"", ""},
      {"no backslash", "no backslash"},
  };
  // Both entry points must give the same text, because selecting the file API code page does not
  // touch the string.
  for (const Case& c : cases) {
    EXPECT_EQ(PathValue(c.text), c.path) << c.text;
    EXPECT_EQ(PathValueOf(c.text), c.path) << c.text;
  }
  // Without the prefix rule, a network path loses one of its two leading backslashes.
  EXPECT_EQ(CollapseDoubledBackslashes("\\\\server"), "\\server");
}

}  // namespace
}  // namespace kox
