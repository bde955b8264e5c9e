// The conventions the families share: numeric parameters, the platform mode,
// the persistent variable list and result variables. (Path values are the
// command interface's, see engine/script/command.)
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/values/integer_text.h"
#include "engine/script/values/persistent_variables.h"
#include "engine/script/values/platform_mode.h"
#include "engine/script/values/result_variable.h"
#include "engine/script/values/value_commands.h"

namespace kox {
namespace {

// ParseInt64 accepts decimal digits with leading blanks and one sign, within the int64_t range.
// Trailing blanks, other bases, exponents and values one past either limit give no value.
TEST(IntegerText, DecimalNumbersOnly) {
  EXPECT_EQ(ParseInt64("42"), 42);
  EXPECT_EQ(ParseInt64("  -17"), -17);
  EXPECT_EQ(ParseInt64("+5"), 5);
  EXPECT_EQ(ParseInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", " ", "-", "4 2", "42 ", "0x10", "$10", "1e3", "9223372036854775808",
                          "-9223372036854775809", "99999999999999999999"})
    EXPECT_FALSE(ParseInt64(bad).has_value()) << bad;
  // The Require forms throw EngineError instead of returning an empty result. RequireInt32 also
  // enforces the 32-bit range: 2147483648 is one past INT32_MAX.
  EXPECT_THROW(RequireInt64("ten"), EngineError);
  EXPECT_THROW(RequireInt32("2147483648"), EngineError);
  EXPECT_EQ(RequireInt32("-2147483648"), INT32_MIN);
}

// The platform mode is process-wide, so the test resets it to leave the Win32 default for later
// tests.
TEST(PlatformMode, StartsAsWin32AndResets) {
  EXPECT_EQ(PlatformMode(), "Win32");
  EXPECT_FALSE(PlatformModeIs64Bit());
  SetPlatformMode(kPlatformX64);
  EXPECT_EQ(PlatformMode(), "x64");
  EXPECT_TRUE(PlatformModeIs64Bit());
  ResetPlatformMode();
  EXPECT_EQ(PlatformMode(), "Win32");
}

TEST(PersistentVariables, ListedOnceFromManyThreads) {
  // The list is shared with every other test in the process, so it is cleared before and after.
  ClearPersistentVariables();
  std::vector<std::thread> threads;
  // Four threads each add the names A and B 200 times; the list must still hold each name exactly
  // once.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) AddPersistentVariable(i % 2 ? "A" : "B");
    });
  for (auto& thread : threads) thread.join();
  std::vector<std::string> names = PersistentVariables();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(IsPersistentVariable("A"));
  // Membership is case-sensitive: "a" is not "A".
  EXPECT_FALSE(IsPersistentVariable("a"));
  ClearPersistentVariables();
  EXPECT_TRUE(PersistentVariables().empty());
}

TEST(ResultVariable, CreatedUpperCasedThenWrittenWithTheGivenContext) {
  testing::TestCommandContext context("Is MSI Setup Installed");
  // The result name "installed" is stored upper-cased, and the write carries the context given
  // here rather than the command name.
  WriteResultWithContext(context, "installed", "TRUE", "MsiQueryProductState");
  EXPECT_EQ(context.storedName("INSTALLED"), "INSTALLED");
  EXPECT_EQ(context.get("INSTALLED"), "TRUE");
  EXPECT_EQ(context.writes().back().context, "MsiQueryProductState");
  // An empty result name is skipped, so the count stays at the single INSTALLED variable.
  WriteResultWithContext(context, "", "x", "MsiQueryProductState");
  EXPECT_EQ(context.variables().Count(), 1u);
}

TEST(ValueCommands, TableNamesAreUniqueAndHaveHandlers) {
  std::set<std::string> names;
  // Each value command needs a handler and a name not used by another entry.
  for (const CommandEntry& entry : valueCommands()) {
    EXPECT_NE(entry.handler, nullptr) << entry.name;
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
  }
  for (const char* name : {"Set Variable", "Localization Variable", "Evaluate Expression", "Parse String",
                           "Replace String", "Convert Case", "Extract Path", "Mathematics"})
    EXPECT_EQ(names.count(name), 1u) << name;
  // Get Environment must not be part of this table.
  EXPECT_EQ(names.count("Get Environment"), 0u);
}

}  // namespace
}  // namespace kox
