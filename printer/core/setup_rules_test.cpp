/*
 * Table tests for the setup rules: each case table runs through the matching function, and the
 * failure message names the case's input. They pin the boundaries the rules draw: which version
 * pairs map to a code, which architecture values count, and where the 64-bit driver files start.
 * They also pin when setup-information mode applies, how ports are ranked, and how the printer
 * name is cut and split.
 */
#include "printer/core/setup_rules.h"

#include <gtest/gtest.h>

namespace kox::printer {
namespace {

TEST(SetupRules, VersionCodes) {
  struct Case {
    std::optional<VersionInfo> version;
    int code;
  };
  // Pairs between named versions, such as 4.50 on platform 1 and 5.3 on platform 2, give -1, as do
  // major 10 and platform 3; any 6.x gives 9.
  const Case cases[] = {
      {VersionInfo{0, 3, 11}, 1},  {VersionInfo{1, 3, 95}, 2},  {VersionInfo{1, 4, 0}, 2},
      {VersionInfo{1, 4, 10}, 3},  {VersionInfo{1, 4, 90}, 4},  {VersionInfo{1, 4, 50}, -1},
      {VersionInfo{1, 5, 0}, -1},  {VersionInfo{2, 3, 51}, 5},  {VersionInfo{2, 4, 0}, 5},
      {VersionInfo{2, 5, 0}, 6},   {VersionInfo{2, 5, 1}, 7},   {VersionInfo{2, 5, 2}, 8},
      {VersionInfo{2, 5, 3}, -1},  {VersionInfo{2, 6, 0}, 9},   {VersionInfo{2, 6, 3}, 9},
      {VersionInfo{2, 7, 0}, 10},  {VersionInfo{2, 10, 0}, -1}, {VersionInfo{3, 6, 1}, -1},
      {std::nullopt, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionCode(c.version), c.code)
        << (c.version ? std::to_string(c.version->platformId) + " " + std::to_string(c.version->major) + "." +
                            std::to_string(c.version->minor)
                      : "none");
  }
}

TEST(SetupRules, ArchitectureAndPlatformLine) {
  EXPECT_EQ(architectureCode(std::nullopt), 0);
  EXPECT_EQ(architectureCode(0), 0);   // x86
  EXPECT_EQ(architectureCode(6), 1);   // Itanium
  EXPECT_EQ(architectureCode(9), 2);   // x64
  EXPECT_EQ(architectureCode(12), 0);  // ARM64 is not one of ours

  // An unknown version (-1) or any code below 5 gets the 9x line whatever the architecture; from 6
  // upward the architecture alone picks among the three lines.
  EXPECT_EQ(platformMessage(-1, 0), kMsgWin9x);
  EXPECT_EQ(platformMessage(4, 2), kMsgWin9x);
  EXPECT_EQ(platformMessage(5, 2), kMsgWinNT4);
  EXPECT_EQ(platformMessage(9, 2), kMsgWin64X86);
  EXPECT_EQ(platformMessage(9, 1), kMsgWin64Intel);
  EXPECT_EQ(platformMessage(9, 0), kMsgWin32Bit);
  EXPECT_EQ(platformMessage(6, 0), kMsgWin32Bit);
}

TEST(SetupRules, DriverFilesPerPlatform) {
  struct Case {
    int version, architecture;
    const char* main;
    Message mainMessage;
    const char* ui;
    Message uiMessage;
  };
  // Codes -1 and 3 share the .drv path with an empty UI file; 6, and 9 without x64 or Itanium,
  // share drevkou.dll.
  const Case cases[] = {
      {-1, 0, "drevko.drv", kMsgCopyDrv, "", kMsgNone},
      {3, 0, "drevko.drv", kMsgCopyDrv, "", kMsgNone},
      {5, 0, "drevko.dll", kMsgCopyNtDll, "drevkont.dll", kMsgCopyNtUi},
      {6, 0, "drevkou.dll", kMsgCopyDll, "drevkoui.dll", kMsgCopyUi},
      {9, 0, "drevkou.dll", kMsgCopyDll, "drevkoui.dll", kMsgCopyUi},
      {9, 2, "drevkouamd64.dll", kMsgCopyAmd64, "drevkouiamd64.dll", kMsgCopyUiAmd64},
      {7, 1, "drevkouia64.dll", kMsgCopyIa64, "drevkouiia64.dll", kMsgCopyUiIa64},
  };
  for (const Case& c : cases) {
    const DriverSources s = driverSources(c.version, c.architecture);
    EXPECT_EQ(s.main, c.main) << c.version << "/" << c.architecture;
    EXPECT_EQ(s.mainMessage, c.mainMessage) << c.version;
    EXPECT_EQ(s.ui, c.ui) << c.version;
    EXPECT_EQ(s.uiMessage, c.uiMessage) << c.version;
  }
}

TEST(SetupRules, DriverTargets) {
  // Code 9 takes the "3\" data subfolder and code 5 the "2\" one; code 4 leaves every target but
  // main empty.
  const DriverTargets nt = driverTargets("C:\\d\\", "400", 9);
  EXPECT_EQ(nt.main, "C:\\d\\mirel400.dll");
  EXPECT_EQ(nt.ui, "C:\\d\\mirelui400.dll");
  EXPECT_EQ(nt.data, "C:\\d\\drevko.txt");
  EXPECT_EQ(nt.dataExtra, "C:\\d\\3\\drevko.txt");
  EXPECT_EQ(nt.interfaceLibrary, "C:\\d\\vornix400.dll");
  EXPECT_EQ(driverTargets("C:\\d\\", "400", 5).dataExtra, "C:\\d\\2\\drevko.txt");
  const DriverTargets win9x = driverTargets("C:\\d\\", "400", 4);
  EXPECT_EQ(win9x.main, "C:\\d\\mirel400.drv");
  EXPECT_EQ(win9x.ui, "");
  EXPECT_EQ(win9x.data, "");
  EXPECT_EQ(win9x.interfaceLibrary, "");
  EXPECT_EQ(systemInterfaceLibrary("C:\\W\\system32\\", "400"), "C:\\W\\system32\\vornix400.dll");
  EXPECT_EQ(catalogPath(".\\", "400"), ".\\tamre400.cat");
  EXPECT_EQ(withBackslash("C:\\a"), "C:\\a\\");
  EXPECT_EQ(withBackslash("C:\\a\\"), "C:\\a\\");
  EXPECT_EQ(withBackslash(""), "\\");
}

TEST(SetupRules, InfModeNeedsInstallXpAndCatalog) {
  // Code 7 is the lowest that qualifies, and the remove operation fails only on its missing
  // install flag.
  EXPECT_TRUE(infMode(kInstallOperation, 7, true));
  EXPECT_TRUE(infMode(kInstallOperation, 9, true));
  EXPECT_FALSE(infMode(kInstallOperation, 6, true));
  EXPECT_FALSE(infMode(kInstallOperation, -1, true));
  EXPECT_FALSE(infMode(kInstallOperation, 9, false));
  EXPECT_FALSE(infMode(kRemoveOperation, 9, true));
}

TEST(SetupRules, PortChoice) {
  struct Case {
    std::vector<std::string> ports;
    std::optional<std::string> port;
    bool nul;
  };
  // "COM10:" beats "COM2:" because ordering is by character, not number. In the "LPT2:", "Lpt1:",
  // "LPT1x:" case, "Lpt1:" is not an LPT name, and "LPT1x:" sorts below "LPT2:". "FILE:" is never
  // the other choice, only the final fallback.
  const Case cases[] = {
      {{"COM1:", "LPT3:", "LPT1:"}, "LPT1:", false},
      {{"FILE:", "XPSPort:"}, "XPSPort:", false},
      {{"FILE:"}, "FILE:", false},
      {{"lpt1:", "COM2:"}, "COM2:", false},    // the prefix counts only in upper case
      {{"COM3:", "COM10:", "COM2:"}, "COM10:", false},
      {{"lpt1:", "FILE:"}, "lpt1:", false},    // but a lower-case name is still a port
      {{"LPT2:", "Lpt1:", "LPT1x:"}, "LPT1x:", false},
      {{"LPTX", "FILE:"}, "LPTX", false},      // LPTX is not looked at, FILE: is skipped: the first of all
      {{"PDF", "Ne00"}, "PDF", false},         // nothing ends in ":": the first of the list
      {{"LPT1:", "NUL:"}, "LPT1:", true},
      {{"NULL:", "NUL"}, "NULL:", false},
      {{"nul:"}, "nul:", false},
      {{}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const PortScan scan = scanPorts(c.ports);
    EXPECT_EQ(scan.port, c.port) << (c.ports.empty() ? "empty" : c.ports[0]);
    // Only the exact "NUL:" sets the flag: "NULL:" has five characters, "NUL" lacks the colon and
    // "nul:" fails the case-sensitive prefix.
    EXPECT_EQ(scan.nulSeen, c.nul) << (c.ports.empty() ? "empty" : c.ports[0]);
  }
}

TEST(SetupRules, PrinterNameCarriesAPort) {
  using Split = std::pair<std::string, std::optional<std::string>>;
  EXPECT_EQ(splitPrinterName("Office PDF;FILE:"), (Split{"Office PDF", "FILE:"}));
  // A ";" at index 0 does not split, so ";X" stays whole; the last ";" wins in "A;B;C:", and a
  // trailing ";" gives an empty port rather than none.
  EXPECT_EQ(splitPrinterName(";X"), (Split{";X", std::nullopt}));
  EXPECT_EQ(splitPrinterName("A;B;C:"), (Split{"A;B", "C:"}));
  EXPECT_EQ(splitPrinterName("Plain"), (Split{"Plain", std::nullopt}));
  EXPECT_EQ(splitPrinterName("Trailing;"), (Split{"Trailing", ""}));
  // The name is cut at 259 characters before the split.
  EXPECT_EQ(splitPrinterName(std::string(259, 'a') + ";LPT1:"), (Split{std::string(259, 'a'), std::nullopt}));
  // Without a ";" the name alone is cut to 259 characters; a given port is cut to 258.
  EXPECT_EQ(splitPrinterName(std::string(300, 'a')).first.size(), 259u);
  EXPECT_EQ(givenPort(std::string(300, 'p')).size(), 258u);
}

TEST(SetupRules, PrintUiCommand) {
  // The INF path and the driver name are each put in double quotes after /f and /m.
  EXPECT_EQ(printUiCommand(".\\", "Norvale Document Converter 400"),
            "/ia /f \".\\norvale.inf\" /m \"Norvale Document Converter 400\"");
}

}  // namespace
}  // namespace kox::printer
