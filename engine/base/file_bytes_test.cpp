/*
 * Exercises the binary file helpers against a scratch folder per test: missing paths, folders,
 * empty files, byte-exact round trips, and replace-versus-append writes. Each test gets its own
 * folder under the system temp directory, emptied before the test and removed after it. Results
 * are checked against what std::ifstream reads back, which does not depend on the code under test.
 */
#include "engine/base/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kox {
namespace {

namespace fs = std::filesystem;

class FileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, so no two tests share files. remove_all first
    // clears whatever an interrupted earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("kox_file_bytes_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Reads through a C++ stream rather than readFileBytes, so a write is confirmed by a second,
  // independent reader.
  std::string onDisk(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(FileBytesTest, MissingFileOrFolderIsMissing) {
  // The second name also lacks its parent folder; the header promises kMissing for both cases, not
  // kCannotOpen.
  for (const char* name : {"absent.txt", "absent folder/absent.txt"}) {
    FileBytes read = readFileBytes(path(name));
    EXPECT_EQ(read.status, FileRead::kMissing) << name;
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_FALSE(readFileIfReadable(path(name)).has_value());
  }
}

TEST_F(FileBytesTest, FolderIsNoReadableFile) {
  fs::create_directories(dir_ / "sub");
  // Windows refuses to open it, Linux opens it and refuses to read it.
  const FileRead status = readFileBytes(path("sub")).status;
  EXPECT_TRUE(status == FileRead::kCannotOpen || status == FileRead::kCannotRead);
  EXPECT_FALSE(readFileIfReadable(path("sub")).has_value());
}

TEST_F(FileBytesTest, EmptyFileIsReadAsNoBytes) {
  // Constructing and discarding the stream leaves a zero-length file behind.
  std::ofstream(dir_ / "empty.txt", std::ios::binary);
  FileBytes read = readFileBytes(path("empty.txt"));
  EXPECT_EQ(read.status, FileRead::kRead);
  EXPECT_EQ(read.bytes, "");
  ASSERT_TRUE(readFileIfReadable(path("empty.txt")).has_value());
}

TEST_F(FileBytesTest, BytesRoundTripWithoutTranslation) {
  // NUL, lone CR, CR LF, a Ctrl-Z (text-mode end of file on Windows) and
  // bytes above 127, larger than one read buffer so the pieces are joined.
  std::string bytes("a\0b\rc\r\nd\x1a" "e\xff\n", 11);
  while (bytes.size() < 200 * 1024) bytes += bytes;
  // Doubling the 11-byte seed until it reaches 200 KiB gives 11 x 2^15 = 360448 bytes, about five
  // and a half 64 KiB read buffers, so the reader must join several fread chunks.
  ASSERT_EQ(writeFileBytes(path("bytes.bin"), bytes), FileWrite::kWritten);
  EXPECT_EQ(onDisk("bytes.bin"), bytes);
  FileBytes read = readFileBytes(path("bytes.bin"));
  EXPECT_EQ(read.status, FileRead::kRead);
  EXPECT_EQ(read.bytes, bytes);
}

TEST_F(FileBytesTest, WriteReplacesAndAppendAdds) {
  ASSERT_EQ(writeFileBytes(path("f.txt"), "a longer first content"), FileWrite::kWritten);
  // The second content is shorter, so any tail of the first would still show if writing did not
  // truncate.
  ASSERT_EQ(writeFileBytes(path("f.txt"), "short\r\n"), FileWrite::kWritten);
  EXPECT_EQ(onDisk("f.txt"), "short\r\n");
  ASSERT_EQ(appendFileBytes(path("f.txt"), "more\n"), FileWrite::kWritten);
  EXPECT_EQ(onDisk("f.txt"), "short\r\nmore\n");
  ASSERT_EQ(appendFileBytes(path("new.txt"), "x"), FileWrite::kWritten);
  EXPECT_EQ(onDisk("new.txt"), "x");
}

TEST_F(FileBytesTest, WriteIntoMissingFolderCannotCreate) {
  const std::string target = path("no such folder/f.txt");
  EXPECT_EQ(writeFileBytes(target, "x"), FileWrite::kCannotCreate);
  EXPECT_EQ(appendFileBytes(target, "x"), FileWrite::kCannotCreate);
  // A failed create must not make the missing folder as a side effect.
  EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
}

}  // namespace
}  // namespace kox
