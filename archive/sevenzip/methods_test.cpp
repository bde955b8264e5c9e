// The methods beyond LZMA: damaged and truncated data of each fails as damage,
// BZip2 reads concatenated streams, and refusals name what they refuse.
#include <gtest/gtest.h>

#include <cstdlib>

#include "archive/sevenzip/archive.h"
#include "archive/sevenzip/bzip2_decoder.h"
#include "archive/sevenzip/extractor.h"
#include "archive/sevenzip/folder_decoder.h"
#include "archive/sevenzip/methods.h"
#include "archive/sevenzip/test_tree.h"

namespace kox::sevenzip {
namespace {

using namespace kox::sevenzip::testing;

struct Failure {
  ErrorKind kind;
  std::string message;
};

// Runs the action and returns the kind and what() text of the first ArchiveError it throws; other
// exceptions pass through. When nothing throws, the test is marked failed and an Io kind with an
// empty message is returned, so the caller still has a value to compare.
Failure failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ArchiveError& error) {
    return {error.kind(), error.what()};
  }
  ADD_FAILURE() << "no failure";
  return {ErrorKind::Io, ""};
}

// Opens the archive from disk and extracts into target with default options, using one fixed
// password source both for opening and for decoding.
void extractAll(const fs::path& archivePath, const fs::path& target, const std::u16string& password = u"") {
  auto passwords = PasswordSource::fixed(password);
  Archive archive = Archive::open(std::make_unique<DiskFile>(archivePath), passwords);
  FileSystemTarget output(target);
  extract(archive, passwords, output, {});
}

// Half text, half random: every coder has real work on both.
std::vector<uint8_t> sampleData() {
  // The numbers i*31 mod 977 follow a pattern (i=1 gives 31, i=32 gives 15), so the 2000 lines
  // compress well, unlike the 60000 bytes from pseudoRandomBytes behind them.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "entry " + std::to_string(i * 31 % 977) + " of the sample table\n";
  std::vector<uint8_t> bytes(text.begin(), text.end());
  auto noise = pseudoRandomBytes(60000, 5);
  bytes.insert(bytes.end(), noise.begin(), noise.end());
  return bytes;
}

// name becomes the suffix of each test name; switches go to the archiver.
struct MethodCase {
  const char* name;
  const char* switches;
};

class DamagedMethod : public ::testing::TestWithParam<MethodCase> {
 protected:
  // One file, not solid, plain header: the packed data starts at offset 32.
  fs::path makeArchive() {
    writeFile(work.path() / "src" / "sample.bin", sampleData());
    fs::path path = work.path() / "a.7z";
    // With -mhc=off the header is not compressed, which the offset 32 in these tests relies on. A
    // nonzero exit is recorded as a failure, but the path is still returned.
    EXPECT_EQ(runSevenZip(work.path() / "src", path, std::string(GetParam().switches) + " -mhc=off"), 0);
    return path;
  }
  TempFolder work;
};

// The first pack stream is damaged at 1/7, 1/2 and 4/5 of its length; a size of 1000 gives file
// offsets 174, 532 and 832. Each copy must fail as Corrupt, with a message that starts with the
// damage prefix and names offset 32, and must leave no output file.
TEST_P(DamagedMethod, FlippedBytesInThePackedDataFailAsDamage) {
  fs::path original = makeArchive();
  auto bytes = readFile(original);
  auto none = PasswordSource::fixed(u"");
  // The undamaged archive is opened only to learn the size of pack stream 0.
  uint64_t packSize = Archive::open(std::make_unique<DiskFile>(original), none).database().packSizes.at(0);
  for (uint64_t at : {packSize / 7, packSize / 2, packSize - packSize / 5}) {
    auto damaged = bytes;
    // XOR 0x24 flips two bits of one packed byte.
    damaged[32 + at] ^= 0x24;
    writeFile(work.path() / "damaged.7z", damaged);
    // The output folder is cleared so the existence check sees only this round.
    fs::remove_all(work.path() / "out");
    Failure failure = failureOf([&] { extractAll(work.path() / "damaged.7z", work.path() / "out"); });
    EXPECT_EQ(failure.kind, ErrorKind::Corrupt) << at << ": " << failure.message;
    EXPECT_EQ(failure.message.rfind("damaged archive: ", 0), 0u) << failure.message;
    EXPECT_NE(failure.message.find("at offset 32"), std::string::npos) << failure.message;
    EXPECT_FALSE(fs::exists(work.path() / "out" / "sample.bin"));
  }
}

// Instead of cutting the file, a copy of the database gets a shorter size for pack stream 0, and
// folder 0 is decoded directly. Keeping 0, 1, half or all but one byte must fail as Corrupt.
TEST_P(DamagedMethod, TruncatedPackedDataFailsAsDamage) {
  fs::path original = makeArchive();
  auto none = PasswordSource::fixed(u"");
  Archive archive = Archive::open(std::make_unique<DiskFile>(original), none);
  uint64_t packSize = archive.database().packSizes.at(0);
  for (uint64_t keep : {uint64_t(0), uint64_t(1), packSize / 2, packSize - 1}) {
    Database cut = archive.database();
    cut.packSizes[0] = keep;
    DecodeContext context{{}, &none, {}};
    Failure failure = failureOf([&] {
      auto folder = openFolder(cut, 0, archive.file(), context);
      std::vector<uint8_t> sink(cut.folders[0].unpackSize());
      // The full unpacked size is asked for, so the decoder must notice that too few packed bytes
      // were given.
      readExact(*folder, sink.data(), sink.size());
    });
    EXPECT_EQ(failure.kind, ErrorKind::Corrupt) << keep << ": " << failure.message;
  }
}

// -m0 and -m1 chain two coders in one folder, and -mf=off keeps the archiver from adding filters
// of its own. The last argument names each instance after the case's name.
INSTANTIATE_TEST_SUITE_P(Methods, DamagedMethod,
                         ::testing::Values(MethodCase{"BZip2", "-m0=BZip2 -mf=off"},
                                           MethodCase{"Ppmd", "-m0=PPMd:o=6:mem=4m -mf=off"},
                                           MethodCase{"PpmdOrder2", "-m0=PPMd:o=2:mem=1m -mf=off"},
                                           MethodCase{"Deflate64", "-m0=Deflate64 -mf=off"},
                                           MethodCase{"DeltaCopy", "-m0=Delta:4 -m1=Copy -mf=off"},
                                           MethodCase{"Arm64Copy", "-m0=ARM64 -m1=Copy -mf=off"},
                                           MethodCase{"RiscVLzma", "-m0=RISCV -m1=LZMA -mf=off"},
                                           MethodCase{"SparcBZip2", "-m0=SPARC -m1=BZip2 -mf=off"}),
                         [](const auto& info) { return std::string(info.param.name); });

// BZip2 data may be several streams one after the other; each stream's block
// CRCs are checked.
TEST(BZip2Streams, ConcatenatedStreamsDecodeAsOneAndBlockCrcsAreChecked) {
  // Two separately made .bz2 files are joined. Decoding the joined bytes must give both inputs in
  // order and nothing after them.
  TempFolder work;
  auto first = sampleData();
  auto second = pseudoRandomBytes(250000, 9);  // more than one 100k block
  writeFile(work.path() / "one" / "first.bin", first);
  writeFile(work.path() / "two" / "second.bin", second);
  ASSERT_EQ(runSevenZip(work.path() / "one", work.path() / "first.bz2", "-tbzip2"), 0);
  ASSERT_EQ(runSevenZip(work.path() / "two", work.path() / "second.bz2", "-tbzip2 -mx=1"), 0);
  auto firstStream = readFile(work.path() / "first.bz2");
  auto secondStream = readFile(work.path() / "second.bz2");
  std::vector<uint8_t> joined = firstStream;
  joined.insert(joined.end(), secondStream.begin(), secondStream.end());
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());

  auto decode = [&](const std::vector<uint8_t>& data) {
    MemoryFile file(data);
    auto decoder = makeBZip2Decoder(std::make_unique<FileRegionSource>(file, 0, data.size()), expected.size());
    std::vector<uint8_t> out(expected.size());
    readExact(*decoder, out.data(), out.size());
    uint8_t extra;
    // After the declared size, read must return 0.
    EXPECT_EQ(decoder->read(&extra, 1), 0u);
    return out;
  };
  EXPECT_EQ(decode(joined), expected);

  // The block CRC of the second stream's first block: after "BZh1" and the
  // 6-byte block signature.
  auto badCrc = joined;
  // XOR 0x01 changes one bit of that CRC, so the block no longer matches it.
  badCrc[firstStream.size() + 10] ^= 0x01;
  Failure failure = failureOf([&] { decode(badCrc); });
  EXPECT_EQ(failure.kind, ErrorKind::Corrupt);
  EXPECT_NE(failure.message.find("BZip2 block CRC mismatch"), std::string::npos) << failure.message;

  // Something that is no stream behind the first one.
  auto trailing = firstStream;
  // Four bytes that are not a valid stream follow a complete stream. Asking for 10 bytes more than
  // the first stream holds forces the decoder into them, and it must fail as Corrupt.
  trailing.insert(trailing.end(), {'B', 'Z', 'x', '9'});
  failure = failureOf([&] {
    MemoryFile file(trailing);
    auto decoder = makeBZip2Decoder(std::make_unique<FileRegionSource>(file, 0, trailing.size()), first.size() + 10);
    std::vector<uint8_t> out(first.size() + 10);
    readExact(*decoder, out.data(), out.size());
  });
  EXPECT_EQ(failure.kind, ErrorKind::Corrupt);
}

// A known id prints its name with the hex in parentheses. An unknown id prints only the hex, two
// digits per byte, so 0x7F0102 gives six digits.
TEST(MethodNames, IdsPrintAsSevenZipShowsThem) {
  EXPECT_EQ(describeMethod(0x04F71101), "ZStandard (04F71101)");
  EXPECT_EQ(describeMethod(0x21), "LZMA2 (21)");
  EXPECT_EQ(describeMethod(0x00), "Copy (00)");
  EXPECT_EQ(describeMethod(0x0A), "ARM64 (0A)");
  EXPECT_EQ(describeMethod(0x040109), "Deflate64 (040109)");
  EXPECT_EQ(describeMethod(0x7F0102), "7F0102");
}

// Every refusal says what is refused, with the kind the library maps to its codes.
TEST(Refusals, NameWhatIsRefused) {
  // One small text file is packed several ways and damaged in different ways. For each archive,
  // the test checks the error kind and the start of the message.
  TempFolder work;
  writeFile(work.path() / "src" / "a.txt", std::string("some text for the archive\n"));
  // The old a.7z is removed first, so each call returns the bytes of a freshly written archive.
  auto make = [&](const std::string& switches) {
    fs::path path = work.path() / "a.7z";
    fs::remove(path);
    EXPECT_EQ(runSevenZip(work.path() / "src", path, switches), 0);
    return readFile(path);
  };

  // An x86 BCJ id (4 bytes) rewritten into ZStandard's.
  auto zstd = make("-m0=BCJ -m1=Copy -mhc=off");
  // The patch must succeed; otherwise the case below would run on the unpatched archive.
  ASSERT_TRUE(patchHeaderBytes(zstd, {0x03, 0x03, 0x01, 0x03}, {0x04, 0xF7, 0x11, 0x01}));
  writeFile(work.path() / "zstd.7z", zstd);
  // A method nobody knows, in place of Copy's one-byte id 00 (which precedes
  // its coder flag byte 01 in the folder record).
  auto unknown = make("-m0=Copy -mhc=off");
  // By the header layout, flag byte 01 means an id size of 1 with no other flag set. Matching
  // three bytes ties the pattern to this coder record.
  ASSERT_TRUE(patchHeaderBytes(unknown, {0x01, 0x00, 0x0C}, {0x01, 0x7E, 0x0C}));
  writeFile(work.path() / "unknown.7z", unknown);
  // Plain text with no 7z signature.
  writeFile(work.path() / "text.7z", std::string("just some text, long enough to look like a header....."));
  auto damagedHeader = make("-m0=Copy -mhc=off");
  // With an uncompressed header at the end of the file, this byte lies inside the header, so the
  // header CRC no longer matches.
  damagedHeader[damagedHeader.size() - 3] ^= 0xFF;
  writeFile(work.path() / "header.7z", damagedHeader);
  make("-m0=PPMd -pSecret");
  // make leaves the encrypted archive as a.7z; the copy keeps it under its own name.
  fs::copy_file(work.path() / "a.7z", work.path() / "secret.7z");

  struct Case {
    const char* file;
    const char16_t* password;
    ErrorKind kind;
    const char* message;  // expected start of the message
  } cases[] = {
      {"zstd.7z", u"", ErrorKind::Unsupported, "unsupported compression method ZStandard (04F71101)"},
      {"unknown.7z", u"", ErrorKind::Unsupported, "unsupported compression method 7E"},
      {"text.7z", u"", ErrorKind::Corrupt, "not a 7z archive"},
      {"header.7z", u"", ErrorKind::Corrupt, "damaged archive: the archive header has a bad CRC"},
      {"secret.7z", u"Wrong", ErrorKind::WrongPassword, "wrong password"},
  };
  // Every case extracts into the same folder. rfind at 0 checks that the message starts with the
  // expected text.
  for (const auto& c : cases) {
    Failure failure = failureOf([&] { extractAll(work.path() / c.file, work.path() / "out", c.password); });
    EXPECT_EQ(failure.kind, c.kind) << c.file << ": " << failure.message;
    EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << c.file << ": " << failure.message;
  }
}

}  // namespace
}  // namespace kox::sevenzip
