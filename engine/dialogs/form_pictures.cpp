#include "engine/dialogs/form_pictures.h"

#include <string>
#include <string_view>

#include "engine/base/error.h"

namespace kox {

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12;  // OS/2 bitmaps: not shown
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kInfoHeaderWithMasks = 52;  // version 2 and later hold the masks themselves
constexpr uint32_t kMaskBytes = 12;

// Compression kinds of the info header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5;

// Field offsets from the start of the ".bmp" file.
constexpr size_t kPixelOffsetAt = 10, kHeaderSizeAt = 14, kWidthAt = 18, kHeightAt = 22, kPlanesAt = 26,
                 kBitsAt = 28, kCompressionAt = 30, kColorsUsedAt = 46, kColorsImportantAt = 50;

uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void write32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

[[noreturn]] void damaged(const std::string& what) { throw EngineError("damaged picture: " + what); }

bool validBits(uint32_t compression, uint16_t bits) {
  if (compression == kBitFields) return bits == 16 || bits == 32;
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The ".bmp" file itself, every field checked against its bytes.
std::optional<FormBitmap> bitmapFile(std::span<const uint8_t> file) {
  if (file.size() < kFileHeader + 4)
    damaged("its " + std::to_string(file.size()) + " bytes cannot hold the bitmap headers");
  if (file[0] != 'B' || file[1] != 'M') damaged("the bitmap does not start with \"BM\"");
  const uint32_t pixelOffset = read32(file, kPixelOffsetAt);
  if (pixelOffset > file.size())
    damaged("the pixel offset " + std::to_string(pixelOffset) + " lies past the " + std::to_string(file.size()) +
            " bytes of the bitmap");
  const uint32_t headerSize = read32(file, kHeaderSizeAt);
  if (headerSize == kCoreHeader) return std::nullopt;
  if (headerSize < kInfoHeader) damaged("the info header size " + std::to_string(headerSize) + " is below 40");
  if (kFileHeader + uint64_t{headerSize} > pixelOffset)
    damaged("the info header (" + std::to_string(headerSize) + " bytes) runs past the pixel offset " +
            std::to_string(pixelOffset));

  const auto width = static_cast<int32_t>(read32(file, kWidthAt));
  const auto height = static_cast<int32_t>(read32(file, kHeightAt));
  const uint16_t planes = read16(file, kPlanesAt);
  const uint16_t bits = read16(file, kBitsAt);
  const uint32_t compression = read32(file, kCompressionAt);
  const uint32_t colorsUsed = read32(file, kColorsUsedAt);

  if (compression == kRle8 || compression == kRle4 || compression == kJpeg || compression == kPng)
    return std::nullopt;
  if (compression != kRgb && compression != kBitFields)
    damaged("the compression kind " + std::to_string(compression) + " is unknown");
  if (planes != 1) damaged("the bitmap has " + std::to_string(planes) + " planes, not 1");
  if (!validBits(compression, bits)) damaged(std::to_string(bits) + " bits per pixel are not possible");
  if (width <= 0 || height == 0)
    damaged("the size " + std::to_string(width) + " x " + std::to_string(height) + " is empty or negative");

  // The colour table (1, 4, 8 bits) or masks, then an optional palette that
  // deeper bitmaps may carry and that is not needed to show them.
  const uint64_t maxColors = bits <= 8 ? uint64_t{1} << bits : 0;
  if (bits <= 8 && colorsUsed > maxColors)
    damaged("the colour table of " + std::to_string(colorsUsed) + " entries is larger than " +
            std::to_string(bits) + " bits can index");
  const uint64_t colors = bits <= 8 ? (colorsUsed != 0 ? colorsUsed : maxColors) : 0;
  const uint64_t tableEntries = bits <= 8 ? colors : colorsUsed;
  const bool masksBehindHeader = compression == kBitFields && headerSize < kInfoHeaderWithMasks;
  const uint64_t tableEnd =
      kFileHeader + uint64_t{headerSize} + (masksBehindHeader ? kMaskBytes : 0) + 4 * tableEntries;
  if (tableEnd > pixelOffset)
    damaged(std::string(masksBehindHeader ? "the bit-field masks and colour table" : "the colour table") + " (" +
            std::to_string(tableEntries) + (masksBehindHeader ? " entries) run" : " entries) runs") +
            " past the pixel offset " + std::to_string(pixelOffset));

  // Rows are padded to 32 bits; both factors are checked before they multiply.
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{height}) : uint64_t(height);
  const uint64_t available = file.size() - pixelOffset;
  if (stride > available / rows)
    damaged(std::to_string(rows) + " rows of " + std::to_string(stride) + " bytes do not fit in the " +
            std::to_string(available) + " bytes after the pixel offset");

  FormBitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitsPerPixel = bits;
  bitmap.pixels = file.subspan(pixelOffset, static_cast<size_t>(stride * rows));
  bitmap.info.assign(file.begin() + kHeaderSizeAt, file.begin() + kHeaderSizeAt + kInfoHeader);
  write32(bitmap.info, 0, kInfoHeader);
  write32(bitmap.info, kColorsUsedAt - kHeaderSizeAt, static_cast<uint32_t>(colors));
  write32(bitmap.info, kColorsImportantAt - kHeaderSizeAt, 0);
  if (compression == kBitFields) {
    // Masks follow the 40-byte header, wherever the file kept them.
    const size_t masksAt = kHeaderSizeAt + (masksBehindHeader ? headerSize : kInfoHeader);
    bitmap.info.insert(bitmap.info.end(), file.begin() + masksAt, file.begin() + masksAt + kMaskBytes);
  }
  const size_t tableAt = kHeaderSizeAt + headerSize;
  bitmap.info.insert(bitmap.info.end(), file.begin() + tableAt, file.begin() + tableAt + colors * 4);
  return bitmap;
}

// A sized ".bmp" file: 32-bit size, then the file; size 0 is an empty bitmap.
std::optional<FormBitmap> sizedBitmapFile(std::span<const uint8_t> data) {
  if (data.size() < 4) damaged("the " + std::to_string(data.size()) + " bytes cannot hold the bitmap's size");
  const uint32_t size = read32(data, 0);
  if (size == 0) return std::nullopt;
  if (size > data.size() - 4)
    damaged("the bitmap announces " + std::to_string(size) + " bytes but " + std::to_string(data.size() - 4) +
            " follow");
  return bitmapFile(data.subspan(4, size));
}

}  // namespace

std::optional<FormBitmap> bitmapOfPicture(std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  // Picture data starts with the class name; glyph data straight with the size.
  if (data[0] > 0 && data[0] < 64 && 1u + data[0] <= data.size()) {
    const std::string_view className(reinterpret_cast<const char*>(data.data()) + 1, data[0]);
    if (className.size() > 1 && className[0] == 'T') {
      if (className == "TBitmap") return sizedBitmapFile(data.subspan(1 + data[0]));
      // Another graphic class, unless it is glyph data whose size bytes look like one.
      if (data.size() < 6 || data[4] != 'B' || data[5] != 'M') return std::nullopt;
    }
  }
  return sizedBitmapFile(data);
}

}  // namespace kox
