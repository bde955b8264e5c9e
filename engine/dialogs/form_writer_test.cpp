/*
 * Tests that the writer refuses trees whose bytes would read back as a different tree, and that
 * trees it accepts survive a write-then-read round trip through readFormFile.
 */
#include "engine/dialogs/form_writer.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"
#include "engine/dialogs/form_reader.h"

namespace kox {
namespace {

// Builds a TForm with a single property named P holding the value under test.
FormObject formWith(FormValue value) {
  FormObject form;
  form.className = "TForm";
  form.properties.push_back({"P", std::move(value)});
  return form;
}

TEST(FormWriter, RefusesTreesThatWouldReadBackDifferently) {
  struct Case {
    const char* name;
    FormObject form;
  };
  FormObject longClass;
  // A 240-character class name makes a length byte of 0xF0, which would read as a prefix byte.
  longClass.className = std::string(240, 'T');
  FormObject unnamedProperty = formWith(FormValue::boolean(true));
  // Clearing the name makes the property collide with the 0 byte that ends the property list.
  unnamedProperty.properties[0].name.clear();
  auto named = [](std::string className, std::string name, std::string propertyName) {
    FormObject form = formWith(FormValue::nil());
    form.className = std::move(className);
    form.name = std::move(name);
    form.properties[0].name = std::move(propertyName);
    return form;
  };
  const Case cases[] = {
      {"empty set item", formWith(FormValue::set({"a", ""}))},
      {"Null inside a list", formWith(FormValue::list({FormValue::null()}))},
      {"identifier over 255", formWith(FormValue::identifier(std::string(256, 'x')))},
      {"short string over 255", formWith(FormValue::stringOfType(FormValueType::String, std::string(256, 'x')))},
      {"Int8 out of range", formWith(FormValue::integerOfType(FormValueType::Int8, 200))},
      {"class name read as a prefix", longClass},
      {"property without name", unnamedProperty},
      {"empty class name", named("", "F", "P")},
      {"class name with NUL", named(std::string("TForm\0X", 7), "F", "P")},
      {"object name with a blank", named("TForm", "Form 1", "P")},
      {"object name starting with a digit", named("TForm", "1Form", "P")},
      {"property name with an empty part", named("TForm", "F", "Font..Name")},
  };
  for (const Case& c : cases) {
    // Every case must throw EngineError; the trace names the case that did not.
    SCOPED_TRACE(c.name);
    EXPECT_THROW(writeFormStream(c.form), EngineError);
  }
}

TEST(FormWriter, ALongClassNameIsFineBehindAPrefix) {
  FormObject form;
  form.className = std::string(250, 'T');
  // With the inherited prefix written first, the 250-byte length can no longer be taken for a
  // prefix.
  form.inherited = true;
  EXPECT_EQ(readFormFile(writeFormFile(form)), form);
}

TEST(FormWriter, CollectionOrderAndChildPositionUseTheSmallestInteger) {
  // Order 70000 needs Int32 and child position -1 fits Int8, which covers two sizes of the
  // smallest-integer rule. The bare stream is passed straight to readFormFile.
  FormObject form = formWith(FormValue::collection({{70000, {}}, {std::nullopt, {{"W", FormValue::integer(1)}}}}));
  FormObject child;
  child.className = "TLabel";
  child.childPos = -1;
  form.children.push_back(child);
  const std::vector<uint8_t> bytes = writeFormStream(form);
  EXPECT_EQ(readFormFile(bytes), form);
  FormObject tooFar = form;
  // 2^40 fits none of Int8, Int16 or Int32, so it must be refused.
  tooFar.children[0].childPos = int64_t{1} << 40;
  EXPECT_THROW(writeFormStream(tooFar), EngineError);
}

}  // namespace
}  // namespace kox

namespace kox {
namespace {

TEST(FormWriter, EmptyObjectNamesAndDottedPropertyNamesAreWritten) {
  // Covers an empty root object name, an underscore-led child name, a digit inside a class name
  // and a dotted property name, all of which must read back equal.
  FormObject form = formWith(FormValue::identifier("clRed"));
  form.className = "T_Form2";
  form.properties[0].name = "Font.Color";
  FormObject child;
  child.className = "TLabel";
  child.name = "_label1";
  form.children.push_back(child);
  EXPECT_EQ(readFormFile(writeFormFile(form)), form);
}

}  // namespace
}  // namespace kox
