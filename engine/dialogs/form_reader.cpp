/*
 * Reads a binary form stream into a FormObject tree: an optional resource header, the signature
 * "TPF0", then a single root object. The reader works by recursive descent. object reads its
 * prefix, class and name, then properties and child objects. value switches on the type byte to
 * the reader for each payload, and lists and collections recurse back into value and properties.
 * All input goes through take or peekByte, which check the bytes left against offset_, so a stream
 * that ends early throws EngineError "damaged form file: ... at offset N". NestingGuard bounds the
 * depth, formStreamOf only strips the resource header, and readFormFile parses the whole stream.
 */
#include "engine/dialogs/form_reader.h"

#include <bit>
#include <cstring>

#include "engine/base/error.h"
#include "engine/dialogs/extended_float.h"

namespace kox {

namespace {

// A first byte of 0xFF marks a resource header in front of the stream.
constexpr uint8_t kResourceHeaderMark = 0xFF;
constexpr uint16_t kResourceTypeRcData = 10;
// An object prefix has 0xF in its high nibble and its flags in the low nibble.
constexpr uint8_t kPrefixMark = 0xF0;
constexpr uint8_t kFlagInherited = 1;
constexpr uint8_t kFlagChildPos = 2;
constexpr uint8_t kFlagInline = 4;
// Any other bit in the low nibble is refused.
constexpr uint8_t kDefinedFlags = kFlagInherited | kFlagChildPos | kFlagInline;

class FormStreamReader {
 public:
  explicit FormStreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // form-file = [ resource-header ] "TPF0" object
  FormObject formFile() {
    // Called for its effect: it skips the resource header and trims bytes_ to the resource's size.
    // The span it returns is not needed here.
    objectStream();
    if (remaining() < 4 || std::memcmp(bytes_.data() + offset_, "TPF0", 4) != 0)
      fail("the signature \"TPF0\" is missing");
    offset_ += 4;
    FormObject root = object();
    // The tree cannot hold bytes behind the root; the stream ends with it.
    if (remaining() != 0) fail(std::to_string(remaining()) + " bytes follow the root object");
    return root;
  }

  // Skips the resource header, if any, and limits the bytes to the stream.
  std::span<const uint8_t> objectStream() {
    // Without the 0xFF mark, the stream starts at offset 0 and keeps all of its bytes.
    if (!bytes_.empty() && bytes_[0] == kResourceHeaderMark) resourceHeader();
    return bytes_.subspan(offset_);
  }

 private:
  // resource-header = 0xFF type-word name flags-word size-dword
  void resourceHeader() {
    // Skips the 0xFF mark.
    ++offset_;
    const uint16_t type = readLittleEndian<uint16_t>("the resource type");
    if (type != kResourceTypeRcData) fail("the resource type is " + std::to_string(type) + ", not 10");
    // A name is either 0xFF followed by a 16-bit ordinal, or bytes up to and including a 0.
    if (peekByte("the resource name") == kResourceHeaderMark) {
      ++offset_;
      readLittleEndian<uint16_t>("the resource ordinal");
    } else {
      while (readByte("the resource name") != 0) {
      }
    }
    readLittleEndian<uint16_t>("the resource flags");
    const uint32_t size = readLittleEndian<uint32_t>("the resource size");
    // The size counts from the end of the header.
    if (size > remaining())
      fail("the resource header announces " + std::to_string(size) + " bytes but only " +
           std::to_string(remaining()) + " follow");
    // Bytes after the resource become unreachable, while offset_ keeps pointing at the stream.
    // Example: offset 20 with a size of 100 leaves 120 bytes.
    bytes_ = bytes_.first(offset_ + size);
  }

  // object = [ prefix ] class-name object-name { property } 0 { object } 0
  FormObject object() {
    // Lives until the children are read, so depth_ counts every object still open.
    const NestingGuard guard(*this);
    FormObject result;
    if ((peekByte("an object") & 0xF0) == kPrefixMark) {
      const uint8_t flags = readByte("an object") & 0x0F;
      const std::string prefix = "the object prefix " + hexByte(static_cast<uint8_t>(kPrefixMark | flags));
      // failAt points one byte back, at the prefix byte itself.
      if (flags == 0) failAt(offset_ - 1, prefix + " carries no flags");
      if ((flags & ~kDefinedFlags) != 0) failAt(offset_ - 1, prefix + " has undefined flag bits");
      result.inherited = (flags & kFlagInherited) != 0;
      result.isInline = (flags & kFlagInline) != 0;
      // The child position follows the flag byte and must use its smallest integer type.
      if (flags & kFlagChildPos) result.childPos = integerValue("the child position");
    }
    size_t start = offset_;
    result.className = shortString("a class name");
    if (!isFormIdentifier(result.className))
      failAt(start, "the class name " + printable(result.className) + " is not an identifier");
    start = offset_;
    result.name = shortString("an object name");
    // An empty object name is allowed; a class name is not.
    if (!result.name.empty() && !isFormIdentifier(result.name))
      failAt(start, "the object name " + printable(result.name) + " is not an identifier");
    result.properties = properties();
    while (peekByte("the children of " + describe(result)) != 0) result.children.push_back(object());
    ++offset_;
    return result;
  }

  // properties = { name value } 0
  std::vector<FormProperty> properties() {
    std::vector<FormProperty> result;
    // A 0 length byte ends the list, so a property cannot have an empty name.
    while (peekByte("a property name") != 0) {
      FormProperty property;
      const size_t start = offset_;
      property.name = shortString("a property name");
      if (!isFormPropertyName(property.name))
        failAt(start, "the property name " + printable(property.name) + " is not a (dotted) identifier");
      property.value = value(property.name);
      result.push_back(std::move(property));
    }
    ++offset_;
    return result;
  }

  // value = type-byte payload
  FormValue value(const std::string& owner) {
    const size_t start = offset_;
    const uint8_t tag = readByte("the value of " + owner);
    // Unknown type bytes throw without the "damaged form file" prefix, naming the offset of the
    // tag.
    if (tag > kLastFormValueType)
      throw EngineError("unsupported value type " + std::to_string(tag) + " for " + owner + " at offset " +
                        std::to_string(start));
    const auto type = static_cast<FormValueType>(tag);
    const std::string what = std::string(formValueTypeName(type)) + " value of " + owner;
    switch (type) {
      case FormValueType::Null:
        return FormValue::null();
      case FormValueType::Nil:
        return FormValue::nil();
      case FormValueType::False:
        return FormValue::boolean(false);
      case FormValueType::True:
        return FormValue::boolean(true);
      case FormValueType::Int8:
        return FormValue::integerOfType(type, readLittleEndian<int8_t>(what));
      case FormValueType::Int16:
        return FormValue::integerOfType(type, readLittleEndian<int16_t>(what));
      case FormValueType::Int32:
        return FormValue::integerOfType(type, readLittleEndian<int32_t>(what));
      case FormValueType::Int64:
        return FormValue::integerOfType(type, readLittleEndian<int64_t>(what));
      case FormValueType::Currency:
        return FormValue::currency(readLittleEndian<int64_t>(what));
      case FormValueType::Extended: {
        ExtendedBytes raw{};
        // The raw bytes are kept as they are, with no conversion to a native floating type.
        std::memcpy(raw.data(), take(raw.size(), what), raw.size());
        return FormValue::extended(raw);
      }
      case FormValueType::Single: {
        // Held as a double: a signalling NaN would come back quiet (an x87
        // load quiets it, and an optimiser may drop a float-double-float round
        // trip), so it is refused, told by its bits.
        const uint32_t bits = readLittleEndian<uint32_t>(what);
        constexpr uint32_t kExponent = 0x7F800000u, kMantissa = 0x007FFFFFu, kQuietBit = 0x00400000u;
        // Exponent all ones, mantissa nonzero, quiet bit clear. Example: 0x7F800001 is refused,
        // while 0x7FC00000 (quiet NaN) and 0x7F800000 (infinity) pass.
        if ((bits & kExponent) == kExponent && (bits & kMantissa) != 0 && (bits & kQuietBit) == 0)
          failAt(start, "the " + what + " is a signalling NaN");
        return FormValue::floating(type, std::bit_cast<float>(bits));
      }
      case FormValueType::Double:
      case FormValueType::Date: {
        // The 32-bit build moves doubles through the x87 unit, which quiets a
        // signalling NaN: it could not be written back as read.
        const uint64_t bits = readLittleEndian<uint64_t>(what);
        constexpr uint64_t kExponent = 0x7FF0000000000000u, kMantissa = 0x000FFFFFFFFFFFFFu,
                           kQuietBit = 0x0008000000000000u;
        // The same test in double layout: 0x7FF0000000000001 is refused.
        if ((bits & kExponent) == kExponent && (bits & kMantissa) != 0 && (bits & kQuietBit) == 0)
          failAt(start, "the " + what + " is a signalling NaN");
        return FormValue::floating(type, std::bit_cast<double>(bits));
      }
      case FormValueType::String:
        return FormValue::stringOfType(type, shortString(what));
      case FormValueType::Ident:
        return FormValue::identifier(shortString(what));
      case FormValueType::LString:
      case FormValueType::UTF8String:
        return FormValue::stringOfType(type, longString(what));
      case FormValueType::WString:
        return FormValue::wideString(wideString(what));
      case FormValueType::Binary: {
        const uint32_t length = readLittleEndian<uint32_t>(what);
        // take checks the full length against the bytes left before anything is copied, so a
        // length of 0xFFFFFFFF fails cleanly.
        const uint8_t* data = take(length, what);
        return FormValue::binary(std::vector<uint8_t>(data, data + length));
      }
      case FormValueType::Set:
        return FormValue::set(setItems(what));
      case FormValueType::List:
        // Items get the owner's name rather than this value's description, so their messages read
        // "an item of Items".
        return FormValue::list(listItems(owner));
      case FormValueType::Collection:
        return FormValue::collection(collectionItems(owner));
    }
    fail("unreachable value type");
  }

  // set = { short-string } empty-short-string
  std::vector<std::string> setItems(const std::string& what) {
    std::vector<std::string> items;
    for (;;) {
      std::string item = shortString(what);
      // An empty string ends the set, so an empty name cannot be a member.
      if (item.empty()) return items;
      items.push_back(std::move(item));
    }
  }

  // list = { value } Null
  std::vector<FormValue> listItems(const std::string& owner) {
    const NestingGuard guard(*this);
    std::vector<FormValue> items;
    // Items follow until a Null tag. That byte is consumed after the loop.
    while (peekByte("the end of the list " + owner) != static_cast<uint8_t>(FormValueType::Null)) {
      items.push_back(value("an item of " + owner));
    }
    ++offset_;
    return items;
  }

  // collection = { [ integer-value ] List properties } Null
  std::vector<FormCollectionItem> collectionItems(const std::string& owner) {
    const NestingGuard guard(*this);
    std::vector<FormCollectionItem> items;
    while (peekByte("the end of the collection " + owner) != static_cast<uint8_t>(FormValueType::Null)) {
      FormCollectionItem item;
      const uint8_t next = peekByte("a collection item");
      // An optional Int8, Int16 or Int32 order comes first. Then a List tag is required, followed
      // by properties ending in 0.
      if (next == static_cast<uint8_t>(FormValueType::Int8) || next == static_cast<uint8_t>(FormValueType::Int16) ||
          next == static_cast<uint8_t>(FormValueType::Int32)) {
        item.order = integerValue("the order of a collection item");
      }
      const size_t start = offset_;
      if (readByte("a collection item") != static_cast<uint8_t>(FormValueType::List))
        failAt(start, "a collection item of " + owner + " does not start with a List tag");
      item.properties = properties();
      items.push_back(std::move(item));
    }
    ++offset_;
    return items;
  }

  // integer-value = (Int8 | Int16 | Int32) payload, in the smallest type
  // that holds the number (the tree keeps the number, not its type).
  int64_t integerValue(const std::string& what) {
    const size_t start = offset_;
    const auto type = static_cast<FormValueType>(readByte(what));
    int64_t number = 0;
    switch (type) {
      case FormValueType::Int8:
        number = readLittleEndian<int8_t>(what);
        break;
      case FormValueType::Int16:
        number = readLittleEndian<int16_t>(what);
        break;
      case FormValueType::Int32:
        number = readLittleEndian<int32_t>(what);
        break;
      default:
        failAt(start, what + " is not an integer");
    }
    // A number written in a wider type than it needs is refused, because the tree keeps only the
    // number and could not reproduce the wider type.
    if (FormValue::integer(number).type() != type)
      failAt(start, what + " " + std::to_string(number) + " is not stored in its smallest integer type");
    return number;
  }

  std::string shortString(const std::string& what) {
    // One length byte, so a short string holds at most 255 bytes.
    const uint8_t length = readByte(what);
    const auto* data = reinterpret_cast<const char*>(take(length, what));
    return std::string(data, length);
  }

  std::string longString(const std::string& what) {
    const uint32_t length = readLittleEndian<uint32_t>(what);
    const auto* data = reinterpret_cast<const char*>(take(length, what));
    return std::string(data, length);
  }

  std::u16string wideString(const std::string& what) {
    const uint32_t count = readLittleEndian<uint32_t>(what);
    // The byte count is formed in 64 bits, so a count above 2^31 cannot wrap to a small number.
    const uint8_t* data = take(static_cast<uint64_t>(count) * 2, what);
    std::u16string text(count, u'\0');
    // Little-endian UTF-16 units, copied without checking surrogate pairs.
    for (uint32_t i = 0; i < count; ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
  }

  template <typename T>
  T readLittleEndian(const std::string& what) {
    const uint8_t* data = take(sizeof(T), what);
    std::make_unsigned_t<T> value = 0;
    // Bytes are combined from the last one down in the unsigned type, then cast. Example: bytes 34
    // 12 give 0x1234, and FF FF as int16_t gives -1.
    for (size_t i = sizeof(T); i-- > 0;) value = static_cast<std::make_unsigned_t<T>>((value << 8) | data[i]);
    return static_cast<T>(value);
  }

  uint8_t peekByte(const std::string& what) {
    // Looks at the next byte without consuming it.
    if (remaining() < 1) fail("the stream ends inside " + what);
    return bytes_[offset_];
  }

  uint8_t readByte(const std::string& what) { return *take(1, what); }

  const uint8_t* take(uint64_t count, const std::string& what) {
    // count is 64-bit, so it is compared with the bytes left before any pointer arithmetic.
    // offset_ therefore never passes bytes_.size().
    if (count > remaining()) fail("the stream ends inside " + what);
    const uint8_t* data = bytes_.data() + offset_;
    offset_ += static_cast<size_t>(count);
    return data;
  }

  size_t remaining() const { return bytes_.size() - offset_; }

  // A name as an error message shows it: control bytes and bytes above 126 as \xHH.
  static std::string printable(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      const auto byte = static_cast<uint8_t>(c);
      // substr(2) drops the "0x". Example: byte 0x07 prints as \x07.
      out += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : "\\x" + hexByte(byte).substr(2);
    }
    return out + "\"";
  }

  static std::string hexByte(uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 0x0F];
  }

  static std::string describe(const FormObject& object) {
    // Unnamed objects are described by their class.
    return object.name.empty() ? object.className : object.name;
  }

  // Uses the current offset. Checks that have read a field already pass its start to failAt
  // instead.
  [[noreturn]] void fail(const std::string& what) const { failAt(offset_, what); }
  [[noreturn]] static void failAt(size_t offset, const std::string& what) {
    throw EngineError("damaged form file: " + what + " at offset " + std::to_string(offset));
  }

  // Counts the open objects, lists and collections.
  class NestingGuard {
   public:
    explicit NestingGuard(FormStreamReader& reader) : reader_(reader) {
      // Raises the depth on entry, and the destructor lowers it on leaving scope. One level past
      // kMaxFormNesting throws.
      if (++reader_.depth_ > kMaxFormNesting)
        reader_.fail("objects and values nest deeper than " + std::to_string(kMaxFormNesting) + " levels");
    }
    ~NestingGuard() { --reader_.depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

   private:
    FormStreamReader& reader_;
  };

  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  int depth_ = 0;
};

}  // namespace

// Each call makes a new reader, so no state carries over between calls.
FormObject readFormFile(std::span<const uint8_t> bytes) { return FormStreamReader(bytes).formFile(); }

// Gives the bytes behind a resource header, trimmed to its size, or the whole input when there is
// none. The signature is not checked here.
std::span<const uint8_t> formStreamOf(std::span<const uint8_t> bytes) {
  return FormStreamReader(bytes).objectStream();
}

}  // namespace kox
