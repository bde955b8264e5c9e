/*
 * Checks the window-free value rules against tables of inputs and expected texts. The cases cover
 * the size units at each bound and at the int64 limits, the target edit text for browsed folders,
 * link classification, refresh path decoding, and refresh and title parsing of HTML snippets. Each
 * table row streams its input on failure, so the failing case is named.
 */
#include "engine/dialogs/wizard_values.h"

#include <gtest/gtest.h>

namespace kox {
namespace {

TEST(WizardValues, SizeTextsPickTheirUnitAndGroupDigits) {
  const SizeUnits units;
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The rows sit on both sides of 1048576 and 1073741824 and include INT64_MIN, whose magnitude
  // has no positive int64 and must still print in full.
  for (const Case& c : {Case{0, "0 bytes"}, Case{1000, "1,000 bytes"}, Case{1048575, "1,048,575 bytes"},
                        Case{1048576, "1,024 KB"}, Case{1572864, "1,536 KB"}, Case{2500000, "2,441 KB"},
                        Case{1073741823, "1,048,575 KB"}, Case{3221225472, "3,072 MB"},
                        Case{-5000000, "-5,000,000 bytes"}, Case{-1, "-1 bytes"}, Case{999, "999 bytes"},
                        Case{INT64_MAX, "8,796,093,022,207 MB"}, Case{INT64_MIN, "-9,223,372,036,854,775,808 bytes"}})
    EXPECT_EQ(formatSize(c.bytes, units), c.text) << c.bytes;
  // Unit texts come from the argument, not from fixed strings.
  EXPECT_EQ(formatSize(2048, {"octets", "Ko", "Mo"}), "2,048 octets");
}

TEST(WizardValues, BrowsingKeepsTheTargetTailBelowTheChosenFolder) {
  const std::string target = "C:\\Program Files\\Norvale Document Converter";
  const std::string tail = "Norvale Document Converter";
  // Both forms of "D:\\Apps", with and without a trailing backslash, must give a single separator
  // before the tail.
  EXPECT_EQ(directoryEditText("D:\\Apps", target, tail), "D:\\Apps\\Norvale Document Converter");
  EXPECT_EQ(directoryEditText("D:\\Apps\\", target, tail), "D:\\Apps\\Norvale Document Converter");
  EXPECT_EQ(directoryEditText("C:\\Program Files", target, tail), target);
  EXPECT_EQ(directoryEditText("c:\\program files", target, tail), target);  // letter case ignored
  EXPECT_EQ(directoryEditText("", target, tail), "");
  EXPECT_EQ(directoryEditText("D:\\Apps", "", ""), "D:\\Apps");  // no target: the folder itself
}

TEST(WizardValues, LinksAreRunPlayedOpenedOrLeftToTheViewer) {
  struct Case {
    const char* link;
    LinkAction::Kind kind;
    const char* file;
    const char* parameters;
  };
  for (const Case& c : {
           Case{"readme.txt", LinkAction::LeaveToViewer, "", ""},
           Case{"setup.exe /q", LinkAction::RunProgram, "setup.exe", "/q"},
           Case{"tool.EXE?x=1", LinkAction::RunProgram, "tool.EXE", "x=1"},
           Case{"C:\\sounds\\ding.wav", LinkAction::PlayWave, "C:\\sounds\\ding.wav", ""},
           Case{"file:///c:/setup.exe", LinkAction::RunProgram, "file:///c:/setup.exe", ""},
           Case{"http://example.com/x.exe", LinkAction::OpenWithShell, "http://example.com/x.exe", ""},
           Case{"mailto:someone@example.com", LinkAction::OpenWithShell, "mailto:someone@example.com", ""},
           Case{"https://example.com/", LinkAction::LeaveToViewer, "", ""},
           Case{"dir.v2\\page", LinkAction::LeaveToViewer, "", ""},
       }) {
    const LinkAction action = classifyLink(c.link);
    EXPECT_EQ(action.kind, c.kind) << c.link;
    EXPECT_EQ(action.file, c.file) << c.link;
    EXPECT_EQ(action.parameters, c.parameters) << c.link;
  }
}

TEST(WizardValues, MetaRefreshUrlsBecomePathsBelowTheSupportFolder) {
  EXPECT_EQ(metaRefreshPath("page2.htm"), "page2.htm");
  EXPECT_EQ(metaRefreshPath("pages/next%20page.htm"), "pages\\next page.htm");
  EXPECT_EQ(metaRefreshPath("file:///C|/kox1/page.htm"), "C:\\kox1\\page.htm");
  EXPECT_EQ(metaRefreshPath("FILE://sub/page.htm"), "sub\\page.htm");
  // The expected results on these lines follow the three stops of the decoding loop: a leading
  // '%', a pair that is not hexadecimal, and fewer than two following characters.
  EXPECT_EQ(metaRefreshPath("%41bc"), "%41bc");      // a leading "%" is not decoded
  EXPECT_EQ(metaRefreshPath("a%zz%41"), "a%zz%41");  // decoding stops at a pair that is not hexadecimal
  EXPECT_EQ(metaRefreshPath("a%4"), "a%4");          // fewer than two characters follow
}

TEST(WizardValues, MetaRefreshAndTitleOfAPage) {
  const auto refresh = findMetaRefresh(
      "<html><head><meta charset=\"x\"><META HTTP-EQUIV=\"Refresh\" CONTENT=\"3; URL=page2.htm\"></head></html>");
  ASSERT_TRUE(refresh);
  EXPECT_EQ(refresh->seconds, 3);
  EXPECT_EQ(refresh->url, "page2.htm");
  // Attribute order does not matter, and the double quotes around the URL inside a single-quoted
  // content are trimmed.
  const auto quoted = findMetaRefresh("<meta content='0;url=\"file:///C|/a.htm\"' http-equiv='refresh'>");
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->seconds, 0);
  EXPECT_EQ(quoted->url, "file:///C|/a.htm");
  // Content without a ';' is skipped, and a name attribute is not http-equiv.
  EXPECT_FALSE(findMetaRefresh("<meta http-equiv=\"refresh\" content=\"5\">"));  // no URL: nothing to load
  EXPECT_FALSE(findMetaRefresh("<meta name=\"refresh\" content=\"1;URL=x.htm\">"));
  EXPECT_EQ(htmlTitle("<html><TITLE>Step two</TITLE></html>"), "Step two");
  EXPECT_EQ(htmlTitle("<html><body>untitled</body></html>"), "");
}

}  // namespace
}  // namespace kox
