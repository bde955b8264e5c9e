/*
 * Tests the form reader against hand-built bytes that follow the layout in form_reader.h. The
 * Bytes builder writes type bytes, short-strings and little-endian words, and each test reads the
 * result through readFormFile. The tests cover every value type, collections, object prefixes, the
 * optional resource header, truncation, the error message for each kind of damage, and the nesting
 * limit. A final group checks that accepted streams pass through writeFormStream unchanged, and
 * that propertyText and the typed accessors of FormValue give the expected text or throw.
 */
#include "engine/dialogs/form_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/error.h"
#include "engine/dialogs/form_writer.h"

namespace kox {
namespace {

// Builds form-file bytes by hand, following the published stream layout, so
// the reader is checked against the format and not against our own writer.
class Bytes {
 public:
  // Each int is cut to its low 8 bits, so callers pass byte values from 0 to 255; bytes are
  // appended in the order given and every builder returns *this so calls chain.
  Bytes& raw(std::initializer_list<int> values) {
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& text(std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
    return *this;
  }
  // The length byte is the string size cast to uint8_t, so only strings of up to 255 characters
  // come out in the format's layout.
  Bytes& shortString(std::string_view s) {
    out.push_back(static_cast<uint8_t>(s.size()));
    return text(s);
  }
  // Little-endian, low byte first: 300 (0x012C) becomes 0x2C, 0x01, the same bytes the prefix test
  // writes by hand for a child position of 300.
  Bytes& u16(uint16_t v) { return raw({v & 0xFF, v >> 8}); }
  // Four bytes, least significant first, as the resource header's size field and the 32-bit
  // lengths of LString, WString and Binary expect.
  Bytes& u32(uint32_t v) { return raw({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
  Bytes& append(const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
    return *this;
  }
  // The bytes built so far; a test reads them once the chain of calls ends.
  std::vector<uint8_t> out;
};

// Header for an RCDATA resource: 0xFF, type word 0x000A, the NUL-terminated name "TFORM1", flags
// 0x1030, then the exact stream size, so the announced size matches the stream that follows.
std::vector<uint8_t> withResourceHeader(const std::vector<uint8_t>& stream) {
  return Bytes().raw({0xFF, 0x0A, 0x00}).text("TFORM1").raw({0}).u16(0x1030).u32(uint32_t(stream.size())).append(stream).out;
}

// TForm1 "Form1" with Left, Caption, Visible and one button child.
std::vector<uint8_t> sampleStream() {
  // Type bytes used: 3 Int16 (Left = 300), 6 String, 8 False and 2 Int8 (Tag = 5). The four
  // trailing zeros close, in turn, the form's properties, the button's properties, the button's
  // children and the form's children.
  return Bytes()
      .text("TPF0")
      .shortString("TForm1").shortString("Form1")
      .shortString("Left").raw({3}).u16(300)
      .shortString("Caption").raw({6}).shortString("Hello")
      .shortString("Visible").raw({8})
      .raw({0})
      .shortString("TButton").shortString("Button1")
      .shortString("Tag").raw({2, 5})
      .raw({0})
      .raw({0})
      .raw({0})
      .out;
}

TEST(FormReader, ReadsObjectsPropertiesAndChildrenWithAndWithoutResourceHeader) {
  // The same stream is read bare and wrapped in a resource header, so the header is optional and
  // changes nothing in the tree.
  for (const auto& bytes : {sampleStream(), withResourceHeader(sampleStream())}) {
    const FormObject form = readFormFile(bytes);
    EXPECT_EQ(form.className, "TForm1");
    EXPECT_EQ(form.name, "Form1");
    ASSERT_EQ(form.properties.size(), 3u);
    // "left" finds the property stored as "Left", so property lookup ignores case;
    // findDescendant("button1") below does the same for object names.
    EXPECT_EQ(form.property("left")->integer(), 300);
    // Left stays an Int16 even though 300 would fit other integer types: the stored type is kept.
    EXPECT_EQ(form.property("Left")->type(), FormValueType::Int16);
    EXPECT_EQ(form.property("Caption")->text(), "Hello");
    EXPECT_FALSE(form.property("Visible")->boolean());
    EXPECT_EQ(form.property("Width"), nullptr);
    ASSERT_EQ(form.children.size(), 1u);
    EXPECT_EQ(form.children[0].className, "TButton");
    EXPECT_EQ(form.findDescendant("button1")->property("Tag")->integer(), 5);
    EXPECT_FALSE(form.inherited);
    // Without a prefix byte an object is not inherited and has no child position.
    EXPECT_FALSE(form.childPos.has_value());
  }
}

// One value type: its type byte plus payload, and the FormValue that readFormFile must produce for
// it.
struct ValueCase {
  const char* name;
  std::vector<uint8_t> encoded;  // type byte and payload
  FormValue expected;
};

// Worked examples: Int16 0x8000 is -32768. Extended 1.5 has exponent 0x3FFF (2^0) and significand
// 0xC000... (binary 1.1). Currency 0x3A98 is 15000 ten-thousandths, which is 1.5. The WString
// holds three UTF-16 units: 0x0041, 0x00E9 and 0x20AC.
TEST(FormReader, DecodesEveryValueType) {
  const std::vector<ValueCase> cases = {
      {"Null", {0}, FormValue::null()},
      {"Nil", {13}, FormValue::nil()},
      {"True", {9}, FormValue::boolean(true)},
      {"Int8", {2, 0xFE}, FormValue::integerOfType(FormValueType::Int8, -2)},
      {"Int16", {3, 0x00, 0x80}, FormValue::integerOfType(FormValueType::Int16, -32768)},
      {"Int32", {4, 0x78, 0x56, 0x34, 0x12}, FormValue::integerOfType(FormValueType::Int32, 0x12345678)},
      {"Int64", {19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, FormValue::integerOfType(FormValueType::Int64, -1)},
      {"Extended 1.5", {5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F}, FormValue::floating(FormValueType::Extended, 1.5)},
      {"Extended -0.25", {5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0xBF}, FormValue::floating(FormValueType::Extended, -0.25)},
      {"Single 1.5", {15, 0x00, 0x00, 0xC0, 0x3F}, FormValue::floating(FormValueType::Single, 1.5)},
      {"Double 1.5", {21, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, FormValue::floating(FormValueType::Double, 1.5)},
      {"Date 2.0", {17, 0, 0, 0, 0, 0, 0, 0x00, 0x40}, FormValue::floating(FormValueType::Date, 2.0)},
      {"Currency 1.5", {16, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}, FormValue::currency(15000)},
      {"String", {6, 2, 'h', 'i'}, FormValue::stringOfType(FormValueType::String, "hi")},
      {"Ident", {7, 7, 'c', 'l', 'W', 'h', 'i', 't', 'e'}, FormValue::identifier("clWhite")},
      {"LString", {12, 3, 0, 0, 0, 'a', 'b', 'c'}, FormValue::stringOfType(FormValueType::LString, "abc")},
      {"UTF8String", {20, 2, 0, 0, 0, 0xC3, 0xA9}, FormValue::stringOfType(FormValueType::UTF8String, "\xC3\xA9")},
      {"WString", {18, 3, 0, 0, 0, 'A', 0, 0xE9, 0, 0xAC, 0x20}, FormValue::wideString(u"A\u00E9\u20AC")},
      {"Binary", {10, 3, 0, 0, 0, 0x00, 0xFF, 0x10}, FormValue::binary({0x00, 0xFF, 0x10})},
      {"empty Binary", {10, 0, 0, 0, 0}, FormValue::binary({})},
      {"Set", {11, 6, 'a', 'k', 'L', 'e', 'f', 't', 5, 'a', 'k', 'T', 'o', 'p', 0}, FormValue::set({"akLeft", "akTop"})},
      {"empty Set", {11, 0}, FormValue::set({})},
      {"List", {1, 2, 7, 6, 1, 'a', 1, 0, 0},
       FormValue::list({FormValue::integerOfType(FormValueType::Int8, 7), FormValue::stringOfType(FormValueType::String, "a"),
                        FormValue::list({})})},
  };
  // Each value goes into a form with class "TForm", an empty object name and one property P; the
  // trailing {0, 0} closes the property list and the child list.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes()
                                           .text("TPF0")
                                           .shortString("TForm").shortString("")
                                           .shortString("P").append(c.encoded)
                                           .raw({0, 0})
                                           .out;
    const FormObject form = readFormFile(bytes);
    ASSERT_EQ(form.properties.size(), 1u);
    EXPECT_EQ(form.properties[0].value, c.expected);
  }
}

// The first item is a bare List tag (1) with no order. The second is {2, 4, 1}: an Int8 order of
// 4, then the List tag. Each item ends with an empty name (0), a Null (0) ends the collection, and
// {0, 0} closes the form.
TEST(FormReader, ReadsCollectionsWithAndWithoutItemOrder) {
  const std::vector<uint8_t> bytes = Bytes()
                                         .text("TPF0")
                                         .shortString("TListView").shortString("List1")
                                         .shortString("Columns").raw({14})
                                         .raw({1}).shortString("Caption").raw({6}).shortString("Name").raw({0})
                                         .raw({2, 4, 1}).shortString("Width").raw({3}).u16(200).raw({0})
                                         .raw({0})
                                         .raw({0, 0})
                                         .out;
  const FormObject form = readFormFile(bytes);
  const auto& items = form.property("Columns")->collectionItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].order.has_value());
  EXPECT_EQ(items[0].property("caption")->text(), "Name");
  EXPECT_EQ(items[1].order, 4);
  EXPECT_EQ(items[1].property("Width")->integer(), 200);
}

// The root prefix 0xF1 marks it inherited. 0xF2 adds a child position, an Int16 300. 0xF4 marks
// the child inline, with no position. 0xF3 combines inherited with a child position Int8 0. The
// final 0 closes the root's children.
TEST(FormReader, ReadsPrefixFlagsAndChildPosition) {
  const std::vector<uint8_t> bytes = Bytes()
                                         .text("TPF0")
                                         .raw({0xF1}).shortString("TForm2").shortString("Form2").raw({0})
                                         .raw({0xF2, 3, 0x2C, 0x01}).shortString("TLabel").shortString("Label1").raw({0, 0})
                                         .raw({0xF4}).shortString("TFrame1").shortString("Frame1").raw({0, 0})
                                         .raw({0xF3, 2, 0}).shortString("TEdit").shortString("Edit1").raw({0, 0})
                                         .raw({0})
                                         .out;
  const FormObject form = readFormFile(bytes);
  EXPECT_TRUE(form.inherited);
  ASSERT_EQ(form.children.size(), 3u);
  EXPECT_EQ(form.children[0].childPos, 300);
  EXPECT_FALSE(form.children[0].inherited);
  EXPECT_TRUE(form.children[1].isInline);
  EXPECT_FALSE(form.children[1].childPos.has_value());
  EXPECT_TRUE(form.children[2].inherited);
  EXPECT_EQ(form.children[2].childPos, 0);
}

// The resource name is given as 0xFF and the ordinal 1 instead of text. The extra byte after the
// announced size is ignored, whereas bytes left inside the stream after the root are refused.
TEST(FormReader, AcceptsAnOrdinalResourceNameAndIgnoresBytesAfterTheResource) {
  std::vector<uint8_t> bytes =
      Bytes().raw({0xFF, 0x0A, 0x00, 0xFF, 0x01, 0x00}).u16(0x1030).u32(uint32_t(sampleStream().size())).append(sampleStream()).out;
  bytes.push_back(0xAB);  // padding behind the resource
  EXPECT_EQ(readFormFile(bytes).name, "Form1");
}

// Every shorter prefix of a valid file, including the empty one, must throw EngineError and never
// yield a partial tree.
TEST(FormReader, EveryTruncationOfAValidFileIsReportedAsDamage) {
  const std::vector<uint8_t> full = withResourceHeader(sampleStream());
  for (size_t length = 0; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    // The cast to long supplies the signed offset that iterator arithmetic expects.
    const std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(length));
    EXPECT_THROW(readFormFile(cut), EngineError);
  }
  // The stream alone, cut short: the resource size cannot hide the truncation.
  const std::vector<uint8_t> stream = sampleStream();
  // Without a header there is no announced size to compare against, so the stream parser itself
  // must notice that the bytes ran out.
  for (size_t length = 0; length < stream.size(); ++length) {
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<long>(length));
    EXPECT_THROW(readFormFile(cut), EngineError);
  }
}

// Returns the error text, or "no error" when nothing was thrown, so a missing throw shows up as a
// failed substring match.
std::string errorOf(const std::vector<uint8_t>& bytes) {
  try {
    readFormFile(bytes);
  } catch (const EngineError& error) {
    return error.what();
  }
  return "no error";
}

// Each case asserts a fragment of the message, and every message must carry an offset.
TEST(FormReader, NamesWhatIsWrongInADamagedFile) {
  // Wraps one value as property P of a form with class TForm and name F, with the same closing {0,
  // 0} as the value-type test.
  auto oneProperty = [](std::initializer_list<int> value) {
    return Bytes().text("TPF0").shortString("TForm").shortString("F").shortString("P").raw(value).raw({0, 0}).out;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;
  };
  // Offsets follow the layout. The prefix or class name starts at 4, right after "TPF0". The
  // object name starts at 10 (4 + 1 + "TForm"), and the first property name at 12 (10 + 1 + "F").
  // In 0xF8, bit 8 is outside the flags 1, 2 and 4. An Int16 child position of 5 fits an Int8, and
  // so does an Int32 order of 1. The NaN cases have all exponent bits set, the top significand bit
  // clear and a nonzero significand.
  const std::vector<Case> cases = {
      {"no signature", Bytes().text("TPF1").raw({0, 0, 0, 0}).out, "\"TPF0\" is missing"},
      {"resource larger than the file", Bytes().raw({0xFF, 0x0A, 0, 'X', 0}).u16(0x1030).u32(1000).text("TPF0").out,
       "announces 1000 bytes"},
      {"not an RCDATA resource", Bytes().raw({0xFF, 0x05, 0, 'X', 0}).u16(0).u32(0).out, "resource type is 5"},
      {"unknown value type", oneProperty({22}), "unsupported value type 22"},
      {"binary longer than the file", oneProperty({10, 0xFF, 0xFF, 0xFF, 0xFF}), "ends inside"},
      {"wide text longer than the file", oneProperty({18, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0}), "ends inside"},
      {"long text longer than the file", oneProperty({12, 0x00, 0x00, 0x00, 0x80}), "ends inside"},
      {"collection item without List tag", oneProperty({14, 6, 0}), "does not start with a List tag"},
      {"child position not an integer", Bytes().text("TPF0").raw({0xF2, 6, 0}).out, "child position is not an integer"},
      // What the tree cannot hold exactly would not write back to the same bytes.
      {"undefined prefix flag", Bytes().text("TPF0").raw({0xF8}).shortString("TForm").shortString("F").raw({0, 0}).out,
       "prefix 0xF8 has undefined flag bits at offset 4"},
      {"prefix without flags", Bytes().text("TPF0").raw({0xF0}).shortString("TForm").shortString("F").raw({0, 0}).out,
       "prefix 0xF0 carries no flags at offset 4"},
      {"child position not in its smallest type", Bytes().text("TPF0").raw({0xF2, 3, 5, 0}).shortString("TForm").out,
       "child position 5 is not stored in its smallest integer type at offset 5"},
      {"item order not in its smallest type", oneProperty({14, 4, 1, 0, 0, 0, 1, 0, 0}),
       "order of a collection item 1 is not stored in its smallest integer type"},
      {"empty class name", Bytes().text("TPF0").shortString("").shortString("F").raw({0, 0}).out,
       "class name \"\" is not an identifier at offset 4"},
      {"class name with NUL", Bytes().text("TPF0").shortString(std::string("TA\0B", 4)).shortString("F").raw({0, 0}).out,
       "class name \"TA\\x00B\" is not an identifier"},
      {"object name with control bytes", Bytes().text("TPF0").shortString("TForm").shortString("F\x01\xE9").raw({0, 0}).out,
       "object name \"F\\x01\\xE9\" is not an identifier at offset 10"},
      {"object name starting with a digit", Bytes().text("TPF0").shortString("TForm").shortString("1F").raw({0, 0}).out,
       "object name \"1F\" is not an identifier"},
      {"property name with a blank", Bytes().text("TPF0").shortString("TForm").shortString("F").shortString("Font Name").raw({8, 0, 0}).out,
       "property name \"Font Name\" is not a (dotted) identifier at offset 12"},
      {"property name ending in a dot", Bytes().text("TPF0").shortString("TForm").shortString("F").shortString("Font.").raw({8, 0, 0}).out,
       "property name \"Font.\""},
      {"signalling NaN Single", oneProperty({15, 0x01, 0x00, 0x80, 0x7F}), "Single value of P is a signalling NaN"},
      {"signalling NaN Double", oneProperty({21, 1, 0, 0, 0, 0, 0, 0xF0, 0x7F}), "Double value of P is a signalling NaN"},
      {"signalling NaN Date", oneProperty({17, 1, 0, 0, 0, 0, 0, 0xF4, 0xFF}), "Date value of P is a signalling NaN"},
      {"bytes behind the root", Bytes().append(sampleStream()).raw({0}).out, "1 bytes follow the root object"},
      {"bytes behind the root inside the resource", withResourceHeader(Bytes().append(sampleStream()).raw({0, 0}).out),
       "2 bytes follow the root object"},
  };
  // SCOPED_TRACE labels a failure with the case name, and the streamed message shows the text
  // actually received.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = errorOf(c.bytes);
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    EXPECT_NE(message.find("offset"), std::string::npos) << message;
  }
}

// Opens depth nested Lists, closes each with a Null, then closes the root's properties and
// children.
std::vector<uint8_t> nestedLists(int depth) {
  Bytes bytes;
  bytes.text("TPF0").shortString("TForm").shortString("F").shortString("P");
  for (int i = 0; i < depth; ++i) bytes.raw({1});
  for (int i = 0; i < depth; ++i) bytes.raw({0});
  return bytes.raw({0, 0}).out;
}

// Each level writes an object with an empty property list; the trailing zeros then close each
// child list in turn, innermost first.
std::vector<uint8_t> nestedObjects(int depth) {
  Bytes bytes;
  bytes.text("TPF0");
  for (int i = 0; i < depth; ++i) bytes.shortString("TPanel").shortString("P").raw({0});
  for (int i = 0; i < depth; ++i) bytes.raw({0});
  return bytes.out;
}

// nestedLists(kMaxFormNesting - 1) reaches exactly kMaxFormNesting levels and passes, while one
// more list is refused. The 100000-deep input shows the limit stops the reader before it follows
// every level.
TEST(FormReader, BoundsTheNestingDepth) {
  // The root object is one level, each list one more.
  EXPECT_NO_THROW(readFormFile(nestedLists(kMaxFormNesting - 1)));
  EXPECT_NE(errorOf(nestedLists(kMaxFormNesting)).find("nest deeper"), std::string::npos);
  EXPECT_NE(errorOf(nestedLists(100000)).find("nest deeper"), std::string::npos);

  // Root plus kMaxFormNesting - 1 descendants is the deepest accepted tree; the root still has
  // exactly one child.
  EXPECT_EQ(readFormFile(nestedObjects(kMaxFormNesting)).children.size(), 1u);
  EXPECT_NE(errorOf(nestedObjects(kMaxFormNesting + 1)).find("nest deeper"), std::string::npos);
}

// Found by fuzzing: an object whose name holds NUL and control bytes, then
// a child whose prefix 0xF8 carries an undefined flag. Read, written and read
// again it gave another tree; now the reader refuses it.
TEST(FormReader, RefusesTheFuzzFindingWithAControlByteNameAndAnUndefinedFlag) {
  const std::string hex =
      "545046300554466f726d0b4601551402000000c3a90100f80000000000000000000000000000000000000000000000000000003f01"
      "4c0c0300441500000000000001530a01610162000000";
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  // 150 hex digits give 75 bytes; this guards the conversion loop above.
  ASSERT_EQ(bytes.size(), 75u);
  EXPECT_NE(errorOf(bytes).find("object name \"F\\x01U\\x14\\x02\\x00\\x00\\x00\\xC3\\xA9\\x01\" is not an identifier at offset 10"),
            std::string::npos)
      << errorOf(bytes);
  // With a proper name the undefined flag of the child is what is refused.
  bytes[10] = 1;
  bytes.erase(bytes.begin() + 12, bytes.begin() + 22);
  EXPECT_NE(errorOf(bytes).find("prefix 0xF8 has undefined flag bits at offset 13"), std::string::npos) << errorOf(bytes);
}

// Every stream the reader accepts writes back byte for byte, whatever types
// and integer widths it uses.
TEST(FormReader, AcceptedStreamsWriteBackByteForByte) {
  // The sample is built to be accepted while using many widths and types. Property integers keep
  // their stored width. The Ext entries use a full 64-bit significand, a zero exponent and a NaN
  // bit pattern, and the Single and Double NaNs have their quiet bit set. Collection orders are
  // -128 (Int8), 128 (Int16) and 65536 (Int32), each in its smallest type. Child positions are 127
  // with prefix 0xF6, 128 in an Int16 and 32768 in an Int32.
  const std::vector<uint8_t> values = Bytes()
      .text("TPF0")
      .raw({0xF1}).shortString("TForm_2").shortString("")
      .shortString("Int8").raw({2, 0x7F})
      .shortString("Int16").raw({3, 1, 0})           // 1 in an Int16: kept as stored
      .shortString("Int32").raw({4, 1, 0, 0, 0})
      .shortString("Int64").raw({19, 1, 0, 0, 0, 0, 0, 0, 0})
      .shortString("Ext").raw({5, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})  // 0.1, 64-bit significand
      .shortString("Ext.Denormal").raw({5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0})
      .shortString("Ext.NaN").raw({5, 1, 2, 3, 4, 5, 6, 7, 0xC0, 0xFF, 0xFF})
      .shortString("Single.NaN").raw({15, 0x01, 0x00, 0xC0, 0x7F})
      .shortString("Double.NaN").raw({21, 1, 0, 0, 0, 0, 0, 0xF8, 0x7F})
      .shortString("Date").raw({17, 0, 0, 0, 0, 0, 0, 0x00, 0xC0})
      .shortString("Cur").raw({16, 1, 2, 3, 4, 5, 6, 7, 8})
      .shortString("Texts").raw({1, 6, 1, 'a', 12, 1, 0, 0, 0, 'b', 20, 0, 0, 0, 0, 18, 1, 0, 0, 0, 0xAC, 0x20, 0})
      .shortString("Misc").raw({1, 13, 8, 9, 7, 1, 'x', 11, 1, 'y', 0, 10, 2, 0, 0, 0, 0, 0xFF, 0})
      .shortString("Items").raw({14, 1, 0, 2, 0x80, 1, 0, 3, 0x80, 0, 1, 0, 4, 0, 0, 1, 0, 1, 0, 0})
      .raw({0})
      .raw({0xF6, 2, 0x7F}).shortString("TLabel").shortString("L1").raw({0, 0})
      .raw({0xF2, 3, 0x80, 0}).shortString("TLabel").shortString("L2").raw({0, 0})
      .raw({0xF2, 4, 0, 0x80, 0, 0}).shortString("TLabel").shortString("L3").raw({0, 0})
      .raw({0})
      .out;
  for (const auto& bytes : {sampleStream(), values}) {
    const FormObject form = readFormFile(bytes);
    // writeFormStream writes the object stream without a header, so it must equal the input
    // exactly; writeFormFile adds a header, and reading that back must give the same tree.
    EXPECT_EQ(writeFormStream(form), bytes);
    EXPECT_EQ(readFormFile(writeFormFile(form)), form);
  }
  // The third child's Int32 bytes 00 80 00 00 read as 32768, which is too large for a signed
  // Int16.
  EXPECT_EQ(readFormFile(values).children.at(2).childPos, 32768);
}

}  // namespace
}  // namespace kox

namespace kox {
namespace {

// propertyText yields nullopt for floats, binary data and nil. Wide text becomes one byte per
// character: U+00E9 becomes byte 0xE9 and U+20AC becomes '?'. Sets are bracketed and comma-joined
// without spaces.
TEST(FormValueText, PropertyEditorTexts) {
  struct Case {
    FormValue value;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {FormValue::integer(-42), "-42"},
      {FormValue::integerOfType(FormValueType::Int64, 5000000000), "5000000000"},
      {FormValue::boolean(true), "True"},
      {FormValue::boolean(false), "False"},
      {FormValue::identifier("clBtnFace"), "clBtnFace"},
      {FormValue::string("It's"), "It's"},
      {FormValue::wideString(u"A\u00E9\u20AC"), "A\xE9?"},
      {FormValue::set({"akLeft", "akTop"}), "[akLeft,akTop]"},
      {FormValue::set({}), "[]"},
      {FormValue::floating(FormValueType::Double, 1.5), std::nullopt},
      {FormValue::binary({1}), std::nullopt},
      {FormValue::nil(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(propertyText(c.value), c.text) << formValueTypeName(c.value.type());
}

// Each typed accessor throws EngineError when the value has another type, even when a conversion
// looks possible ("5" as an integer). number() accepts both currency and integers: 15000
// ten-thousandths gives 1.5.
TEST(FormValueText, TypedAccessorsRefuseOtherTypes) {
  EXPECT_THROW(FormValue::string("5").integer(), EngineError);
  EXPECT_THROW(FormValue::integer(1).boolean(), EngineError);
  EXPECT_THROW(FormValue::identifier("x").text(), EngineError);
  EXPECT_THROW(FormValue::list({}).setItems(), EngineError);
  EXPECT_EQ(FormValue::currency(15000).number(), 1.5);
  EXPECT_EQ(FormValue::integer(3).number(), 3.0);
}

}  // namespace
}  // namespace kox
