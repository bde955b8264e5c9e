/*
 * Opens a 7z archive. It checks the 32-byte signature header at the file start, then reads and
 * CRC-checks the next header that the signature header points to, and parses that header into the
 * archive's database. When that header is an EncodedHeader, decodeHeader unpacks it through the
 * first folder it describes, and the loop parses the result again, up to kMaxHeaderLevels times.
 * readRegion does the raw reads here and throws on a short file rather than returning fewer bytes.
 */
#include "archive/sevenzip/archive.h"

#include <cstring>
#include <vector>

#include "archive/sevenzip/crc32.h"
#include "archive/sevenzip/folder_decoder.h"
#include "archive/sevenzip/header_parser.h"
#include "archive/sevenzip/header_reader.h"

namespace kox::sevenzip {
namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr uint64_t kSignatureHeaderSize = 32;
// An encoded header may itself be encoded; real archives use one level.
constexpr int kMaxHeaderLevels = 4;

// Loops because readAt may return fewer bytes than asked for; a zero return means the file ended
// before offset + size, which raises Corrupt.
std::vector<uint8_t> readRegion(RandomAccessFile& file, uint64_t offset, uint64_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    size_t got = file.readAt(offset + done, bytes.data() + done, bytes.size() - done);
    if (got == 0) corrupt("the archive is truncated");
    done += got;
  }
  return bytes;
}

// Decodes the header that an EncodedHeader describes.
std::vector<uint8_t> decodeHeader(HeaderReader& reader, RandomAccessFile& file, DecodeContext& context,
                                  bool& encrypted) {
  Database streamsOnly;
  placeStreams(parseStreamsInfo(reader), kSignatureHeaderSize, file.size(), streamsOnly);
  if (streamsOnly.folders.empty()) corrupt("an encoded header without data");
  const Folder& folder = streamsOnly.folders[0];
  // Checked before the buffer is allocated, so a forged unpack size cannot force a huge
  // allocation.
  if (folder.unpackSize() > context.limits.maxHeaderSize) fail(ErrorKind::Limit, "the archive header is too large");
  encrypted = folder.isEncrypted();
  std::vector<uint8_t> header(static_cast<size_t>(folder.unpackSize()));
  try {
    auto source = openFolder(streamsOnly, 0, file, context);
    readExact(*source, header.data(), header.size());
    // The CRC is optional; a folder without one is accepted as decoded.
    if (folder.crc && crc32(header.data(), header.size()) != *folder.crc) corrupt("the archive header has a bad CRC");
  } catch (const ArchiveError& error) {
    // A wrong password for an encrypted header shows up as Corrupt, from the decoder or the CRC
    // check, so only that case is renamed; every other error is rethrown unchanged.
    if (encrypted && error.kind() == ErrorKind::Corrupt)
      fail(ErrorKind::WrongPassword, "wrong password: the archive header cannot be decrypted");
    throw;
  }
  return header;
}

}  // namespace

Archive Archive::open(std::unique_ptr<RandomAccessFile> file, PasswordSource& password, const DecodeLimits& limits) {
  Archive archive;
  archive.file_ = std::move(file);
  RandomAccessFile& in = *archive.file_;
  if (in.size() < kSignatureHeaderSize) notAnArchive("too short");
  auto start = readRegion(in, 0, kSignatureHeaderSize);
  if (std::memcmp(start.data(), kSignature, sizeof kSignature) != 0) notAnArchive();
  if (start[6] != 0) unsupported("7z format version " + std::to_string(start[6]));
  HeaderReader fields(std::span<const uint8_t>(start).subspan(8));
  uint32_t startCrc = fields.readUInt32();
  // The stored CRC covers bytes 12 to 31, which hold the next header's offset, size and CRC read
  // below.
  if (crc32(start.data() + 12, 20) != startCrc) corrupt("the signature header has a bad CRC");
  uint64_t nextOffset = fields.readUInt64();
  uint64_t nextSize = fields.readUInt64();
  uint32_t nextCrc = fields.readUInt32();
  if (nextSize == 0) return archive;  // an empty archive
  uint64_t available = in.size() - kSignatureHeaderSize;
  // Written as a subtraction so offset + size cannot overflow: with 100 bytes available, offset 90
  // and size 20 give 20 > 10 and fail.
  if (nextOffset > available || nextSize > available - nextOffset) corrupt("the archive is truncated");
  if (nextSize > limits.maxHeaderSize) fail(ErrorKind::Limit, "the archive header is too large");
  auto header = readRegion(in, kSignatureHeaderSize + nextOffset, nextSize);
  if (crc32(header.data(), header.size()) != nextCrc) corrupt("the archive header has a bad CRC");

  DecodeContext context{limits, &password, {}};
  const uint64_t headerOffset = kSignatureHeaderSize + nextOffset;
  // Each pass either parses a plain header and returns, or decodes one encoded level and loops;
  // levels 0 to 3 may decode, so level 4 must hold a plain header.
  for (int level = 0;; ++level) {
    HeaderReader reader(header);
    uint8_t id = reader.readByte();
    if (id == property::kHeader) {
      try {
        parseHeader(reader, kSignatureHeaderSize, in.size(), archive.database_);
      } catch (const ArchiveError& error) {
        // Errors at the first level name the header's file offset; a decoded header has no file
        // offset to report.
        rethrowWithLocation(error, level == 0 ? "in the archive header at offset " + std::to_string(headerOffset)
                                              : "in the packed archive header");
      }
      return archive;
    }
    if (id != property::kEncodedHeader) corrupt("unknown header type at offset " + std::to_string(headerOffset));
    if (level >= kMaxHeaderLevels) corrupt("too many levels of encoded headers");
    HeaderReader encodedReader(header);
    encodedReader.readByte();
    bool encrypted = false;
    header = decodeHeader(encodedReader, in, context, encrypted);
    // Stays true once any level was encrypted.
    archive.database_.headerEncrypted = archive.database_.headerEncrypted || encrypted;
  }
}

}  // namespace kox::sevenzip
