/*
 * Drives the commands of fileCommands() through a recording test context, one command per run, and
 * checks the variables, failures, progress reports and files they leave behind. Each test gets its
 * own temporary folder, named after the process and the test, which SetUp creates empty and
 * TearDown removes. "Read from Text File" keeps one file open across separate contexts, so
 * TearDown also closes that file; otherwise one test would continue another's read. The helpers
 * build a fresh context with NEWLINE set to CRLF, find the test program's own path for the version
 * checks, and split the '|'-separated, quote-escaped lists that "Find All Files" returns.
 */
#include "engine/script/files/file_commands.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/error.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/files/file_search.h"
#include "engine/script/files/text_file_reader.h"
#include "engine/script/files/win32_directory_source.h"

namespace kox {
namespace {

namespace fs = std::filesystem;
using testing::TestCommandContext;
using Lines = std::vector<std::string>;

// Finds the handler whose name equals the context's command name exactly and runs it. An unknown
// name fails the current test instead of passing without running anything.
void run(TestCommandContext& context) {
  for (const CommandEntry& entry : fileCommands()) {
    if (context.commandName() == entry.name) return entry.handler(context);
  }
  FAIL() << "no command " << context.commandName();
}

// Runs a command on a fresh context whose variables start as given.
std::unique_ptr<TestCommandContext> runCommand(const std::string& name, std::vector<std::string> parameters,
                                               std::vector<std::pair<std::string, std::string>> variables = {}) {
  auto context = std::make_unique<TestCommandContext>(name, std::move(parameters));
  // NEWLINE is put first, so an entry in variables can replace it. Because runCommand adds it, a
  // fresh context already holds one variable.
  context->variables().Put("NEWLINE", "\r\n");
  for (const auto& [variable, value] : variables) context->variables().Put(variable, value);
  run(*context);
  return context;
}

std::string ownExecutable() {
  char path[MAX_PATH];
  // A null module gives the path of the running test executable. The returned length leaves out
  // the terminating null, so the string ends exactly at the path.
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

// The entries of a result list, quotes taken off.
Lines parseList(const std::string& list) {
  Lines entries;
  // An empty list means no entries at all. Without this check, the push_back after the loop would
  // return one empty entry.
  if (list.empty()) return entries;
  std::string entry;
  bool quoted = false;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one literal quote, so "a""b" yields a"b. A
      // single quote ends the quoted part, and a '|' inside quotes stays in the entry.
      if (c == '"' && i + 1 < list.size() && list[i + 1] == '"') {
        entry += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        entry += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '|') {
      entries.push_back(std::move(entry));
      entry.clear();
    } else {
      entry += c;
    }
  }
  // The last entry has no separator after it, so it is pushed after the loop. A trailing '|'
  // therefore yields a final empty entry.
  entries.push_back(std::move(entry));
  return entries;
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps concurrent runs apart and the test name keeps tests apart. Anything
    // left by an earlier run with the same name is removed before the folder is created.
    folder_ = std::string(temp) + "kox_file_commands_" + std::to_string(GetCurrentProcessId()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The shared read file must be closed before its folder is removed and before the next test
    // reads anything.
    closeScriptReadFile();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(folder_, ignored);
  }

  std::string path(const std::string& name) const { return folder_ + "\\" + name; }
  std::string write(const std::string& name, std::string_view content) {
    // Creates any missing parent folders, so names such as tree\\sub\\b.tmp work. Binary mode
    // writes the content byte for byte, keeping LF and CRLF exactly as given.
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << content;
    return path(name);
  }
  // Binary mode returns the bytes the commands wrote unchanged, so CRLF pairs can be compared
  // exactly.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string folder_;
};

TEST_F(FileCommands, DoesFileOrFolderExist) {
  std::string file = write("file.txt", "x");
  struct Case {
    std::string path;
    const char* testFile;
    const char* expected;
  };
  // The third parameter chooses what counts as existing: TRUE accepts only a file and FALSE only a
  // folder. A missing path is FALSE in both cases.
  const Case cases[] = {
      {file, "TRUE", "TRUE"},           {file, "FALSE", "FALSE"},        {folder_, "TRUE", "FALSE"},
      {folder_, "FALSE", "TRUE"},       {path("missing"), "TRUE", "FALSE"}, {path("missing"), "FALSE", "FALSE"},
  };
  for (const Case& c : cases) {
    auto context = runCommand("Does File/Folder Exist", {"exists", c.path, c.testFile});
    EXPECT_EQ(context->readVariable("EXISTS"), c.expected) << c.path << " " << c.testFile;
    // The parameter "exists" is stored under the name EXISTS.
    EXPECT_EQ(context->storedName("exists"), "EXISTS");
  }
}

TEST_F(FileCommands, GetFileVersion) {
  std::string text = write("plain.txt", "no version here");
  // The variable name may be wrapped in dollar signs. The test executable is expected to carry
  // version 1.0.0.1. A text file without version data and a missing file both read as 0.0.0.0.
  EXPECT_EQ(runCommand("Get File Version", {ownExecutable(), "$Ver$"})->readVariable("VER"), "1.0.0.1");
  EXPECT_EQ(runCommand("Get File Version", {text, "Ver"})->readVariable("Ver"), "0.0.0.0");
  EXPECT_EQ(runCommand("Get File Version", {path("missing.dll"), "Ver"})->readVariable("Ver"), "0.0.0.0");
}

TEST_F(FileCommands, CheckFileVersionAgainstTextAndFile) {
  const std::string exe = ownExecutable();  // 1.0.0.1
  const std::string text = write("plain.txt", "x");  // 0.0.0.0
  struct Case {
    std::string file;
    const char* compareWithFile;
    std::string other;
    const char* version;
    const char* expected;
  };
  const Case cases[] = {
      {exe, "FALSE", "", "1.0", "TRUE"},
      {exe, "FALSE", "", "1.0.0.1", "FALSE"},  // equal is not newer
      {exe, "FALSE", "", "1.0.0.2", "FALSE"},
      {exe, "FALSE", "", "0.9.9.9", "TRUE"},
      {exe, "FALSE", "", "1.65535", "FALSE"},
      {text, "FALSE", "", "0.0.0.0", "FALSE"},
      {exe, "TRUE", text, "9.9", "TRUE"},  // P5 is not used when comparing with a file
      {text, "TRUE", exe, "", "FALSE"},
      {exe, "TRUE", exe, "", "FALSE"},
  };
  for (const Case& c : cases) {
    // The parameters are: result variable, file, compare-with-file flag, other file, version text.
    auto context = runCommand("Check File Version", {"newer", c.file, c.compareWithFile, c.other, c.version});
    EXPECT_EQ(context->readVariable("NEWER"), c.expected) << c.file << " " << c.other << " " << c.version;
  }
}

TEST_F(FileCommands, ReadTextFileLineByLineThenAgainFromTheTop) {
  std::string file = write("three.txt", "one\r\ntwo\r\nthree\r\n");
  // The same context is reused, so every run continues the one open file. The three lines come
  // back in order, End turns TRUE with the last line, and the next run starts again from the top.
  TestCommandContext context("Read from Text File", {file, "Line", "End"});
  const std::pair<const char*, const char*> expected[] = {
      {"one", "FALSE"}, {"two", "FALSE"}, {"three", "TRUE"}, {"one", "FALSE"}};
  for (const auto& [line, end] : expected) {
    run(context);
    EXPECT_EQ(context.readVariable("Line"), line);
    EXPECT_EQ(context.readVariable("End"), end);
  }
  // The same path in other letters continues the open file.
  auto upper = runCommand("Read from Text File", {toUpperAscii(file), "Line", "End"});
  // The upper-cased path matches the file already open, so reading goes on after the restarted
  // "one" with "two" instead of reopening the file.
  EXPECT_EQ(upper->readVariable("Line"), "two");
}

TEST_F(FileCommands, ReadAllJoinsTheRest) {
  std::string file = write("all.txt", "a\r\nb\nc");
  auto all = runCommand("Read from Text File", {"#READALL\\" + file, "Text", "End"});
  EXPECT_EQ(all->readVariable("Text"), "a$NEWLINE$b$NEWLINE$c");
  EXPECT_EQ(all->readVariable("End"), "TRUE");

  // Reading one line leaves the file open after "a", so the following #READALL returns only what
  // is left.
  runCommand("Read from Text File", {file, "Text", ""});
  auto rest = runCommand("Read from Text File", {"#READALL\\" + file, "Text", "End"});
  EXPECT_EQ(rest->readVariable("Text"), "b$NEWLINE$c");
}

TEST_F(FileCommands, ReadMissingOrEmptyFile) {
  // A missing file leaves the line variable as it was and sets End to TRUE. An empty file does the
  // same.
  auto missing = runCommand("Read from Text File", {path("missing.txt"), "Line", "End"}, {{"Line", "kept"}});
  EXPECT_EQ(missing->readVariable("Line"), "kept");
  EXPECT_EQ(missing->readVariable("End"), "TRUE");

  auto empty = runCommand("Read from Text File", {write("empty.txt", ""), "Line", "End"}, {{"Line", "kept"}});
  EXPECT_EQ(empty->readVariable("Line"), "kept");
  EXPECT_EQ(empty->readVariable("End"), "TRUE");

  // Without an end variable nothing but the line variable is written.
  auto noEnd = runCommand("Read from Text File", {write("one.txt", "only\r\n"), "Line", ""});
  EXPECT_EQ(noEnd->readVariable("Line"), "only");
  // The two variables are NEWLINE, which runCommand adds, and the line variable. An empty
  // end-variable parameter creates nothing.
  EXPECT_EQ(noEnd->variables().Count(), 2u);  // NEWLINE and LINE
}

TEST_F(FileCommands, ReadingAnotherPathClosesTheOpenFile) {
  std::string a = write("a.txt", "a1\r\na2\r\n");
  std::string b = write("b.txt", "b1\r\nb2\r\n");
  EXPECT_EQ(runCommand("Read from Text File", {a, "L", ""})->readVariable("L"), "a1");
  // Reading a different path closes the open file. Going back to a then starts over at a1 instead
  // of a2.
  EXPECT_EQ(runCommand("Read from Text File", {b, "L", ""})->readVariable("L"), "b1");
  EXPECT_EQ(runCommand("Read from Text File", {a, "L", ""})->readVariable("L"), "a1");
}

TEST_F(FileCommands, WriteClosesTheOpenReadFileAndAppends) {
  std::string file = write("log.txt", "first\nsecond");
  EXPECT_EQ(runCommand("Read from Text File", {file, "L", "E"})->readVariable("L"), "first");
  // Appending rewrites the file with CRLF throughout: it adds the missing break after "second" and
  // turns the existing LF into CRLF. It also closes the open read file, so the next read starts at
  // "first" again.
  runCommand("Write to Text File", {file, "third", "FALSE"});
  EXPECT_EQ(contents(file), "first\r\nsecond\r\nthird\r\n");
  auto again = runCommand("Read from Text File", {toUpperAscii(file), "L", "E"});
  EXPECT_EQ(again->readVariable("L"), "first");
}

TEST_F(FileCommands, WriteInsertAtTopLineBreaksAndNewFile) {
  std::string created = path("new.txt");
  // A file that does not exist is created. With TRUE the text goes in as the first lines, and
  // $NEWLINE$ in the text becomes a line break.
  runCommand("Write to Text File", {created, "only line", "TRUE"});
  EXPECT_EQ(contents(created), "only line\r\n");

  std::string file = write("top.txt", "old\r\n");
  runCommand("Write to Text File", {file, "x$NEWLINE$y", "TRUE"});
  EXPECT_EQ(contents(file), "x\r\ny\r\nold\r\n");
  // An empty text still appends one empty line.
  runCommand("Write to Text File", {file, "", "FALSE"});
  EXPECT_EQ(contents(file), "x\r\ny\r\nold\r\n\r\n");
}

TEST_F(FileCommands, WriteReadOnlyFileAndUnwritablePath) {
  std::string file = write("readonly.txt", "a\r\n");
  // Read-only and hidden attributes do not stop the append. The check below shows the command
  // clears both attributes.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  runCommand("Write to Text File", {file, "b", "FALSE"});
  EXPECT_EQ(contents(file), "a\r\nb\r\n");
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);

  // With ABORTONERROR FALSE, a write into a missing folder counts one failure and sets
  // ABORTEDONERROR to TRUE. Without that variable, the same failure throws EngineError.
  auto failed = runCommand("Write to Text File", {path("no\\such\\folder\\x.txt"), "b", "FALSE"},
                           {{"ABORTONERROR", "FALSE"}});
  EXPECT_EQ(failed->failures(), 1);
  EXPECT_EQ(failed->readVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_THROW(runCommand("Write to Text File", {path("no\\such\\folder\\x.txt"), "b", "FALSE"}), EngineError);
}

TEST_F(FileCommands, GetIniFileSettings) {
  std::string ini = write("settings.ini", "[Main]\r\nName=Velmora Viewer\r\nEmpty=\r\n[Other]\r\nName=other\r\n");
  struct Case {
    const char *section, *key, *expected;
  };
  // Section and key are matched without regard to case. A missing key, an empty value, an empty
  // key and an empty section all give "", and the result variable is still created in every case.
  const Case cases[] = {
      {"Main", "Name", "Velmora Viewer"}, {"main", "NAME", "Velmora Viewer"}, {"Other", "Name", "other"},
      {"Main", "Missing", ""},            {"Main", "Empty", ""},              {"Main", "", ""},
      {"", "Name", ""},
  };
  for (const Case& c : cases) {
    auto context = runCommand("Get INI File Settings", {"value", ini, c.section, c.key}, {});
    EXPECT_EQ(context->readVariable("VALUE"), c.expected) << c.section << " " << c.key;
    EXPECT_TRUE(context->variables().Exists("VALUE"));
  }
  // A missing INI file also gives an empty value, not a failure.
  EXPECT_EQ(runCommand("Get INI File Settings", {"v", path("missing.ini"), "Main", "Name"})->readVariable("v"), "");
}

TEST_F(FileCommands, DeleteFilesRecursive) {
  write("tree\\keep.log", "k");
  write("tree\\a.tmp", "a");
  write("tree\\sub\\b.tmp", "b");
  write("tree\\sub\\deep\\c.tmp", "c");
  write("tree\\logs\\d.log", "d");
  // Even the read-only b.tmp is deleted, as the removal of its folder below shows.
  SetFileAttributesA(path("tree\\sub\\b.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
  // The mask is applied in every subfolder. Files that don't match stay, and folders the deletion
  // leaves empty are removed. The starting folder itself is kept, even after *.* has emptied it.
  runCommand("Delete Files Recursive", {path("tree\\*.tmp")});
  EXPECT_TRUE(fs::exists(path("tree\\keep.log")));
  EXPECT_TRUE(fs::exists(path("tree\\logs\\d.log")));
  EXPECT_FALSE(fs::exists(path("tree\\a.tmp")));
  EXPECT_FALSE(fs::exists(path("tree\\sub")));  // emptied folders go as well

  runCommand("Delete Files Recursive", {path("tree\\*.*")});
  EXPECT_TRUE(fs::exists(path("tree")));
  EXPECT_TRUE(fs::is_empty(path("tree")));
}

TEST_F(FileCommands, DeleteFilesRecursiveRefusesAWholeDrive) {
  // A drive letter that is not mapped: harmless even if the refusal failed->
  DWORD drives = GetLogicalDrives();
  // Searches down from Z and stops at D, ending on the highest letter with no mapped drive, so the
  // pattern cannot reach an existing drive.
  char letter = 'Z';
  while (letter > 'D' && (drives & (1u << (letter - 'A')))) --letter;
  // The root form X:\\*.* and the drive-relative form X:*.* must each be refused with exactly one
  // failure.
  for (std::string pattern : {std::string(1, letter) + ":\\*.*", std::string(1, letter) + ":*.*"}) {
    auto context = runCommand("Delete Files Recursive", {pattern}, {{"ABORTONERROR", "FALSE"}});
    EXPECT_EQ(context->failures(), 1) << pattern;
  }
  // An unset variable expands to empty, leaving \\*.*, and that pattern is refused as well.
  auto unset = runCommand("Delete Files Recursive", {"$UNSET$\\*.*"}, {{"ABORTONERROR", "FALSE"}, {"UNSET", ""}});
  EXPECT_EQ(unset->failures(), 1);
}

TEST_F(FileCommands, FindAllFilesQuotesEntriesWithSpaces) {
  write("find\\with space\\a b.txt", "x");
  write("find\\with space\\plain.txt", "x");
  write("find\\top.txt", "x");
  write("find\\skip.log", "x");
  // The last parameter names the result variable, here wrapped in dollar signs. An entry
  // containing a space appears in quotes in the '|'-separated list.
  auto context = runCommand("Find All Files", {path("find\\*.txt"), "TRUE", "FALSE", "$Found$"});
  const std::string list = context->readVariable("FOUND");
  EXPECT_NE(list.find("\"" + path("find\\with space\\a b.txt") + "\""), std::string::npos) << list;
  Lines entries = parseList(list);
  // Only which entries are found is checked, not their order, so the list is sorted before the
  // comparison.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (Lines{path("find\\top.txt"), path("find\\with space\\a b.txt"),
                            path("find\\with space\\plain.txt")}));

  win::Win32DirectorySource source;
  auto withFolders = runCommand("Find All Files", {path("find\\*.txt"), "TRUE", "TRUE", "Found"});
  // The command's list must equal, in the same order, what findFiles returns for the same search
  // over the real file system.
  EXPECT_EQ(parseList(withFolders->readVariable("Found")), findFiles({path("find\\*.txt"), true, true}, source));

  // When nothing matches, an earlier value is replaced by an empty string.
  auto none = runCommand("Find All Files", {path("find\\*.none"), "TRUE", "FALSE", "Found"}, {{"Found", "old"}});
  EXPECT_EQ(none->readVariable("Found"), "");
}

TEST_F(FileCommands, FindAllFilesOverTwentyThousandFilesReportsProgress) {
  // 20 folders of 1000 files each: 20,000 entries for the search to find.
  constexpr int kFolders = 20, kFilesPerFolder = 1000;
  for (int f = 0; f < kFolders; ++f) {
    std::string folder = path("big\\folder" + std::to_string(f));
    // Creating big again on later passes simply fails; only the subfolders are asserted.
    CreateDirectoryA(path("big").c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    for (int i = 0; i < kFilesPerFolder; ++i) {
      std::string file = folder + "\\file" + std::to_string(i) + ".dat";
      // CREATE_NEW fails on an existing name, so each of the 20,000 names must be new.
      HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      CloseHandle(h);
    }
  }
  auto context = runCommand("Find All Files", {path("big\\*.*"), "TRUE", "FALSE", "Found"});
  Lines entries = parseList(context->readVariable("Found"));
  EXPECT_EQ(entries.size(), static_cast<size_t>(kFolders * kFilesPerFolder));
  // Every entry must be unique; a duplicate makes the set smaller than the list.
  EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), entries.size());

  size_t folderSteps = 0, fileTexts = 0;
  for (const auto& report : context->progress()) {
    if (report.text == "$IGNORE$") {
      ++folderSteps;
    } else {
      ++fileTexts;
      EXPECT_EQ(report.position, -1);
    }
  }
  // One $IGNORE$ step is expected per folder visited: big itself plus its 20 subfolders, 21 in
  // all. Every other report carries one found path with position -1.
  EXPECT_EQ(folderSteps, static_cast<size_t>(kFolders + 1));
  EXPECT_EQ(fileTexts, entries.size());
}

TEST_F(FileCommands, FindAllFilesCancelled) {
  // Records the messages the cancel path shows instead of showing them.
  testing::RecordingEngineWindows windows;
  write("find\\a.txt", "x");
  // KELD_IsCancelled set to TRUE makes the wait end as cancelled. With ABORTONERROR FALSE, the
  // result variable is never written and ABORTEDONERROR becomes TRUE under the operation's context
  // text.
  auto passedOver = runCommand("Find All Files", {path("find\\*.*"), "TRUE", "FALSE", "Found"},
                               {{"KELD_IsCancelled", "TRUE"}, {"ABORTONERROR", "FALSE"}});
  EXPECT_FALSE(passedOver->variables().Exists("Found"));
  EXPECT_EQ(passedOver->readVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(passedOver->lastContext("ABORTEDONERROR"), "Cancel at Find-Files Time");

  // With ABORTONERROR TRUE, the same cancel ends the script by throwing ScriptEndRequest.
  EXPECT_THROW(runCommand("Find All Files", {path("find\\*.*"), "TRUE", "FALSE", "Found"},
                          {{"KELD_IsCancelled", "TRUE"}, {"ABORTONERROR", "TRUE"}}),
               ScriptEndRequest);
  // Once per command: neither run had a failure before.
  ASSERT_EQ(windows.messages.size(), 2u);
  // Each run shows exactly one message; the first is the cancel notice.
  EXPECT_EQ(windows.messages[0].text, "Setup cancelled");
}

}  // namespace
}  // namespace kox
