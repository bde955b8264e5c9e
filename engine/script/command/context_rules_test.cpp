// The rules of result writes and failures, through the test double that the
// families' tests use (the interpreter's context calls the same functions).
#include "engine/script/command/context_rules.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"

namespace kox {
namespace {

using testing::TestCommandContext;

TEST(WriteCommandResult, CreatesUpperCasedOrKeepsTheSpellingWithTheActionContext) {
  TestCommandContext context("Check Registry");
  context.variables().Put("Target", "old");
  context.writeResult("fresh", "1");
  context.writeResult("TARGET", "2");
  // An empty result name is skipped entirely: no variable, no recorded write.
  context.writeResult("", "3");  // no result variable: nothing written

  EXPECT_EQ(context.storedName("fresh"), "FRESH");
  EXPECT_EQ(context.get("FRESH"), "1");
  EXPECT_EQ(context.storedName("target"), "Target");
  EXPECT_EQ(context.get("Target"), "2");
  // Two variables, not three: "TARGET" matched the existing "Target" instead of creating a new
  // variable.
  EXPECT_EQ(context.variables().Count(), 2u);
  const auto writes = context.writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].name, "FRESH");
  EXPECT_EQ(writes[0].context, "Check Registry Action");
  EXPECT_EQ(writes[1].context, "Check Registry Action");
}

TEST(WriteCommandResult, ASilentRunLeavesCommandLineVariablesAlone) {
  TestCommandContext context("Set Variable");
  context.protection.silent = true;
  context.protection.commandLineVariables = {"TARGETDIR", "D:\\App"};
  context.variables().Put("TARGETDIR", "D:\\App");
  // In a silent run, the result write to a command-line variable is dropped, even though the name
  // is given in lower case.
  context.writeResult("targetdir", "C:\\Other");
  EXPECT_EQ(context.get("TARGETDIR"), "D:\\App");
  // The inject-override context gets past the protection that blocked the write above.
  context.writeVariable("TARGETDIR", "E:\\App", kInjectOverrideContext);
  EXPECT_EQ(context.get("TARGETDIR"), "E:\\App");
  context.writeResult("other", "x");  // created upper-cased, not protected
  EXPECT_EQ(context.storedName("other"), "OTHER");
  EXPECT_TRUE(context.silent());
}

TEST(FailCommand, AbortsOrRecordsTheErrorByAbortOnError) {
  struct Case {
    const char* abortOnError;  // nullptr: the variable does not exist
    bool aborts;
  };
  // TextToBool reads "TRUE", "true" and "-1" as true, but "", "FALSE" and "1" as false; a missing
  // variable aborts.
  const Case cases[] = {{"TRUE", true}, {"true", true}, {"-1", true}, {nullptr, true},
                        {"FALSE", false}, {"", false}, {"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abortOnError ? c.abortOnError : "(missing)");
    TestCommandContext context("Delete Registry");
    if (c.abortOnError) context.variables().Put("ABORTONERROR", c.abortOnError);
    // An aborting failure throws and records no error variables; a non-aborting one records both
    // under the command's Action label.
    if (c.aborts) {
      EXPECT_THROW(context.fail("Key not found"), EngineError);
      EXPECT_FALSE(context.has("ABORTEDONERROR"));
      EXPECT_FALSE(context.has("LASTERROR"));
    } else {
      context.fail("Key not found");
      EXPECT_EQ(context.get("ABORTEDONERROR"), "TRUE");
      EXPECT_EQ(context.get("LASTERROR"), "Key not found");
      EXPECT_EQ(context.lastContext("ABORTEDONERROR"), "Delete Registry Action");
      EXPECT_EQ(context.lastContext("LASTERROR"), "Delete Registry Action");
    }
    // The double counts the failure in both branches, whether it threw or not.
    EXPECT_EQ(context.failures(), 1);
  }
}

TEST(TestCommandContext, ReadsParametersAsTheRunDoes) {
  // Parameters are numbered from 1.
  TestCommandContext context("Parse String", {"$ROOT$\\\\\\App", "$FLAG$", "Hello", "$NAME$"});
  context.variables().Put("ROOT", "C:\\A");
  context.variables().Put("FLAG", "true");
  context.variables().Put("NAME", "World");
  EXPECT_EQ(context.expanded(1), "C:\\A\\\\\\App");
  // The expanded value keeps three backslashes; pathValue leaves two.
  EXPECT_EQ(context.pathValue(1), "C:\\A\\\\App");  // the one path rule
  EXPECT_TRUE(context.flag(2));
  // A parameter index past the end reads as an empty string.
  EXPECT_EQ(context.parameter(9), "");
  EXPECT_EQ(context.translated(3, 1), "Hello");  // no language
  context.languageActive = true;
  // The translation is keyed by command id and slot, and its $NAME$ is expanded like the
  // parameter.
  context.translations[{TestCommandContext::kCommandId, 1}] = "Hallo $NAME$";
  EXPECT_EQ(context.translated(3, 1), "Hallo World");
  // Slot 0 has no translation entry, so the parameter's own value is returned.
  EXPECT_EQ(context.translated(3, 0), "Hello");
}

}  // namespace
}  // namespace kox
