/*
 * Checks the package text end to end. writePackage must emit the sections in a fixed order with
 * CRLF line ends, and parsePackage must read back an equal package. writePackage must refuse any
 * package whose text could not be read back. setupExecutableBytes must put the package text
 * directly after the stub's image, and must drop a package the stub already carries. Every test
 * builds on the same one-command package.
 */
#include "engine/package/package_writer.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"
#include "tools/koxbuild/setup_executable.h"
#include "tools/koxbuild/test_images.h"

namespace kox {
namespace {

// The smallest package that writes: one command, with each per-command list holding exactly one
// entry. The parameter list is the command's id followed by its parameter values.
SetupPackage oneCommand() {
  SetupPackage p;
  p.commandNames = {"Set Variable"};
  p.commandIds = {"{00000000-0000-0000-0000-00000000000A}"};
  // The parameter "$" is chosen on purpose: the writer must escape it, or it would read as a
  // section end.
  p.parameters = {"{00000000-0000-0000-0000-00000000000A}", "NAME$KELD$KELD$FALSE", "$"};
  p.disabledFlags = {""};
  p.commandMediaFolders = {""};
  p.sourceLineMap = {"setup.kox*0"};
  p.productCode = "{P}";
  p.productTitle = "T";
  p.revisionCode = "{R}";
  p.buildMode = 3;
  p.codePage = 1252;
  p.buildConstants = {"LOCMODE", "NEWONLY"};
  return p;
}

TEST(PackageWriterTest, WritesTheSectionsInOrderWithCrLf) {
  // Each list section ends with a "$" line. The lone "$" parameter comes out as "$DOLLAR$", so it
  // cannot end the parameter blocks section early.
  const std::string expected =
      "Set Variable\r\n$\r\n"
      "{00000000-0000-0000-0000-00000000000A}\r\n$\r\n"
      "{00000000-0000-0000-0000-00000000000A}\r\nNAME$KELD$KELD$FALSE\r\n$DOLLAR$\r\n$\r\n"
      "\r\n$\r\n"
      "{P}\r\nT\r\n"
      "$\r\n"
      "\r\n\r\n\r\n\r\n\r\n\r\n"
      "$\r\n"
      "\r\n$\r\n"
      "3\r\n"
      "$\r\n"
      "{R}\r\n"
      "$\r\n"
      "\r\n\r\n"
      "$\r\n"
      "LOCMODE\r\nNEWONLY\r\n$\r\n"
      "1252\r\n"
      "setup.kox*0\r\n$\r\n";
  EXPECT_EQ(writePackage(oneCommand()), expected);
}

TEST(PackageWriterTest, ReaderGetsBackWhatWasWritten) {
  SetupPackage p = oneCommand();
  p.webMediaPasswords = {"offline", "scrambled"};
  p.componentSizes = {"KELD-PREDEF-COMPONENT", "1"};
  p.filePlacements = {"b", "p", "f\\"};
  p.commandHeaders = {"0A1B2C3D", "0"};
  p.pluginCommands = {"Unzip Files", ""};
  p.languageSelection = "TRUE";
  p.defaultLanguage = "German";
  p.productInfo = {"pub", "contact", "help", "update", "comments", "1.0"};
  // Fills the otherwise empty sections and sets a negative build mode, so the round trip covers
  // pairs, triples, headers, language fields, product info and signed numbers.
  p.buildMode = -7;
  EXPECT_EQ(parsePackage(writePackage(p)), p);
}

// Each case makes one change that cannot survive a write and read. Messages are matched as
// substrings, so "holds CR" also matches a message listing more characters.
TEST(PackageWriterTest, RefusesWhatCannotBeReadBack) {
  struct Case {
    const char* what;
    void (*change)(SetupPackage&);
    const char* expected;
  } cases[] = {
      {"CR in a parameter", [](SetupPackage& p) { p.parameters[1] = "a\rb"; }, "parameter blocks section holds CR"},
      {"LF in the title", [](SetupPackage& p) { p.productTitle = "a\nb"; }, "product title holds CR"},
      {"NUL in a constant", [](SetupPackage& p) { p.buildConstants[1] = std::string("a\0b", 3); },
       "build constants section holds CR, LF or NUL"},
      {"lone $ in a list", [](SetupPackage& p) { p.pluginCommands = {"$"}; }, "holds a lone \"$\""},
      {"lone $ as a command name", [](SetupPackage& p) { p.commandNames = {"$"}; }, "command names section holds a lone"},
      {"missing flag", [](SetupPackage& p) { p.disabledFlags.clear(); }, "disabled flags section has 0 lines for 1"},
      {"extra line map", [](SetupPackage& p) { p.sourceLineMap.push_back("x*1"); }, "source line map section has 2"},
      {"half pair", [](SetupPackage& p) { p.componentSizes = {"name"}; }, "component sizes section has 1 lines, not whole pairs"},
      {"two thirds of a triple", [](SetupPackage& p) { p.filePlacements = {"a", "b"}; }, "not whole triples"},
  };
  // Every case starts from a fresh package, so only its own change can cause the refusal.
  for (const Case& c : cases) {
    SetupPackage p = oneCommand();
    c.change(p);
    try {
      writePackage(p);
      ADD_FAILURE() << c.what << " was written";
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// The first part checks that the built bytes begin with the whole stub and end with a readable
// package.
TEST(SetupExecutableTest, PackageFollowsTheImageAndReplacesAnOldOne) {
  const std::vector<uint8_t> stub = testing::minimalImage();
  std::vector<uint8_t> built = setupExecutableBytes(stub, oneCommand());
  ASSERT_GT(built.size(), stub.size());
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), built.begin()));
  EXPECT_EQ(parsePackage(std::string(built.begin() + stub.size(), built.end())), oneCommand());

  // A built setup used as stub gives the same setup again.
  SetupPackage other = oneCommand();
  other.productTitle = "Other";
  // The built setup is used as the stub here, and its old package is cut off at the image end. The
  // result must therefore match a build from the plain stub.
  std::vector<uint8_t> rebuilt = setupExecutableBytes(built, other);
  EXPECT_EQ(rebuilt, setupExecutableBytes(stub, other));
}

TEST(SetupExecutableTest, StubMustBeAProgramImage) {
  // The buffer is only 'x' bytes and has no program image in it, so setupExecutableBytes must
  // throw.
  const std::vector<uint8_t> notAnImage(0x600, 'x');
  EXPECT_THROW(setupExecutableBytes(notAnImage, oneCommand()), EngineError);
}

}  // namespace
}  // namespace kox
