// Calls the exports of kox.lib the way the engine does, on archives that
// 7-Zip made at build time (archive/testdata/make_fixtures.cmake).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "archive/kox_archive_api.h"

namespace {

namespace fs = std::filesystem;

// KOX_FIXTURES is a build-time definition naming the folder that holds the .7z fixtures and the
// tree they were made from.
const fs::path kFixtures = KOX_FIXTURES;

std::string fixture(const std::string& name) { return (kFixtures / (name + ".7z")).string(); }

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<char> readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Empty when `actual` holds the same folders and files as the fixture tree.
std::string compareWithTree(const fs::path& actual) {
  // First compares the sets of relative paths, folders included, then the bytes of each regular
  // file; folders are checked by name only.
  const fs::path expected = kFixtures / "tree";
  auto collect = [](const fs::path& root) {
    std::set<fs::path> names;
    for (const auto& item : fs::recursive_directory_iterator(root)) names.insert(fs::relative(item.path(), root));
    return names;
  };
  auto want = collect(expected), have = collect(actual);
  if (want != have) return "different entries: expected " + std::to_string(want.size()) + ", got " + std::to_string(have.size());
  for (const auto& name : want)
    if (fs::is_regular_file(expected / name) && readAll(expected / name) != readAll(actual / name))
      return "different bytes in " + name.string();
  return "";
}

// Gives each test a fresh folder path under the system temp folder without creating it, so
// extraction must create the target itself.
class TempFolder {
 public:
  TempFolder() {
    // The counter makes names distinct within one run; remove_all clears a folder of that name
    // left by an earlier run.
    static int counter = 0;
    path_ = fs::temp_directory_path() / ("koxlib-test-" + std::to_string(counter++));
    fs::remove_all(path_);
  }
  ~TempFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Copies the paths out before closing, since the record pointers die with the handle; EXPECT
// rather than ASSERT lets a failed open return an empty list.
std::vector<std::string> listNames(const std::string& archive, const char* password = "") {
  const KoxListEntry* first = nullptr;
  uint32_t count = 0;
  KoxListHandle handle = OpenListArchive(archive.c_str(), 0, nullptr, 0, 0, 0, password, &first, &count);
  EXPECT_NE(handle, 0u) << "error " << GetLastArchiveError(0);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) names.emplace_back(first[i].path);
  CloseListArchive(handle);
  return names;
}

// Replace callbacks that ignore all ten arguments and always answer yes, or always no.
int32_t KOX_ARCHIVE_CALL alwaysReplace(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t) {
  return KOX_REPLACE_YES;
}
int32_t KOX_ARCHIVE_CALL neverReplace(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                      uint32_t, uint32_t) {
  return KOX_REPLACE_NO;
}

// Extracts every listed entry, as the engine does.
int32_t extractAll(const std::string& archive, const fs::path& target, const char* password = "",
                   int32_t folderOption = 0, KoxReplaceCallback replace = alwaysReplace,
                   KoxPasswordCallback passwordCallback = nullptr) {
  // Every listed name becomes a pattern, and an exact name selects only its entry, so all entries
  // end up selected.
  auto names = listNames(archive, password);
  std::vector<const char*> pointers;
  for (const auto& name : names) pointers.push_back(name.c_str());
  // Brace order is the names array, then the count.
  TSZW_TARGETFILES files{pointers.data(), static_cast<uint32_t>(pointers.size())};
  // The 1 goes to the ignored second parameter; progress and notification callbacks are left out.
  return ExtractArchive(archive.c_str(), 1, target.string().c_str(), &files, folderOption, password, passwordCallback,
                        nullptr, nullptr, replace);
}

TEST(KoxLib, ListsEveryEntryWithBackslashPaths) {
  auto names = listNames(fixture("copy"));
  // Sorted so binary_search can look up each expected name.
  std::sort(names.begin(), names.end());
  for (const char* expected : {"readme.txt", "empty.dat", "emptydir", "sub\\deeper\\notes.txt", "bin\\tool.exe"})
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), expected)) << expected;
  EXPECT_EQ(names.size(), 10u);  // 5 files and 5 folders, the non-ASCII ones included
}

// Checks one file record against the tree and the folder record's flag; modified only has to be
// nonzero here.
TEST(KoxLib, ListingRecordsCarrySizesFlagsAndTimes) {
  const KoxListEntry* first = nullptr;
  uint32_t count = 0;
  KoxListHandle handle =
      OpenListArchive(fixture("copy").c_str(), 0, nullptr, 0, 0, 0, "", &first, &count);
  ASSERT_NE(handle, 0u);
  bool sawReadme = false, sawFolder = false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string path = first[i].path;
    if (path == "readme.txt") {
      sawReadme = true;
      EXPECT_EQ(first[i].size, fs::file_size(kFixtures / "tree" / "readme.txt"));
      EXPECT_NE(first[i].modified, 0u);
      EXPECT_TRUE(first[i].flags & KOX_ENTRY_HAS_CRC);
    }
    if (path == "emptydir") {
      sawFolder = true;
      EXPECT_TRUE(first[i].flags & KOX_ENTRY_DIRECTORY);
    }
  }
  EXPECT_TRUE(sawReadme && sawFolder);
  CloseListArchive(handle);
  CloseListArchive(handle);  // a stale handle is ignored
}

// Every variant is extracted into its own fresh folder and must reproduce the tree exactly; the
// two encrypted variants need the password they were made with.
TEST(KoxLib, ExtractsEveryVariantByteForByte) {
  for (const char* variant : {"copy", "copy_nonsolid", "lzma", "lzma2", "bcj", "bcj2", "deflate", "deflate64", "bzip2",
                              "ppmd", "arm64_delta"}) {
    TempFolder out;
    EXPECT_EQ(extractAll(fixture(variant), out.path()), 1) << variant << " error " << GetLastArchiveError(0);
    EXPECT_EQ(compareWithTree(out.path()), "") << variant;
  }
  for (const char* variant : {"aes", "aes_header"}) {
    TempFolder out;
    EXPECT_EQ(extractAll(fixture(variant), out.path(), "Secret"), 1) << variant << " error " << GetLastArchiveError(0);
    EXPECT_EQ(compareWithTree(out.path()), "") << variant;
  }
}

// Fills the buffer the export handed over and returns 1, meaning a password was given.
int32_t KOX_ARCHIVE_CALL givesWrongPassword(char* buffer) {
  std::strcpy(buffer, "Wrong");
  return 1;
}

// Tries a wrong fixed password, an empty one with a callback that supplies a wrong one, and none
// at all; because "" counts as no password the callback is really asked. Each way must fail with
// CANNOT_OPEN, for encrypted data and encrypted header alike.
TEST(KoxLib, WrongOrMissingPasswordIsCode1003AndWritesNothing) {
  for (const char* variant : {"aes", "aes_header"}) {
    TempFolder out;
    const char* names[] = {"readme.txt"};
    TSZW_TARGETFILES files{names, 1};
    EXPECT_EQ(ExtractArchive(fixture(variant).c_str(), 1, out.path().string().c_str(), &files, 0, "Wrong", nullptr,
                             nullptr, nullptr, alwaysReplace),
              0);
    EXPECT_EQ(GetLastArchiveError(0), uint32_t(KOX_ARCHIVE_CANNOT_OPEN)) << variant;
    EXPECT_EQ(ExtractArchive(fixture(variant).c_str(), 1, out.path().string().c_str(), &files, 0, "", givesWrongPassword,
                             nullptr, nullptr, alwaysReplace),
              0);
    EXPECT_EQ(GetLastArchiveError(0), uint32_t(KOX_ARCHIVE_CANNOT_OPEN)) << variant;
    EXPECT_EQ(ExtractArchive(fixture(variant).c_str(), 1, out.path().string().c_str(), &files, 0, "", nullptr, nullptr,
                             nullptr, alwaysReplace),
              0);
    EXPECT_EQ(GetLastArchiveError(0), uint32_t(KOX_ARCHIVE_CANNOT_OPEN)) << variant;
    // After all three attempts nothing may have been written.
    EXPECT_FALSE(fs::exists(out.path() / "readme.txt")) << variant;
  }
}

TEST(KoxLib, FolderOptionOnePutsFilesDirectlyInTheTarget) {
  TempFolder out;
  // Folder option 1 drops stored folders, so the files from sub\deeper and bin land beside
  // readme.txt.
  ASSERT_EQ(extractAll(fixture("copy"), out.path(), "", 1), 1);
  EXPECT_TRUE(fs::is_regular_file(out.path() / "notes.txt"));
  EXPECT_TRUE(fs::is_regular_file(out.path() / "tool.exe"));
  EXPECT_FALSE(fs::exists(out.path() / "sub"));
}

TEST(KoxLib, ReplaceCallbackDecidesAboutExistingFiles) {
  TempFolder out;
  fs::create_directories(out.path());
  // The pre-existing content "old" shows whether the file was replaced.
  std::ofstream(out.path() / "readme.txt") << "old";
  // Declining to replace is no failure: the export still returns 1.
  ASSERT_EQ(extractAll(fixture("copy"), out.path(), "", 0, neverReplace), 1);
  EXPECT_EQ(readAll(out.path() / "readme.txt"), (std::vector<char>{'o', 'l', 'd'}));
  ASSERT_EQ(extractAll(fixture("copy"), out.path(), "", 0, alwaysReplace), 1);
  EXPECT_EQ(compareWithTree(out.path()), "");
}

// Without a replace callback every existing file is replaced, a read-only
// one too; a leftover temporary file from an interrupted run is no obstacle;
// a folder where a file belongs fails the extraction and leaves the folder.
TEST(KoxLib, ExistingFilesAndFoldersInTheWay) {
  TempFolder out;
  fs::create_directories(out.path() / "sub" / "deeper");
  const fs::path readme = out.path() / "readme.txt";
  std::ofstream(readme) << "old";
  // A read-only file makes the first rename fail; commit clears the flag and renames again.
  SetFileAttributesW(readme.c_str(), FILE_ATTRIBUTE_READONLY);
  const fs::path leftover = out.path() / "sub" / "deeper" / "notes.txt.koxpart";
  std::ofstream(leftover) << "half";
  // A hidden leftover refuses CREATE_ALWAYS without the hidden attribute; open resets it to normal
  // and retries.
  SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(extractAll(fixture("copy"), out.path(), "", 0, nullptr), 1) << GetLastArchiveError(0);
  EXPECT_EQ(compareWithTree(out.path()), "");
  // The leftover carries the temporary name, so it was overwritten and renamed onto notes.txt.
  EXPECT_FALSE(fs::exists(leftover));
  // The entry's modification time is the file's.
  const KoxListEntry* first = nullptr;
  uint32_t count = 0;
  KoxListHandle handle = OpenListArchive(fixture("copy").c_str(), 0, nullptr, 0, 0, 0, "", &first, &count);
  ASSERT_NE(handle, 0u);
  for (uint32_t i = 0; i < count; ++i) {
    if (std::string(first[i].path) != "readme.txt") continue;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(readme.c_str(), GetFileExInfoStandard, &data));
    ASSERT_NE(first[i].modified, 0u);
    // The FILETIME halves are joined into 64 bits to compare with the record, since commit sets
    // the entry's time on the handle.
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime | uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32,
              first[i].modified);
  }
  CloseListArchive(handle);

  // A target whose parents are missing too is made whole.
  TempFolder deep;
  // Neither a nor b exists; the first create reports a missing path, and makeFolder on the target
  // root creates both.
  ASSERT_EQ(extractAll(fixture("copy"), deep.path() / "a" / "b", "", 0, nullptr), 1) << GetLastArchiveError(0);
  EXPECT_EQ(compareWithTree(deep.path() / "a" / "b"), "");

  TempFolder blocked;
  // A folder named readme.txt, not empty, blocks the final rename.
  fs::create_directories(blocked.path() / "readme.txt" / "inside");
  EXPECT_EQ(extractAll(fixture("copy"), blocked.path(), "", 0, nullptr), 0);
  EXPECT_TRUE(fs::is_directory(blocked.path() / "readme.txt" / "inside"));
  // The blocked file's temporary was deleted because it was never committed.
  EXPECT_FALSE(fs::exists(blocked.path() / "readme.txt.koxpart"));
}

TEST(KoxLib, FailuresGiveTheirCodes) {
  TempFolder out;
  const KoxListEntry* first = nullptr;
  uint32_t count = 0;
  // A missing archive is caught by the attribute probe before any open.
  EXPECT_EQ(OpenListArchive((kFixtures / "missing.7z").string().c_str(), 0, nullptr, 0, 0, 0, "", &first, &count), 0u);
  EXPECT_EQ(GetLastArchiveError(0), uint32_t(KOX_ARCHIVE_NOT_FOUND));
  std::string notArchive = (kFixtures / "tree" / "readme.txt").string();
  // A plain text file exists but fails to open as an archive, which opening maps to CANNOT_OPEN.
  EXPECT_EQ(OpenListArchive(notArchive.c_str(), 0, nullptr, 0, 0, 0, "", &first, &count), 0u);
  EXPECT_EQ(GetLastArchiveError(0), uint32_t(KOX_ARCHIVE_CANNOT_OPEN));

  struct Case {
    const char* name;
    uint32_t code;
  } cases[] = {{"..\\outside.txt", KOX_ARCHIVE_ILLEGAL_WILDCARD},
               {"C:\\windows\\x", KOX_ARCHIVE_ILLEGAL_WILDCARD},
               {"no-such-entry.txt", KOX_ARCHIVE_ENTRY_NOT_FOUND}};
  // The two path patterns are rejected before the archive is opened, the third only after matching
  // finds nothing.
  for (const auto& c : cases) {
    const char* names[] = {c.name};
    TSZW_TARGETFILES files{names, 1};
    EXPECT_EQ(ExtractArchive(fixture("copy").c_str(), 1, out.path().string().c_str(), &files, 0, "", nullptr, nullptr,
                             nullptr, alwaysReplace),
              0);
    EXPECT_EQ(GetLastArchiveError(0), c.code) << c.name;
  }
}

}  // namespace
