/*
 * Checks all four combinations of an empty or given title with the logo flag on or off, including
 * that the logo flag with no title gives an empty string.
 */
#include <gtest/gtest.h>

#include "engine/session/window_title.h"

namespace kox {
namespace {

TEST(WindowTitle, Rule) {
  EXPECT_EQ(windowTitle("My App", false), "My App - Velmora Wizard");
  EXPECT_EQ(windowTitle("", false), "Velmora Wizard");
  EXPECT_EQ(windowTitle("My App", true), "My App");
  EXPECT_EQ(windowTitle("", true), "");
  EXPECT_EQ(windowTitleSuffix(), " - Velmora Wizard");
}

}  // namespace
}  // namespace kox
