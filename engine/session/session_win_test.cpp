// Trace log and support folder against the real Win32 file system (under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/session/support_folder.h"
#include "engine/session/trace_log.h"

namespace kox {
namespace {

// Builds a folder per process and per test under the temporary folder, first removing any leftover
// from an earlier run so each test starts empty.
std::string testFolder(const std::string& name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  std::string folder = std::string(temp) + "kox-startup-test-" + std::to_string(GetCurrentProcessId()) + "-" + name + "\\";
  removeFolderTree(folder);
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// Reads the bytes unchanged, so the UTF-16 units and CR LF pairs can be compared exactly.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True for files and folders alike, since only the invalid-attributes result is checked.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::string& path, const std::string& content = "x") {
  std::ofstream(path, std::ios::binary) << content;
}

// The content already in the file must vanish, because the first line of a run recreates the file.
// Each ASCII character becomes its byte plus a zero byte, so "<Velmora>" with CR LF is 11
// characters, 22 bytes.
TEST(TraceLog, WritesUtf16LinesAndTheFirstWriteReplacesTheFile) {
  const std::string folder = testFolder("trace");
  const std::string path = folder + "trace.log";
  touch(path, "old content from an earlier run");
  TraceLog log;
  log.setPath(path);
  log.line("<Velmora>");
  log.line("  <A\xe9>");  // an 8-bit character of the code page
  // The second line is 8 characters, 16 bytes; the code-page byte is expected as that same byte
  // followed by a zero byte.
  const std::string expected = std::string("<\0V\0e\0l\0m\0o\0r\0a\0>\0\r\0\n\0", 22) +
                               std::string(" \0 \0<\0A\0\xe9\0>\0\r\0\n\0", 16);
  EXPECT_EQ(readAll(path), expected);
  removeFolderTree(folder);
}

// A line written before any path is set returns before the first-write flag is touched, so "stale"
// is still replaced when "kept" is written.
TEST(TraceLog, EmptyPathWritesNothingAndALaterPathStartsFresh) {
  const std::string folder = testFolder("trace-later");
  const std::string path = folder + "late.log";
  touch(path, "stale");
  TraceLog log;
  log.line("dropped");
  log.setPath(path);
  log.line("kept");
  EXPECT_EQ(readAll(path), std::string("k\0e\0p\0t\0\r\0\n\0", 12));
  removeFolderTree(folder);
}

// The path's drive is not expected to exist, so the create fails and line returns quietly.
TEST(TraceLog, UnwritableLogIsIgnored) {
  TraceLog log;
  log.setPath("Q:\\no\\such\\drive\\trace.log");
  log.line("nothing happens");  // must neither throw nor crash
  SUCCEED();
}

// The folders kox1 and kox2 and the file kox4 are taken, so the first call gets kox3; the second
// finds kox3 now taken and kox4 a file, and gets kox5.
TEST(SupportFolder, TakesTheFirstFreeNumber) {
  const std::string temp = testFolder("numbering");
  CreateDirectoryA((temp + "kox1").c_str(), nullptr);
  CreateDirectoryA((temp + "kox2").c_str(), nullptr);
  touch(temp + "kox4");  // a file also takes the name
  EXPECT_EQ(createSupportFolder(temp), temp + "kox3\\");
  EXPECT_EQ(createSupportFolder(temp), temp + "kox5\\");
  removeFolderTree(temp);
}

// A read-only file two levels down and a read-only subfolder must both go, while the folder above
// the support folder stays.
TEST(SupportFolder, RemovalClearsReadOnlyFilesAndNestedFolders) {
  const std::string temp = testFolder("removal");
  const std::string support = createSupportFolder(temp);
  CreateDirectoryA((support + "a").c_str(), nullptr);
  CreateDirectoryA((support + "a\\b").c_str(), nullptr);
  touch(support + "top.txt");
  touch(support + "a\\b\\deep.txt");
  SetFileAttributesA((support + "a\\b\\deep.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((support + "a").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
  removeFolderTree(support);
  EXPECT_FALSE(exists(support));
  EXPECT_TRUE(exists(temp));
  removeFolderTree(temp);
  EXPECT_FALSE(exists(temp));
}

// Neither an empty name nor a missing folder may throw.
TEST(SupportFolder, RemovingAMissingOrEmptyNameDoesNothing) {
  removeFolderTree("");
  removeFolderTree("C:\\kox-this-folder-does-not-exist\\");
  SUCCEED();
}

}  // namespace
}  // namespace kox
