/*
 * Checks the log lines with gtest: a message without a code, one with a code and system text, a
 * table of code and system-text cases, and the four verdict combinations.
 */
#include "printer/core/log_text.h"

#include <gtest/gtest.h>

namespace kox::printer {
namespace {

TEST(LogText, MessageWithoutErrorIsTextAndDashes) {
  const auto lines = messageLines("Checking for existing PDF printer", 0, std::nullopt);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Checking for existing PDF printer");
  EXPECT_EQ(lines[1], std::string(84, '-'));
}

TEST(LogText, ErrorAddsCodeAndSystemTextWithoutLineEnd) {
  // The "\r\n" ending the system text is exactly the two characters systemTextLine drops.
  const auto lines = messageLines("Copying vornix.dll file", 5, std::string("Access denied.\r\n"));
  EXPECT_EQ(lines, (std::vector<std::string>{"Copying vornix.dll file", "Error Code: 5", "Access denied.",
                                             std::string(84, '-')}));
}

TEST(LogText, ErrorLineTable) {
  struct Case {
    uint32_t code;
    std::optional<std::string> system;
    const char* codeLine;
    const char* textLine;
  };
  // Texts of one character or none give an empty line, since fewer than two characters leave
  // nothing. The 0x80070005 case checks the signed printing.
  const Case cases[] = {
      {2, std::string("File not found.\r\n"), "Error Code: 2", "File not found."},
      {1797, std::nullopt, "Error Code: 1797", "Unknown Error..."},
      {0x80070005u, std::string("x\r\n"), "Error Code: -2147024891", "x"},
      {7, std::string("\n"), "Error Code: 7", ""},
      {8, std::string(""), "Error Code: 8", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorCodeLine(c.code), c.codeLine);
    EXPECT_EQ(systemTextLine(c.system), c.textLine) << c.code;
  }
}

TEST(LogText, Verdicts) {
  EXPECT_EQ(verdictMessages(0, false), (std::vector<std::string>{"Printer setup succeeded",
                                                                 "Launch 'Install -u' to uninstall"}));
  EXPECT_EQ(verdictMessages(0, true), (std::vector<std::string>{"Norvale Document Converter removed"}));
  EXPECT_EQ(verdictMessages(2, false), (std::vector<std::string>{"Printer setup failed"}));
  // A non-zero last error means failure even for a removal: the uninstall flag is only consulted
  // when the last error is 0.
  EXPECT_EQ(verdictMessages(5, true), (std::vector<std::string>{"Printer setup failed"}));
}

}  // namespace
}  // namespace kox::printer
