/*
 * Turns the picture and glyph properties of dialog definitions into bitmaps and icons, checking
 * each header field against the bytes before any slice is handed on. bitmapOfPicture strips an
 * optional class name, sizedBitmapFile strips the 32-bit size, and bitmapFile checks the ".bmp"
 * headers and builds a FormBitmap: a rebuilt 40-byte header with its masks and table, and a pixel
 * span into the input. iconOfPicture needs the "TIcon" class name, takes the ".ico" with or
 * without a size prefix, and iconFile checks every image with checkIconImage and keeps the best
 * one. Damage throws through damaged, while kinds that are not shown give nullopt. Both results
 * hold spans into the caller's bytes, which must outlive them.
 */
#include "engine/dialogs/form_pictures.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "engine/base/error.h"

namespace kox {

namespace {

// The info header starts right behind these 14 bytes, which is why kHeaderSizeAt has the same
// value.
constexpr size_t kFileHeader = 14;
constexpr uint32_t kCoreHeader = 12;  // OS/2 bitmaps: not shown
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kInfoHeaderWithMasks = 52;  // version 2 and later hold the masks themselves
// Three 32-bit masks (red, green, blue) of the bit-field compression.
constexpr uint32_t kMaskBytes = 12;

// Compression kinds of the info header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kJpeg = 4, kPng = 5;

// Field offsets from the start of the ".bmp" file.
constexpr size_t kPixelOffsetAt = 10, kHeaderSizeAt = 14, kWidthAt = 18, kHeightAt = 22, kPlanesAt = 26,
                 kBitsAt = 28, kCompressionAt = 30, kColorsUsedAt = 46, kColorsImportantAt = 50;

// Little-endian read. The top byte is widened to unsigned before its shift so that a byte of 0x80
// or more cannot overflow int. Callers must already have checked that at + 3 lies inside bytes.
uint32_t read32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t read16(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Little-endian write into a vector that must already hold at + 4 bytes.
void write32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every failure in this file goes through here, so each message starts with "damaged picture: ".
[[noreturn]] void damaged(const std::string& what) { throw EngineError("damaged picture: " + what); }

// Bit fields allow only 16 or 32 bits. Every other kind allows the six standard depths.
bool validBits(uint32_t compression, uint16_t bits) {
  if (compression == kBitFields) return bits == 16 || bits == 32;
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The ".bmp" file itself, every field checked against its bytes.
std::optional<FormBitmap> bitmapFile(std::span<const uint8_t> file) {
  // 18 bytes cover the pixel offset (10..13) and the header size (14..17), which are read first.
  // The checks at the header size then guarantee 54 bytes, enough for the remaining fields up to
  // offset 53.
  if (file.size() < kFileHeader + 4)
    damaged("its " + std::to_string(file.size()) + " bytes cannot hold the bitmap headers");
  if (file[0] != 'B' || file[1] != 'M') damaged("the bitmap does not start with \"BM\"");
  const uint32_t pixelOffset = read32(file, kPixelOffsetAt);
  // An offset equal to the size is let through here. The rows check below then fails it, because
  // at least one row of at least 4 bytes is needed.
  if (pixelOffset > file.size())
    damaged("the pixel offset " + std::to_string(pixelOffset) + " lies past the " + std::to_string(file.size()) +
            " bytes of the bitmap");
  const uint32_t headerSize = read32(file, kHeaderSizeAt);
  // OS/2 bitmaps are left out quietly, before any of their other fields are trusted.
  if (headerSize == kCoreHeader) return std::nullopt;
  if (headerSize < kInfoHeader) damaged("the info header size " + std::to_string(headerSize) + " is below 40");
  // Widened to 64 bits so that a huge header size such as 0xFFFFFFF0 cannot wrap around. Example:
  // header 40 with pixel offset 50 gives 54 > 50, so it is damaged.
  if (kFileHeader + uint64_t{headerSize} > pixelOffset)
    damaged("the info header (" + std::to_string(headerSize) + " bytes) runs past the pixel offset " +
            std::to_string(pixelOffset));

  const auto width = static_cast<int32_t>(read32(file, kWidthAt));
  const auto height = static_cast<int32_t>(read32(file, kHeightAt));
  const uint16_t planes = read16(file, kPlanesAt);
  const uint16_t bits = read16(file, kBitsAt);
  const uint32_t compression = read32(file, kCompressionAt);
  const uint32_t colorsUsed = read32(file, kColorsUsedAt);

  // Compressed kinds are valid but not shown, so they give nullopt before planes and bits are
  // checked.
  if (compression == kRle8 || compression == kRle4 || compression == kJpeg || compression == kPng)
    return std::nullopt;
  if (compression != kRgb && compression != kBitFields)
    damaged("the compression kind " + std::to_string(compression) + " is unknown");
  if (planes != 1) damaged("the bitmap has " + std::to_string(planes) + " planes, not 1");
  if (!validBits(compression, bits)) damaged(std::to_string(bits) + " bits per pixel are not possible");
  // A negative height is allowed (top-down rows), but a zero height or a non-positive width is
  // not.
  if (width <= 0 || height == 0)
    damaged("the size " + std::to_string(width) + " x " + std::to_string(height) + " is empty or negative");

  // The colour table (1, 4, 8 bits) or masks, then an optional palette that
  // deeper bitmaps may carry and that is not needed to show them.
  const uint64_t maxColors = bits <= 8 ? uint64_t{1} << bits : 0;
  if (bits <= 8 && colorsUsed > maxColors)
    damaged("the colour table of " + std::to_string(colorsUsed) + " entries is larger than " +
            std::to_string(bits) + " bits can index");
  // Colours used 0 means a full table: 4 bits gives 16 entries, 8 bits gives 256. Deeper bitmaps
  // get no table in the result.
  const uint64_t colors = bits <= 8 ? (colorsUsed != 0 ? colorsUsed : maxColors) : 0;
  // For 16, 24 and 32 bits, colours used counts an optional palette. It must fit before the pixel
  // offset but is never copied. Example: 24 bits with 3 colours reserves 12 bytes.
  const uint64_t tableEntries = bits <= 8 ? colors : colorsUsed;
  // Only headers shorter than 52 bytes keep the masks behind them. Version 4 and 5 headers hold
  // them inside.
  const bool masksBehindHeader = compression == kBitFields && headerSize < kInfoHeaderWithMasks;
  // Example: 16-bit bit fields with a 40-byte header need 14 + 40 + 12 = 66 bytes before the
  // pixels. A colours-used value of 0x40000000 cannot overflow, because the sum is 64-bit.
  const uint64_t tableEnd =
      kFileHeader + uint64_t{headerSize} + (masksBehindHeader ? kMaskBytes : 0) + 4 * tableEntries;
  if (tableEnd > pixelOffset)
    damaged(std::string(masksBehindHeader ? "the bit-field masks and colour table" : "the colour table") + " (" +
            std::to_string(tableEntries) + (masksBehindHeader ? " entries) run" : " entries) runs") +
            " past the pixel offset " + std::to_string(pixelOffset));

  // Rows are padded to 32 bits; both factors are checked before they multiply.
  const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  // The negation happens in 64 bits, so a height of INT32_MIN becomes 2147483648 rows without
  // signed overflow.
  const uint64_t rows = height < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{height}) : uint64_t(height);
  // This cannot wrap, because the pixel offset was checked against the size above.
  const uint64_t available = file.size() - pixelOffset;
  // Dividing instead of multiplying keeps huge sizes from overflowing. rows is never 0 because
  // height was checked. Example: 2 rows of 8 bytes with 12 bytes available gives 12 / 2 = 6 < 8,
  // so it is damaged.
  if (stride > available / rows)
    damaged(std::to_string(rows) + " rows of " + std::to_string(stride) + " bytes do not fit in the " +
            std::to_string(available) + " bytes after the pixel offset");

  FormBitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitsPerPixel = bits;
  // Exactly the described rows. Any bytes behind them are left out of the span.
  bitmap.pixels = file.subspan(pixelOffset, static_cast<size_t>(stride * rows));
  // Only the 40 fields common to all versions are kept. The extra fields of a version-4 or
  // version-5 header are dropped, and its size field is rewritten to 40.
  bitmap.info.assign(file.begin() + kHeaderSizeAt, file.begin() + kHeaderSizeAt + kInfoHeader);
  write32(bitmap.info, 0, kInfoHeader);
  // The count is made to match what is appended below. A "full table" 0 becomes explicit (for
  // example 16 at 4 bits), and a deeper bitmap's unused palette becomes 0.
  write32(bitmap.info, kColorsUsedAt - kHeaderSizeAt, static_cast<uint32_t>(colors));
  write32(bitmap.info, kColorsImportantAt - kHeaderSizeAt, 0);
  if (compression == kBitFields) {
    // Masks follow the 40-byte header, wherever the file kept them.
    const size_t masksAt = kHeaderSizeAt + (masksBehindHeader ? headerSize : kInfoHeader);
    bitmap.info.insert(bitmap.info.end(), file.begin() + masksAt, file.begin() + masksAt + kMaskBytes);
  }
  // colors is nonzero only at 1, 4 or 8 bits, which never carry masks. So the table starts right
  // behind the file's own header, whatever its size.
  const size_t tableAt = kHeaderSizeAt + headerSize;
  bitmap.info.insert(bitmap.info.end(), file.begin() + tableAt, file.begin() + tableAt + colors * 4);
  return bitmap;
}

// A sized ".bmp" file: 32-bit size, then the file; size 0 is an empty bitmap.
std::optional<FormBitmap> sizedBitmapFile(std::span<const uint8_t> data) {
  // The 32-bit size must be readable before anything else.
  if (data.size() < 4) damaged("the " + std::to_string(data.size()) + " bytes cannot hold the bitmap's size");
  const uint32_t size = read32(data, 0);
  // A zero size stands for an empty bitmap, not damage.
  if (size == 0) return std::nullopt;
  // Subtracting cannot wrap, because at least 4 bytes were checked above.
  if (size > data.size() - 4)
    damaged("the bitmap announces " + std::to_string(size) + " bytes but " + std::to_string(data.size() - 4) +
            " follow");
  // Any bytes after the announced size are ignored.
  return bitmapFile(data.subspan(4, size));
}

// A 6-byte directory followed by one 16-byte entry per image.
constexpr size_t kIconDirectory = 6, kIconEntry = 16;
// Only the first four bytes of the PNG signature are compared.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G'};

// One image of an ".ico" file: a PNG file, or an info header whose colour
// rows and transparency mask fit the image's bytes.
void checkIconImage(std::span<const uint8_t> image, size_t index) {
  const std::string which = "icon image " + std::to_string(index);
  // A PNG image is taken as it is; nothing past its signature is checked.
  if (image.size() >= 4 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) return;
  // Forty bytes cover every field read below, the last being colours used at offsets 32..35.
  if (image.size() < kInfoHeader)
    damaged("the " + std::to_string(image.size()) + " bytes of " + which + " cannot hold its header");
  const uint32_t headerSize = read32(image, 0);
  if (headerSize < kInfoHeader || headerSize > image.size())
    damaged("the header size " + std::to_string(headerSize) + " of " + which + " does not fit its " +
            std::to_string(image.size()) + " bytes");
  const auto width = static_cast<int32_t>(read32(image, 4));
  const auto doubledHeight = static_cast<int32_t>(read32(image, 8));
  const uint16_t bits = read16(image, 14);
  const uint32_t compression = read32(image, 16);
  const uint32_t colorsUsed = read32(image, 32);
  if (compression != kRgb && compression != kBitFields)
    damaged("the compression kind " + std::to_string(compression) + " of " + which + " is not possible");
  if (!validBits(compression, bits)) damaged(std::to_string(bits) + " bits per pixel of " + which + " are not possible");
  // The header height counts the colour rows plus the mask rows, so it must be positive and even.
  // Top-down icon images are refused.
  if (width <= 0 || doubledHeight <= 0 || doubledHeight % 2 != 0)
    damaged("the size " + std::to_string(width) + " x " + std::to_string(doubledHeight) + " of " + which +
            " is empty, negative or not doubled");
  // The same table limit as for bitmaps, with 1 << bits widened to 64 bits before the comparison.
  if (bits <= 8 && colorsUsed > (uint64_t{1} << bits))
    damaged("the colour table of " + std::to_string(colorsUsed) + " entries of " + which + " is larger than " +
            std::to_string(bits) + " bits can index");
  const uint64_t colors = bits <= 8 ? (colorsUsed != 0 ? colorsUsed : uint64_t{1} << bits) : 0;
  const uint64_t masks = compression == kBitFields && headerSize < kInfoHeaderWithMasks ? kMaskBytes : 0;
  const uint64_t rows = static_cast<uint64_t>(doubledHeight / 2);
  const uint64_t colorStride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
  // The transparency mask has 1 bit per pixel, padded to 32 bits. A width of 16 gives 4 bytes per
  // row.
  const uint64_t maskStride = (uint64_t{static_cast<uint32_t>(width)} + 31) / 32 * 4;
  // Example: a 16 x 16 image at 32 bits needs 40 + 16 * (64 + 4) = 1128 bytes.
  const uint64_t needed = headerSize + masks + 4 * colors + rows * (colorStride + maskStride);
  if (needed > image.size())
    damaged(which + " needs " + std::to_string(needed) + " bytes but has " + std::to_string(image.size()));
}

// The ".ico" file itself; nullopt for a cursor or an icon without images.
std::optional<FormIcon> iconFile(std::span<const uint8_t> file) {
  // The directory must be readable before its count is trusted.
  if (file.size() < kIconDirectory)
    damaged("its " + std::to_string(file.size()) + " bytes cannot hold the icon directory");
  if (read16(file, 0) != 0) damaged("the icon directory does not start with 0");
  const uint16_t type = read16(file, 2);
  // A cursor is not shown and gives nullopt. Any type other than 1 or 2 is damage.
  if (type == 2) return std::nullopt;
  if (type != 1) damaged("the icon directory has the type " + std::to_string(type) + ", not 1");
  const uint16_t count = read16(file, 4);
  // size_t arithmetic. The largest count, 65535, gives 1048566 bytes, which cannot overflow.
  if (kIconDirectory + size_t{count} * kIconEntry > file.size())
    damaged("the " + std::to_string(count) + " icon entries run past the " + std::to_string(file.size()) +
            " bytes of the icon");
  std::optional<FormIcon> best;
  uint16_t bestBits = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kIconDirectory + i * kIconEntry;
    // The directory entry's width and height are used for the choice, not those in the image
    // header. A byte of 0 stands for 256.
    const int width = file[entry] == 0 ? 256 : file[entry];
    const int height = file[entry + 1] == 0 ? 256 : file[entry + 1];
    const uint16_t bits = read16(file, entry + 6);
    const uint32_t size = read32(file, entry + 8);
    const uint32_t offset = read32(file, entry + 12);
    // The offset is checked first, so the subtraction cannot wrap. Example: offset 0xFFFFFFF0
    // fails even when its size is 0.
    if (offset > file.size() || size > file.size() - offset)
      damaged("icon image " + std::to_string(i) + " of " + std::to_string(size) + " bytes at " +
              std::to_string(offset) + " runs past the " + std::to_string(file.size()) + " bytes of the icon");
    const std::span<const uint8_t> image = file.subspan(offset, size);
    // Every image is checked, not only the one chosen, so one damaged image fails the whole icon.
    checkIconImage(image, i);
    // The larger area wins. With equal areas, more bits per pixel wins, and on a full tie the
    // earlier image stays. Example: 16, 32 at 8 bits, 32 at 32 bits and 24 picks the third.
    const bool larger = !best || width * height > best->width * best->height;
    if (larger || (width * height == best->width * best->height && bits > bestBits)) {
      best = FormIcon{image, width, height};
      bestBits = bits;
    }
  }
  // A count of 0 leaves best empty and gives nullopt.
  return best;
}

// A reserved word of 0 and a type of 1, both little-endian. Cursors (type 2) do not match.
bool looksLikeIcon(std::span<const uint8_t> data) {
  return data.size() >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0;
}

}  // namespace

std::optional<FormBitmap> bitmapOfPicture(std::span<const uint8_t> data) {
  if (data.empty()) return std::nullopt;
  // Picture data starts with the class name; glyph data straight with the size.
  if (data[0] > 0 && data[0] < 64 && 1u + data[0] <= data.size()) {
    const std::string_view className(reinterpret_cast<const char*>(data.data()) + 1, data[0]);
    if (className.size() > 1 && className[0] == 'T') {
      // The class name is skipped, and the rest is the sized ".bmp" file.
      if (className == "TBitmap") return sizedBitmapFile(data.subspan(1 + data[0]));
      // Another graphic class, unless it is glyph data whose size bytes look like one.
      if (data.size() < 6 || data[4] != 'B' || data[5] != 'M') return std::nullopt;
    }
  }
  // Reached for glyph data, including glyph data that looks like a class name. Example: a size of
  // 0x5407 starts with bytes 07 'T', which reads as a 7-byte name beginning with 'T'. Its bytes 4
  // and 5 are "BM", so it comes here instead.
  return sizedBitmapFile(data);
}

std::optional<FormIcon> iconOfPicture(std::span<const uint8_t> data) {
  // A missing class name, or one that does not fit, means no icon.
  if (data.empty() || data[0] == 0 || 1u + data[0] > data.size()) return std::nullopt;
  const std::string_view className(reinterpret_cast<const char*>(data.data()) + 1, data[0]);
  if (className != "TIcon") return std::nullopt;
  const std::span<const uint8_t> icon = data.subspan(1 + data[0]);
  // An icon class with nothing behind it gives nullopt rather than damage.
  if (icon.empty()) return std::nullopt;
  // The file itself, or (as a bitmap is) its 32-bit size first.
  if (!looksLikeIcon(icon) && icon.size() >= 8 && looksLikeIcon(icon.subspan(4))) {
    const uint32_t size = read32(icon, 0);
    // Subtracting cannot wrap, because 8 bytes were checked.
    if (size > icon.size() - 4)
      damaged("the icon announces " + std::to_string(size) + " bytes but " + std::to_string(icon.size() - 4) +
              " follow");
    // Any bytes after the announced size are ignored, as they are for bitmaps.
    return iconFile(icon.subspan(4, size));
  }
  return iconFile(icon);
}

}  // namespace kox
