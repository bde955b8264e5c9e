/*
 * Tests the string helpers ParseText, ReplaceText, ExtractPathPart and LongPathName through case
 * tables. It also tests the four string commands through TestCommandContext, which records each
 * variable write along with its context. The command tests show which parameters are expanded,
 * which are read as path values with doubled backslashes collapsed, and that result names are
 * stored upper-cased. LongPathName gets an in-memory DiskNameLookup in place of the disk.
 */
#include "engine/script/values/string_commands.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/values/long_path.h"
#include "engine/script/values/string_surgery.h"

namespace kox {
namespace {

using testing::TestCommandContext;

// Forty characters, so counts in modes 2 and 3 map to visible positions: index 31 is the 'v'.
constexpr const char* kForty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

TEST(ParseText, CutsByModeAsTheTableSays) {
  struct Case {
    const char* source;
    const char* pattern;
    int64_t mode;
    const char* first;
    const char* second;
  };
  // Mode 0 cuts at the first match and mode 1 at the last, dropping the pattern itself. With no
  // match, mode 0 puts the whole text first and mode 1 puts it second. Unknown modes and an empty
  // source give two empty parts.
  const Case cases[] = {
      {"key=value=more", "=", 0, "key", "value=more"},
      {"key=value=more", "=", 1, "key=value", "more"},
      {"key::value", "::", 0, "key", "value"},
      {"no match here", "#", 0, "no match here", ""},  // whole text first
      {"no match here", "#", 1, "", "no match here"},  // whole text second
      {"abc", "", 0, "abc", ""},                       // an empty pattern never matches
      {"abc", "", 1, "", "abc"},
      {kForty, "31", 2, "0123456789abcdefghijklmnopqrstu", "vwxyzABCD"},
      {kForty, "0", 2, "", kForty},
      {kForty, "40", 2, kForty, ""},
      {kForty, "99", 2, kForty, ""},
      {kForty, "-3", 2, "", kForty},
      {kForty, "9", 3, "0123456789abcdefghijklmnopqrstu", "vwxyzABCD"},
      {kForty, "40", 3, "", ""},  // the cut lands on 0: both empty
      {kForty, "0", 3, kForty, ""},
      {kForty, "41", 3, "", kForty},
      {kForty, "-5", 3, kForty, ""},
      {kForty, "9223372036854775807", 2, kForty, ""},
      {kForty, "-9223372036854775808", 3, kForty, ""},
      {"a=b", "=", 4, "", ""},  // unknown mode
      {"a=b", "=", -1, "", ""},
      {"", "=", 0, "", ""},
  };
  for (const Case& c : cases) {
    // Options are {mode, trim, ignoreCase}. In mode 2 the pattern counts leading characters,
    // clamped to 0..40. In mode 3 it counts from the end, so 9 cuts at 40 - 9 = 31, and a count
    // above 40 puts the whole text second.
    ParsedParts parts = ParseText(c.source, c.pattern, {c.mode, false, false});
    EXPECT_EQ(parts.first, c.first) << c.source << " / " << c.pattern << " / mode " << c.mode;
    EXPECT_EQ(parts.second, c.second) << c.source << " / " << c.pattern << " / mode " << c.mode;
  }
}

TEST(ParseText, IgnoreCaseFindsThePatternButKeepsTheSourceCase) {
  // The pattern is matched in any letter case, but the parts are cut from the source as written.
  // In mode 1 the last match is the final "World", so nothing follows it.
  ParsedParts parts = ParseText("Hello WORLD and World", "world", {0, false, true});
  EXPECT_EQ(parts.first, "Hello ");
  EXPECT_EQ(parts.second, " and World");
  parts = ParseText("Hello WORLD and World", "world", {1, false, true});
  EXPECT_EQ(parts.first, "Hello WORLD and ");
  EXPECT_EQ(parts.second, "");
  parts = ParseText("Hello WORLD", "world", {0, false, false});
  EXPECT_EQ(parts.first, "Hello WORLD");  // case-sensitive: no match
}

TEST(ParseText, TrimRemovesBlanksAndControlCharacters) {
  // Tab, CR, LF and the byte 0x01 are trimmed along with spaces, from both parts.
  ParsedParts parts = ParseText(" \tname \r\n= \x01value ", "=", {0, true, false});
  EXPECT_EQ(parts.first, "name");
  EXPECT_EQ(parts.second, "value");
}

TEST(ParseText, CountingModesNeedANumber) {
  // Modes 2 and 3 need a pattern that parses as an integer, and an empty pattern throws too.
  EXPECT_THROW(ParseText("abc", "x", {2, false, false}), EngineError);
  EXPECT_THROW(ParseText("abc", "", {3, false, false}), EngineError);
}

TEST(ParseStringCommand, WritesBothPartsFromPathValues) {
  // P1 expands to the stored path, whose doubled backslashes become single ones. Mode 1 cuts at
  // the last backslash, which yields the folder and the file name.
  TestCommandContext context("Parse String", {"$PATH$", "\\", "folder", "$file$", "1", "FALSE", "FALSE"});
  context.variables().Put("PATH", "C:\\\\Program Files\\\\App\\\\setup.exe");
  ParseStringCommand(context);
  EXPECT_EQ(context.get("FOLDER"), "C:\\Program Files\\App");
  EXPECT_EQ(context.storedName("folder"), "FOLDER");
  // P4 is a plain name: "$file$" is the variable's name as written.
  EXPECT_EQ(context.get("$FILE$"), "setup.exe");
  EXPECT_EQ(context.writes().back().context, "Parse String Action");
}

TEST(ParseStringCommand, EmptyNamesAreNeitherCreatedNorWritten) {
  // P3 is empty, so only SECOND is created and written, receiving the part after the first dash in
  // "a-b".
  TestCommandContext context("Parse String", {"a-b", "-", "", "SECOND", "0", "", ""});
  ParseStringCommand(context);
  EXPECT_EQ(context.get("SECOND"), "b");
  ASSERT_EQ(context.writes().size(), 1u);
  EXPECT_EQ(context.variables().Count(), 1u);
}

TEST(ParseStringCommand, IgnoreCaseAndTrimFlags) {
  // Both "true" and "-1" count as a set flag. The source is cut at "KEY" regardless of case, and
  // both parts are then trimmed.
  TestCommandContext context("Parse String", {"  Name  KEY value ", "key", "A", "B", "0", "true", "-1"});
  ParseStringCommand(context);
  EXPECT_EQ(context.get("A"), "Name");
  EXPECT_EQ(context.get("B"), "value");
}

TEST(ParseStringCommand, ModeThatIsNotANumberIsAnError) {
  TestCommandContext context("Parse String", {"a-b", "-", "A", "B", "first", "", ""});
  EXPECT_THROW(ParseStringCommand(context), EngineError);
}

TEST(ReplaceText, ReplacesFirstOrAllWithOrWithoutCase) {
  struct Case {
    const char* subject;
    const char* search;
    const char* replacement;
    bool ignoreCase;
    bool all;
    const char* result;
  };
  // Replacement scans only the original text. So "aaa" with a→aa gives six letters, and "aaaa"
  // with aa→b matches twice without overlap. An empty search, or one longer than the subject,
  // changes nothing.
  const Case cases[] = {
      {"a.b.c", ".", "\\", false, false, "a\\b.c"},
      {"a.b.c", ".", "\\", false, true, "a\\b\\c"},
      {"Foo foo FOO", "foo", "x", false, true, "Foo x FOO"},
      {"Foo foo FOO", "foo", "x", true, true, "x x x"},
      {"Foo foo FOO", "foo", "x", true, false, "x foo FOO"},
      {"aaa", "a", "aa", false, true, "aaaaaa"},  // no rescan of inserted text
      {"aaaa", "aa", "b", false, true, "bb"},
      {"abc", "", "x", false, true, "abc"},
      {"", "a", "x", false, true, ""},
      {"ab", "abc", "x", false, true, "ab"},
      {"abc", "abc", "", false, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceText(c.subject, c.search, c.replacement, c.ignoreCase, c.all), c.result) << c.subject;
}

TEST(ReplaceStringCommand, WorksOnTheUnexpandedValueAndLineBreakMarkers) {
  // $NEWLINE$ expands to CR LF, and both it and the subject become line-break markers, so they
  // match. $KEEP$ survives because the subject is not expanded.
  TestCommandContext context("Replace String", {"$Text$", "$NEWLINE$", ", ", "FALSE", "TRUE"});
  context.variables().Put("NEWLINE", "\r\n");
  context.variables().Put("Text", "one\r\ntwo\r\n$KEEP$");
  ReplaceStringCommand(context);
  EXPECT_EQ(context.get("TEXT"), "one, two, $KEEP$");
  EXPECT_EQ(context.writes().back().context, "Replace String Action");
}

TEST(ReplaceStringCommand, MissingVariableIsCreatedEmpty) {
  // The variable does not exist yet, so it is created empty under the upper-cased name.
  TestCommandContext context("Replace String", {"fresh", "a", "b", "", ""});
  ReplaceStringCommand(context);
  EXPECT_TRUE(context.has("FRESH"));
  EXPECT_EQ(context.storedName("fresh"), "FRESH");
  EXPECT_EQ(context.get("FRESH"), "");
}

TEST(ConvertCaseCommand, CollapsesDoubledBackslashesAndChangesCase) {
  // The stored value has doubled backslashes, which are collapsed. FALSE lower-cases and TRUE
  // upper-cases, by ASCII rules in the host build.
  TestCommandContext context("Convert Case", {"P", "FALSE"});
  context.variables().Put("P", "C:\\\\Program Files\\\\App");
  ConvertCaseCommand(context);
  EXPECT_EQ(context.get("P"), "c:\\program files\\app");
  context.setParameters({"P", "TRUE"});
  ConvertCaseCommand(context);
  EXPECT_EQ(context.get("P"), "C:\\PROGRAM FILES\\APP");
}

TEST(ExtractPathPart, TableOfParts) {
  struct Case {
    const char* path;
    int64_t code;
    const char* result;
  };
  // The codes read off the cases: 0 is the file name, 1 is that name without its last extension, 2
  // is the extension (only a dot in the last component counts), 3 is the folder with its trailing
  // backslash, 4 is its parent, and 5 is the root, either a drive or a server share. Code 6
  // collapses each pair of backslashes, so a run of three becomes two. Other codes return the path
  // unchanged.
  const Case cases[] = {
      {"C:\\Program Files\\App\\setup.tar.gz", 0, "setup.tar.gz"},
      {"C:\\Program Files\\App\\setup.tar.gz", 1, "setup.tar"},
      {"C:\\Program Files\\App\\setup.tar.gz", 2, "gz"},
      {"C:\\Program Files\\App\\setup.tar.gz", 3, "C:\\Program Files\\App\\"},
      {"C:\\Program Files\\App\\setup.tar.gz", 4, "C:\\Program Files\\"},
      {"C:\\Program Files\\App\\setup.tar.gz", 5, "C:\\"},
      {"C:\\Program Files\\App\\", 0, ""},
      {"C:\\Program Files\\App\\", 3, "C:\\Program Files\\App\\"},
      {"C:\\Program Files\\App\\", 4, "C:\\Program Files\\"},
      {"C:\\file.txt", 4, "C:\\"},
      {"C:\\App.d\\readme", 2, ""},  // a dot in a folder is no extension
      {"C:\\App.d\\readme", 1, "readme"},
      {"C:file.txt", 0, "file.txt"},
      {"\\\\server\\share\\dir\\file.txt", 5, "\\\\server\\share\\"},
      {"\\\\server\\share\\dir\\file.txt", 3, "\\\\server\\share\\dir\\"},
      {"\\\\server", 5, "\\\\server\\"},
      {"file.txt", 3, ""},
      {"file.txt", 5, ""},
      {"a\\\\b\\\\\\c", 6, "a\\b\\\\c"},
      {"C:\\x\\y.z", 7, "C:\\x\\y.z"},
      {"C:\\x\\y.z", -1, "C:\\x\\y.z"},
  };
  // A bare "file.txt" has no folder or root, so codes 3 and 5 give empty text.
  for (const Case& c : cases) EXPECT_EQ(ExtractPathPart(c.path, c.code), c.result) << c.path << " code " << c.code;
}

TEST(ExtractPathCommand, ReadsThePathValueOfTheVariable) {
  TestCommandContext context("Extract Path", {"FILE", "3"});
  // The stored path has doubled backslashes, which are collapsed before code 3 takes the folder.
  context.variables().Put("FILE", "C:\\\\Data\\\\report.txt");
  ExtractPathCommand(context);
  EXPECT_EQ(context.get("FILE"), "C:\\Data\\");
  context.setParameters({"FILE", "three"});
  // "three" is not an integer, so the command throws.
  EXPECT_THROW(ExtractPathCommand(context), EngineError);
}

TEST(LongPathName, ConvertsEachComponentFromTheDisk) {
  // Each key is the short path up to one component, matching the prefixes that the lookup is asked
  // for.
  std::map<std::string, std::string> disk = {
      {"C:\\PROGRA~1", "Program Files"},
      {"C:\\PROGRA~1\\MYAPP~1", "My Application"},
      {"C:\\PROGRA~1\\MYAPP~1\\README~1.TXT", "Read Me.txt"},
  };
  std::vector<std::string> lookups;
  // Records every path it is asked about and answers only for the three known prefixes.
  DiskNameLookup lookup = [&](const std::string& path) -> std::optional<std::string> {
    lookups.push_back(path);
    auto it = disk.find(path);
    if (it == disk.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(LongPathName("C:\\PROGRA~1\\MYAPP~1\\README~1.TXT", lookup), "C:\\Program Files\\My Application\\Read Me.txt");
  // Surrounding quotes are removed and the result has no trailing backslash, while the unquoted
  // form on the next line keeps it.
  EXPECT_EQ(LongPathName("\"C:\\PROGRA~1\\MYAPP~1\\\"", lookup), "C:\\Program Files\\My Application");
  EXPECT_EQ(LongPathName("C:\\PROGRA~1\\MYAPP~1\\", lookup), "C:\\Program Files\\My Application\\");
  // A missing component leaves the whole path as given.
  EXPECT_EQ(LongPathName("C:\\PROGRA~1\\MISSING\\x", lookup), "C:\\PROGRA~1\\MISSING\\x");
  EXPECT_EQ(LongPathName("C:\\", lookup), "C:\\");
  EXPECT_EQ(LongPathName("", lookup), "");
  lookups.clear();
  // A wildcard component is never passed to the lookup, and the path comes back unchanged.
  EXPECT_EQ(LongPathName("C:\\PROGRA~1\\*", lookup), "C:\\PROGRA~1\\*");
  EXPECT_TRUE(lookups.empty() || lookups.back() != "C:\\PROGRA~1\\*");
}

}  // namespace
}  // namespace kox
