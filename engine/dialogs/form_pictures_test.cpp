/*
 * Builds ".bmp" and ".ico" files by hand with fields that may be set to false values, wraps them
 * in sizes and class names, and runs bitmapOfPicture and iconOfPicture on them. The tests cover
 * what is found, the rebuilt info header and its table or masks, the pictures that read as none,
 * the choice of icon image, and the message for each damaged field. Two tests cut a valid file at
 * every length and expect EngineError each time, so that a shortened file can never lead to a read
 * past its bytes.
 */
#include "engine/dialogs/form_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/error.h"

namespace kox {
namespace {

// Little-endian write, mirroring the parser's own.
void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Little-endian read used to inspect the rebuilt info header.
uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
}

// A ".bmp" file laid out by hand: file header, info header of headerSize
// bytes, tableBytes of colour table (filled with 0x11), then pixelBytes of
// pixels (0x22). The fields can be set to anything, also to lies.
struct Bmp {
  // Written as given, even when the header bytes laid out differ from it.
  uint32_t headerSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t planes = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  size_t tableBytes = 0;
  size_t pixelBytes = 4;
  // Any other value is written as it is, even one past the file.
  uint32_t pixelOffset = 0;  // 0: right after the table

  std::vector<uint8_t> file() const {
    // Between 40 and 124 bytes of header are laid out, so a false size such as 12 or 0xFFFFFFF0
    // still leaves a file the parser can read that far.
    const size_t headerBytes = std::clamp<size_t>(headerSize, 40, 124);
    std::vector<uint8_t> out(14 + headerBytes, 0);
    out[0] = 'B';
    out[1] = 'M';
    // The default places the pixels right behind the table, 54 + tableBytes for a 40-byte header.
    put32(out, 10, pixelOffset != 0 ? pixelOffset : uint32_t(14 + headerBytes + tableBytes));
    put32(out, 14, headerSize);
    put32(out, 18, uint32_t(width));
    put32(out, 22, uint32_t(height));
    out[26] = uint8_t(planes);
    out[27] = uint8_t(planes >> 8);
    out[28] = uint8_t(bits);
    out[29] = uint8_t(bits >> 8);
    put32(out, 30, compression);
    put32(out, 46, colorsUsed);
    out.insert(out.end(), tableBytes, 0x11);
    out.insert(out.end(), pixelBytes, 0x22);
    // The file size field is filled in, but the parser never reads it.
    put32(out, 2, uint32_t(out.size()));
    return out;
  }
};

// The prefix is the file's real length unless a false size is given, as in the "announces 1000
// bytes" case.
std::vector<uint8_t> sized(const std::vector<uint8_t>& file, std::optional<uint32_t> size = std::nullopt) {
  const uint32_t n = size.value_or(uint32_t(file.size()));
  std::vector<uint8_t> out{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// One length byte and then the name, the way a picture property carries its graphic class.
std::vector<uint8_t> withClass(const std::string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out{uint8_t(name.size())};
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The same 24-bit file is found both as picture data with a class name and as bare glyph data.
TEST(FormPictures, BitmapsOfPicturesAndGlyphsAreFound) {
  const std::vector<uint8_t> file = Bmp{}.file();
  for (const auto& data : {withClass("TBitmap", sized(file)), sized(file)}) {
    const auto bitmap = bitmapOfPicture(data);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 1);
    EXPECT_EQ(bitmap->height, 1);
    EXPECT_EQ(bitmap->bitsPerPixel, 24);
    // One 24-bit pixel is padded to a 4-byte row.
    EXPECT_EQ(std::vector<uint8_t>(bitmap->pixels.begin(), bitmap->pixels.end()), std::vector<uint8_t>(4, 0x22));
    // A 40-byte header with no table and colours used 0 comes through byte for byte.
    EXPECT_EQ(bitmap->info, std::vector<uint8_t>(file.begin() + 14, file.begin() + 54));
  }
}

TEST(FormPictures, TheInfoIsAPlainHeaderWithItsTableOrMasks) {
  struct Case {
    const char* name;
    Bmp bmp;
    size_t infoSize;        // 40-byte header and what follows it
    uint32_t colorsUsed;    // in the handed-on header
    size_t pixelBytes;
  };
  // Worked values: 33 pixels at 1 bit give 8-byte rows and a 2-colour table (48 bytes of info).
  // The version-5 header at 4 bits gives 40 + 64. Bit fields behind the header add 12 mask bytes,
  // and the 24-bit palette hint is dropped and its count set to 0.
  const Case cases[] = {
      // Two 8-bit rows of 3 pixels, padded to 4 bytes; a 2-colour table.
      {"8 bits, 2 colours", {.width = 3, .height = 2, .bits = 8, .colorsUsed = 2, .tableBytes = 8, .pixelBytes = 8}, 48, 2, 8},
      {"1 bit, full table", {.width = 33, .height = -2, .bits = 1, .tableBytes = 8, .pixelBytes = 16}, 48, 2, 16},
      {"version 5 header, 4 bits", {.headerSize = 124, .width = 2, .bits = 4, .tableBytes = 64, .pixelBytes = 4}, 104, 16, 4},
      {"24 bits with a palette hint", {.width = 2, .colorsUsed = 3, .tableBytes = 12, .pixelBytes = 8}, 40, 0, 8},
      {"bit fields behind the header", {.width = 2, .bits = 16, .compression = 3, .tableBytes = 12, .pixelBytes = 4}, 52, 0, 4},
      {"bit fields inside a version 4 header", {.headerSize = 108, .width = 1, .bits = 32, .compression = 3}, 52, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bitmap = bitmapOfPicture(sized(c.bmp.file()));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->info.size(), c.infoSize);
    EXPECT_EQ(get32(bitmap->info, 0), 40u);
    // Offset 32 of the rebuilt header is colours used.
    EXPECT_EQ(get32(bitmap->info, 32), c.colorsUsed);
    EXPECT_EQ(bitmap->pixels.size(), c.pixelBytes);
    EXPECT_EQ(bitmap->height, c.bmp.height);
  }
  // The table is taken from behind the file's own (larger) header.
  const auto v5 = bitmapOfPicture(sized(Bmp{.headerSize = 124, .width = 2, .bits = 4, .tableBytes = 64}.file()));
  ASSERT_TRUE(v5);
  EXPECT_EQ(v5->info[40], 0x11);
  EXPECT_EQ(v5->info.back(), 0x11);
}

TEST(FormPictures, PicturesThatAreNotShownReadAsNone) {
  // The "TIcon" case comes out as none because bytes 4 and 5 of its data are not "BM", so it
  // cannot be glyph data either.
  const std::vector<std::vector<uint8_t>> cases = {
      {},
      sized({}, 0),                                           // an empty bitmap
      withClass("TBitmap", sized({}, 0)),
      withClass("TIcon", sized(Bmp{}.file())),                // another graphic class
      withClass("TMetafile", {1, 2, 3}),
      sized(Bmp{.headerSize = 12}.file()),                    // OS/2 bitmap
      sized(Bmp{.bits = 8, .compression = 1, .tableBytes = 1024}.file()),  // RLE
  };
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_FALSE(bitmapOfPicture(cases[i])) << i;
}

// Gives the thrown message, or "no error" so that a missing throw fails the expectations.
std::string errorOf(const std::vector<uint8_t>& data) {
  try {
    bitmapOfPicture(data);
  } catch (const EngineError& error) {
    return error.what();
  }
  return "no error";
}

TEST(FormPictures, ADamagedBitmapNamesItsFault) {
  Bmp badOffset;
  // 200 lies past the 58 bytes of a default file.
  badOffset.pixelOffset = 200;
  std::vector<uint8_t> notBmp = Bmp{}.file();
  notBmp[0] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* expected;
  };
  // Worked values: a 0xFFFFFFF0 header size cannot wrap past offset 54. 8 bits with no table needs
  // 54 + 1024. The width 0x7FFFFFFF at 32 bits gives 8589934588-byte rows, and a height of
  // INT32_MIN gives 2147483648 rows. Width 2 at 24 bits needs two 8-byte rows but has 12 bytes.
  const Case cases[] = {
      {"size field cut", {1, 2, 3}, "cannot hold the bitmap's size"},
      {"size beyond the data", withClass("TBitmap", sized(Bmp{}.file(), 1000)), "announces 1000 bytes"},
      {"too short for the headers", sized({'B', 'M', 0, 0}), "cannot hold the bitmap headers"},
      {"no BM", sized(notBmp), "\"BM\""},
      {"pixel offset past the end", sized(badOffset.file()), "pixel offset 200 lies past"},
      {"header size past the pixel offset", sized(Bmp{.pixelOffset = 50}.file()), "info header (40 bytes) runs past the pixel offset 50"},
      {"huge header size", sized(Bmp{.headerSize = 0xFFFFFFF0u, .pixelOffset = 54}.file()), "runs past the pixel offset"},
      {"header size below 40", sized(Bmp{.headerSize = 20}.file()), "header size 20"},
      {"colour table past the end", sized(Bmp{.bits = 8, .pixelBytes = 4}.file()), "colour table (256 entries) runs past"},
      {"colours used past the end", sized(Bmp{.colorsUsed = 0x40000000, .pixelBytes = 4}.file()), "colour table (1073741824 entries) runs past"},
      {"more colours than bits", sized(Bmp{.bits = 1, .colorsUsed = 3, .tableBytes = 12}.file()), "larger than 1 bits"},
      {"masks past the pixel offset", sized(Bmp{.bits = 16, .compression = 3}.file()), "bit-field masks and colour table (0 entries) run past the pixel offset 54"},
      {"stride x rows overflows", sized(Bmp{.width = 0x7FFFFFFF, .height = INT32_MIN, .bits = 32}.file()), "2147483648 rows of 8589934588 bytes"},
      {"truncated pixels", sized(Bmp{.width = 2, .height = 2, .pixelBytes = 12}.file()), "2 rows of 8 bytes do not fit in the 12 bytes"},
      {"zero width", sized(Bmp{.width = 0}.file()), "size 0 x 1"},
      {"two planes", sized(Bmp{.planes = 2}.file()), "2 planes"},
      {"7 bits", sized(Bmp{.bits = 7}.file()), "7 bits per pixel"},
      {"unknown compression", sized(Bmp{.compression = 9}.file()), "compression kind 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = errorOf(c.data);
    // rfind with a start of 0 checks the prefix.
    EXPECT_EQ(message.rfind("damaged picture: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

// Whatever the fields say, what the parser hands on lies inside the data.
TEST(FormPictures, EveryTruncationOfABitmapIsDamageNotAnOverread) {
  // The pixel offset is fixed at 14 + 108 + 16 = 138, so any cut before it fails the offset check.
  // Any cut after it lacks part of the 3 rows of 8 bytes.
  const std::vector<uint8_t> file = Bmp{.headerSize = 108, .width = 5, .height = -3, .bits = 8, .colorsUsed = 4,
                                        .tableBytes = 16, .pixelBytes = 24}.file();
  ASSERT_TRUE(bitmapOfPicture(sized(file)));
  for (size_t length = 1; length < file.size(); ++length) {  // length 0 is the empty bitmap
    SCOPED_TRACE(length);
    // The size prefix is made from the cut length, so the file itself is short, not its announced
    // size.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
    EXPECT_THROW(bitmapOfPicture(sized(cut)), EngineError);
  }
}

// An ".ico" file laid out by hand: one directory entry per image; each image
// an info header of width x 2*width (doubled height), its full colour table
// (up to 8 bits), its colour rows and 1-bit mask rows. The fields can be set to anything.
struct IcoImage {
  // The same byte becomes the entry's width and height and the header's width.
  uint8_t size = 16;  // width and height in the entry and the header
  uint16_t bits = 32;
  // Any other value is written as the header height, for example an odd one.
  uint32_t headerHeight = 0;  // 0: twice the size
  // The cut bytes come off the image's end. Unless entrySize is set, the entry announces the cut
  // length.
  size_t cutBytes = 0;        // taken off the image's end (the entry's size follows)
  std::optional<uint32_t> entrySize = std::nullopt;
  std::optional<uint32_t> entryOffset = std::nullopt;
};
// Images follow the directory in order. Each default offset is the current length of out, which is
// where that image is about to be appended.
std::vector<uint8_t> icoFile(const std::vector<IcoImage>& images, uint16_t type = 1) {
  std::vector<uint8_t> out(6 + 16 * images.size(), 0);
  out[2] = uint8_t(type);
  out[4] = uint8_t(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const IcoImage& image = images[i];
    const uint32_t w = image.size;
    // Per image: a 16 x 16 image at 32 bits has 1024 bytes of colour rows and 64 of mask rows.
    const size_t colourRows = ((w * image.bits + 31) / 32 * 4) * w, maskRows = ((w + 31) / 32 * 4) * w;
    // A full table of 2^bits entries for 8 bits and below, for example 1024 bytes at 8 bits.
    const size_t table = image.bits <= 8 ? size_t{4} << image.bits : 0;
    std::vector<uint8_t> bytes(40 + table + colourRows + maskRows, 0x33);
    put32(bytes, 0, 40);
    put32(bytes, 4, w);
    put32(bytes, 8, image.headerHeight ? image.headerHeight : 2 * w);
    bytes[12] = 1;
    bytes[13] = 0;
    bytes[14] = uint8_t(image.bits);
    bytes[15] = 0;
    put32(bytes, 16, 0);
    put32(bytes, 32, 0);
    bytes.resize(bytes.size() - image.cutBytes);
    const size_t entry = 6 + 16 * i;
    out[entry] = image.size;
    out[entry + 1] = image.size;
    out[entry + 4] = 1;
    out[entry + 6] = uint8_t(image.bits);
    put32(out, entry + 8, image.entrySize.value_or(uint32_t(bytes.size())));
    put32(out, entry + 12, image.entryOffset.value_or(uint32_t(out.size())));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

TEST(FormPictures, TheLargestImageOfAnIconWithTheMostColoursIsShown) {
  // The second and third images are both 32 x 32. The third wins on bits, and the 24 x 24 image
  // after it is smaller.
  const std::vector<uint8_t> file = icoFile({{.size = 16}, {.size = 32, .bits = 8}, {.size = 32}, {.size = 24}});
  for (const auto& data : {withClass("TIcon", file), withClass("TIcon", sized(file))}) {
    const auto icon = iconOfPicture(data);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);
    EXPECT_EQ(icon->height, 32);
    // The third image: its header, 32-bit colour rows and mask rows.
    EXPECT_EQ(icon->image.size(), 40u + 32 * 32 * 4 + 32 * 4);
    // The chosen image is followed only by the 24 x 24 image, so its position is counted back from
    // the end of the data.
    EXPECT_EQ(icon->image.data() - data.data(), data.size() - icon->image.size() - (40 + 24 * 24 * 4 + 24 * 4));
    EXPECT_EQ(icon->image[14], 32);
  }
  EXPECT_FALSE(iconOfPicture(withClass("TIcon", icoFile({}))));             // no images
  EXPECT_FALSE(iconOfPicture(withClass("TIcon", icoFile({{}}, 2))));        // a cursor
  EXPECT_FALSE(iconOfPicture(withClass("TBitmap", sized(Bmp{}.file()))));  // not an icon
  EXPECT_FALSE(iconOfPicture({}));
  // A PNG image is handed on as it is.
  std::vector<uint8_t> png = icoFile({{}});
  // 22 bytes of directory and one entry, then room for the 8 signature bytes. The entry's offset
  // stays at 22.
  png.resize(22 + 8);
  // The entry's size field, 8 bytes of entry + 8, is set to the PNG's length.
  put32(png, 14, 8);
  const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::copy(std::begin(signature), std::end(signature), png.begin() + 22);
  const auto pngIcon = iconOfPicture(withClass("TIcon", png));
  ASSERT_TRUE(pngIcon);
  EXPECT_EQ(pngIcon->image.size(), 8u);
}

TEST(FormPictures, ADamagedIconNamesItsFault) {
  auto iconError = [](const std::vector<uint8_t>& file) -> std::string {
    try {
      iconOfPicture(withClass("TIcon", file));
    } catch (const EngineError& e) {
      return e.what();
    }
    return "no error";
  };
  std::vector<uint8_t> manyEntries = icoFile({{}});
  // A count of 200 needs 3206 bytes of entries.
  manyEntries[4] = 200;
  std::vector<uint8_t> notReserved = icoFile({{}});
  // The reserved word is no longer 0.
  notReserved[0] = 1;
  std::vector<uint8_t> smallHeader = icoFile({{}});
  // The only image starts at 22, so this overwrites its header size.
  put32(smallHeader, 22, 12);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* expected;
  };
  // Worked values: cutting 1108 bytes from the 1128-byte image leaves 20, too few for a header.
  // Cutting 4 leaves 1124 of the 1128 needed. A prefix of 5000 is taken as a size because the
  // bytes behind it start like an icon.
  const Case cases[] = {
      {"too short for the directory", {0, 0, 1, 0}, "cannot hold the icon directory"},
      {"not reserved", notReserved, "does not start with 0"},
      {"unknown type", icoFile({{}}, 7), "type 7, not 1"},
      {"entries past the end", manyEntries, "200 icon entries run past"},
      {"image past the end", icoFile({{.entrySize = 100000}}), "icon image 0 of 100000 bytes"},
      {"offset past the end", icoFile({{.entryOffset = 0xFFFFFFF0u}}), "at 4294967280 runs past"},
      {"image too short for its header", icoFile({{.cutBytes = 40 + 16 * 16 * 4 + 16 * 4 - 20}}), "cannot hold its header"},
      {"header size below 40", smallHeader, "header size 12 of icon image 0"},
      {"height not doubled", icoFile({{.headerHeight = 17}}), "16 x 17 of icon image 0 is empty, negative or not doubled"},
      {"7 bits", icoFile({{.bits = 7}}), "7 bits per pixel of icon image 0"},
      {"mask rows missing", icoFile({{.size = 16, .cutBytes = 4}}), "icon image 0 needs 1128 bytes but has 1124"},
      {"size beyond the data", sized(icoFile({{}}), 5000), "icon announces 5000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = iconError(c.file);
    EXPECT_EQ(message.rfind("damaged picture: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
}

// Whatever the fields say, the image handed on lies inside the data.
TEST(FormPictures, EveryTruncationOfAnIconIsDamageNotAnOverread) {
  // The images start at 6 + 2 * 16 = 38. Cuts inside the directory fail the entries check, and
  // later cuts leave an image running past the end.
  const std::vector<uint8_t> file = icoFile({{.size = 4, .bits = 8}, {.size = 3}});
  ASSERT_TRUE(iconOfPicture(withClass("TIcon", file)));
  for (size_t length = 1; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(length));
    EXPECT_THROW(iconOfPicture(withClass("TIcon", cut)), EngineError);
  }
}

}  // namespace
}  // namespace kox
