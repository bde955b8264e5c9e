// Pictures inside dialog definitions. The designer streams a picture
// property ("Picture.Data") as the graphic's class name (a short string,
// "TBitmap") followed by that class's data; a bitmap's data, and a button
// glyph ("Glyph.Data") on its own, is a 32-bit size and then a complete
// ".bmp" file:
//
//   file header   "BM", 32-bit file size (not trusted), 32-bit reserved,
//                 32-bit pixel offset (from the start of the file)
//   info header   32-bit header size (40, or a larger version-4/5 header),
//                 width, height (negative: rows run top down), planes (1),
//                 bits per pixel, compression, image size, resolutions,
//                 colours used, colours important
//   colour table  up to the pixel offset: 2^bits entries of 4 bytes (or as
//                 many as "colours used" says) for 1, 4 and 8 bits; for the
//                 bit-field compression three 32-bit masks, which a larger
//                 header holds itself
//   pixels        |height| rows of ((width * bits + 31) / 32) * 4 bytes
//
// An icon ("TIcon") is streamed as a complete ".ico" file:
//
//   directory     16-bit reserved (0), 16-bit type (1 icon, 2 cursor),
//                 16-bit image count
//   entries       count x 16 bytes: width, height (bytes, 0 meaning 256),
//                 colour count, reserved, 16-bit planes, 16-bit bits per
//                 pixel, 32-bit image size, 32-bit image offset (from the
//                 start of the file)
//   images        each an info header (height doubled: colour rows, then
//                 the 1-bit transparency mask) with its colour table and
//                 rows, or a PNG file
//
// Only uncompressed and bit-field bitmaps and icons are shown; other graphic
// classes (metafiles, JPEG), cursors, OS/2 bitmaps and compressed ones (RLE,
// JPEG, PNG inside a bitmap) read as no picture. A bitmap or icon whose own
// fields do not fit its bytes is damaged and fails the definition.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kox {

// A bitmap of a definition, checked against the bytes that hold it, in the
// shape the Windows bitmap functions take.
struct FormBitmap {
  // A 40-byte info header (the fields common to every version, header size
  // 40) followed by its colour table or bit-field masks.
  std::vector<uint8_t> info;
  // Exactly the pixel rows the header describes, inside the picture data.
  std::span<const uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;  // negative for top-down rows
  uint16_t bitsPerPixel = 0;
};

// The bitmap in picture or glyph data; nullopt for empty data, an empty
// bitmap and the kinds of picture that are not shown. A damaged bitmap
// throws EngineError "damaged picture: ..." naming the field at fault.
std::optional<FormBitmap> bitmapOfPicture(std::span<const uint8_t> data);

// One image of an icon, checked against the bytes that hold it: the bytes
// the Windows icon functions take as an icon resource.
struct FormIcon {
  std::span<const uint8_t> image;
  int width = 0;
  int height = 0;
};

// The image of the icon in picture data that shows best: the largest, and of
// those the one with the most colours. nullopt when the data holds no icon
// or an icon without images; a damaged icon throws EngineError "damaged
// picture: ...".
std::optional<FormIcon> iconOfPicture(std::span<const uint8_t> data);

}  // namespace kox
