// Any bytes: the reader either throws EngineError or returns a tree that
// holds the object stream exactly: written back, it gives the very bytes
// that were read, and as a whole file it reads back to the same tree.
// Every picture inside is checked as the dialog window checks it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/base/error.h"
#include "engine/dialogs/form_pictures.h"
#include "engine/dialogs/form_reader.h"
#include "engine/dialogs/form_writer.h"

namespace {

// Reads every byte the picture parser hands on, as the Windows bitmap
// functions would, so a span past the data shows up under ASan.
void touchPictures(const kox::FormValue& value) {
  if (value.type() == kox::FormValueType::Binary) {
    try {
      if (auto bitmap = kox::bitmapOfPicture(value.bytes())) {
        unsigned sum = 0;
        for (uint8_t byte : bitmap->info) sum += byte;
        for (uint8_t byte : bitmap->pixels) sum += byte;
        if (bitmap->info.size() < 40 || sum == 0xFFFFFFFFu) std::abort();
      }
    } catch (const kox::EngineError&) {
    }
    try {
      // Every byte of the chosen icon image is read, so an over-read shows.
      if (auto icon = kox::iconOfPicture(value.bytes())) {
        unsigned sum = 0;
        for (uint8_t byte : icon->image) sum += byte;
        if (icon->width <= 0 || icon->height <= 0 || sum == 0xFFFFFFFFu) std::abort();
      }
    } catch (const kox::EngineError&) {
    }
  } else if (value.type() == kox::FormValueType::List) {
    for (const kox::FormValue& item : value.listItems()) touchPictures(item);
  } else if (value.type() == kox::FormValueType::Collection) {
    for (const kox::FormCollectionItem& item : value.collectionItems())
      for (const kox::FormProperty& property : item.properties) touchPictures(property.value);
  }
}

void touchPictures(const kox::FormObject& object) {
  for (const kox::FormProperty& property : object.properties) touchPictures(property.value);
  for (const kox::FormObject& child : object.children) touchPictures(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  kox::FormObject form;
  try {
    form = kox::readFormFile(bytes);
  } catch (const kox::EngineError&) {
    return 0;
  }
  // A tree the reader returns writes back to the bytes it came from...
  const std::span<const uint8_t> stream = kox::formStreamOf(bytes);
  const std::vector<uint8_t> written = kox::writeFormStream(form);
  if (!std::equal(written.begin(), written.end(), stream.begin(), stream.end())) std::abort();
  // ...and, with a resource header of the writer's own, to the same tree.
  if (!(kox::readFormFile(kox::writeFormFile(form)) == form)) std::abort();
  touchPictures(form);
  return 0;
}
