/*
 * Serializes a FormObject tree into the binary form-stream layout that form_value.h describes, and
 * can wrap the stream in a resource-file header. FormStreamWriter walks the tree depth first into
 * one growing byte vector. Each object is written as an optional prefix byte, its class and object
 * names as short strings, its properties closed by a 0 byte, its children, and then a closing 0
 * byte. Every value is its type tag followed by the payload for that tag. Any name, length or
 * integer that the reader would take back differently throws EngineError, so a refused tree yields
 * no stream.
 */
#include "engine/dialogs/form_writer.h"

#include <bit>
#include <limits>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/dialogs/extended_float.h"

namespace kox {

namespace {

// Written little endian after the upper-cased class name in writeFormFile's header.
constexpr uint16_t kResourceFlags = 0x1030;  // moveable, pure, discardable

// Collects output in out_. take() moves the buffer out, so each stream uses a fresh writer, as
// writeFormStream does.
class FormStreamWriter {
 public:
  std::vector<uint8_t> take() { return std::move(out_); }

  void object(const FormObject& object) {
    // The prefix bits are 1 for inherited, 2 when a child position is present and 4 for inline.
    // For example, an inherited object with a child position gets 0xF3, followed by the position
    // as a tagged integer.
    const uint8_t flags = (object.inherited ? 1 : 0) | (object.childPos ? 2 : 0) | (object.isInline ? 4 : 0);
    if (flags != 0) {
      byte(0xF0 | flags);
      if (object.childPos) integerValue(*object.childPos, "the child position of " + object.name);
    }
    // The reader takes only identifiers as names.
    if (!isFormIdentifier(object.className))
      throw EngineError("the class name \"" + object.className.substr(0, 40) + "\" is not an identifier");
    // An empty object name is allowed and is written as a zero-length short string.
    if (!object.name.empty() && !isFormIdentifier(object.name))
      throw EngineError("the object name \"" + object.name.substr(0, 40) + "\" is not an identifier");
    // Without a prefix, a class name of 240 characters or more would read back as one.
    if (flags == 0 && object.className.size() >= 0xF0)
      throw EngineError("the class name " + object.className.substr(0, 40) + "... is too long");
    shortString(object.className, "class name " + object.className);
    shortString(object.name, "object name " + object.name);
    properties(object.properties);
    // Children are written recursively after the properties' closing 0, and the final 0 below
    // closes this object's child list.
    for (const FormObject& child : object.children) this->object(child);
    byte(0);
  }

 private:
  // Each property is its name as a short string followed by its tagged value. The closing 0 byte
  // reads as an empty name, so an empty property name could not be told apart from the end of the
  // list.
  void properties(const std::vector<FormProperty>& properties) {
    for (const FormProperty& property : properties) {
      if (!isFormPropertyName(property.name))
        throw EngineError("the property name \"" + property.name.substr(0, 40) + "\" is not a (dotted) identifier");
      shortString(property.name, "property name " + property.name);
      value(property.value, property.name);
    }
    byte(0);
  }

  // Writes the type tag byte first, then the payload in the layout that tag calls for; owner names
  // the property in error messages. Null, Nil, False and True are the tag alone.
  void value(const FormValue& value, const std::string& owner) {
    const FormValueType type = value.type();
    byte(static_cast<uint8_t>(type));
    switch (type) {
      case FormValueType::Null:
      case FormValueType::Nil:
      case FormValueType::False:
      case FormValueType::True:
        return;
      case FormValueType::Int8:
        // The stored tag is kept rather than narrowed, so an Int16 holding 5 still writes 03 05
        // 00. A value outside the tag's range throws.
        return checkedInteger<int8_t>(value.integer(), owner);
      case FormValueType::Int16:
        return checkedInteger<int16_t>(value.integer(), owner);
      case FormValueType::Int32:
        return checkedInteger<int32_t>(value.integer(), owner);
      case FormValueType::Int64:
        return littleEndian<uint64_t>(static_cast<uint64_t>(value.integer()));
      case FormValueType::Currency:
        // Currency is written as its raw count of ten-thousandths, so 1.5 is stored as 15000.
        return littleEndian<uint64_t>(static_cast<uint64_t>(std::get<int64_t>(value.payload())));
      case FormValueType::Extended: {
        // The ten stored bytes are copied unchanged, so an Extended reads back bit for bit.
        const auto& raw = std::get<ExtendedBytes>(value.payload());
        out_.insert(out_.end(), raw.begin(), raw.end());
        return;
      }
      case FormValueType::Single:
        // The double is narrowed to float before its bits are taken, so only the 4-byte form is
        // written.
        return littleEndian<uint32_t>(std::bit_cast<uint32_t>(static_cast<float>(value.number())));
      case FormValueType::Double:
      case FormValueType::Date:
        return littleEndian<uint64_t>(std::bit_cast<uint64_t>(value.number()));
      case FormValueType::String:
        // Short strings carry an 8-bit length, so text over 255 characters throws instead of being
        // truncated.
        return shortString(value.text(), "the text of " + owner);
      case FormValueType::Ident:
        return shortString(value.identifier(), "the identifier of " + owner);
      case FormValueType::LString:
      case FormValueType::UTF8String:
        return counted(value.text(), owner);
      case FormValueType::WString: {
        const std::u16string& text = value.wideText();
        // The length counts UTF-16 code units, not bytes; each unit then follows as two
        // little-endian bytes.
        lengthWord(text.size(), owner);
        for (char16_t unit : text) littleEndian<uint16_t>(unit);
        return;
      }
      case FormValueType::Binary: {
        const std::vector<uint8_t>& data = value.bytes();
        lengthWord(data.size(), owner);
        out_.insert(out_.end(), data.begin(), data.end());
        return;
      }
      case FormValueType::Set:
        // Set items are short strings and an empty string ends the set, so an empty item would cut
        // the set short on reading.
        for (const std::string& item : value.setItems()) {
          if (item.empty()) throw EngineError("the set " + owner + " has an empty item");
          shortString(item, "an item of " + owner);
        }
        return byte(0);
      case FormValueType::List:
        for (const FormValue& item : value.listItems()) {
          // A Null tag ends the list, so a Null item would end it early on reading.
          if (item.type() == FormValueType::Null) throw EngineError("the list " + owner + " holds a Null item");
          this->value(item, owner);
        }
        return byte(0);
      case FormValueType::Collection:
        // Each item is written as its optional order (a tagged integer), a List tag byte, then its
        // properties closed by 0. A final 0 closes the collection.
        for (const FormCollectionItem& item : value.collectionItems()) {
          if (item.order) integerValue(*item.order, "the order of an item of " + owner);
          byte(static_cast<uint8_t>(FormValueType::List));
          properties(item.properties);
        }
        return byte(0);
    }
  }

  // An order or child position: the smallest of Int8, Int16, Int32.
  void integerValue(int64_t number, const std::string& what) {
    // FormValue::integer picks the tag by magnitude: 70000 becomes Int32, -1 becomes Int8, and
    // 2^40 becomes Int64, which is refused here.
    const FormValue smallest = FormValue::integer(number);
    if (smallest.type() == FormValueType::Int64) throw EngineError(what + " is too large");
    value(smallest, what);
  }

  template <typename T>
  void checkedInteger(int64_t number, const std::string& owner) {
    // The comparison happens in int64 before narrowing; for example, 200 in an Int8 exceeds 127
    // and throws.
    if (number < std::numeric_limits<T>::min() || number > std::numeric_limits<T>::max())
      throw EngineError("the value of " + owner + " does not fit its integer type");
    // The cast to unsigned keeps the two's-complement bits for the byte shifts, so -1 as an Int16
    // writes FF FF.
    littleEndian<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(number));
  }

  // The length byte comes first, which limits the text to 0–255 characters; "TForm" writes 05
  // followed by its five bytes.
  void shortString(std::string_view text, const std::string& what) {
    if (text.size() > 255) throw EngineError(what + " is longer than 255 characters");
    byte(static_cast<uint8_t>(text.size()));
    out_.insert(out_.end(), text.begin(), text.end());
  }

  void counted(std::string_view text, const std::string& owner) {
    lengthWord(text.size(), owner);
    out_.insert(out_.end(), text.begin(), text.end());
  }

  // LString, UTF8String, WString and Binary lengths are a 32-bit little-endian word, so anything
  // longer than 2^32-1 throws.
  void lengthWord(size_t length, const std::string& owner) {
    if (length > std::numeric_limits<uint32_t>::max()) throw EngineError("the value of " + owner + " is too long");
    littleEndian<uint32_t>(static_cast<uint32_t>(length));
  }

  template <typename T>
  void littleEndian(T value) {
    // Writes the lowest byte first, so 0x1030 as a uint16_t writes 30 10.
    for (size_t i = 0; i < sizeof(T); ++i) byte(static_cast<uint8_t>(value >> (8 * i)));
  }

  void byte(uint8_t value) { out_.push_back(value); }

  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> writeFormStream(const FormObject& root) {
  FormStreamWriter writer;
  // The 4-byte signature precedes the object, and the array's trailing NUL is not copied. A TForm
  // with no name, properties or children gives 13 bytes: TPF0, 05 TForm, 00 for the name, 00 for
  // the properties, 00 for the children.
  const char signature[] = "TPF0";
  std::vector<uint8_t> out(signature, signature + 4);
  writer.object(root);
  const std::vector<uint8_t> body = writer.take();
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> writeFormFile(const FormObject& root) {
  const std::vector<uint8_t> stream = writeFormStream(root);
  // The header is 0xFF, then the 16-bit word 10, then the upper-cased class name ended by NUL, the
  // flags word, the 32-bit stream size, and finally the stream.
  std::vector<uint8_t> out = {0xFF, 10, 0};
  const std::string name = toUpperAscii(root.className);  // an identifier: no NUL inside
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.push_back(kResourceFlags & 0xFF);
  out.push_back(kResourceFlags >> 8);
  // The size field is 32 bits, so a larger stream cannot be described.
  if (stream.size() > std::numeric_limits<uint32_t>::max()) throw EngineError("the form is too large");
  const auto size = static_cast<uint32_t>(stream.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace kox
