// The platform-neutral decisions of an installer run: command lines, the
// progress arithmetic, the message handler's answers, the hand-over file, the
// log header, the outcome and the packed product code.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/msi/run/installer_command_line.h"
#include "engine/msi/run/installer_log_header.h"
#include "engine/msi/run/installer_messages.h"
#include "engine/msi/run/installer_outcome.h"
#include "engine/msi/run/installer_progress.h"
#include "engine/msi/run/property_handover.h"
#include "engine/msi/run/wininit_deletions.h"

namespace kox::msi {
namespace {

// Folders end in a backslash and neither quoting flag is set, so every path in kSources appears
// bare; mediaPackagePath is what mediaPackagePathOf gives for the data folder.
RunPaths plainPaths() {
  RunPaths paths;
  paths.installerFolder = "C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\";
  paths.dataFolder = "C:\\Setup\\data\\";
  paths.mediaPackagePath = "\\Setup\\";
  return paths;
}

// The install location keeps its quotes even though no quoting flag is set.
const char* kArp =
    "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=\"C:\\Program Files\\App\" ";
const char* kSources =
    "SRCDIR=C:\\Setup\\data\\ SOURCELIST=C:\\Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\ "
    "MEDIAPACKAGEPATH=\\Setup\\ REBOOT=R ";

TEST(InstallerCommandLine, EveryModeWithItsPiecesInOrder) {
  struct Case {
    const char* name;
    RunMode mode;
    bool advertise, installed, marker;
    std::string expected;
  };
  // disableRestartManager stays empty in these cases, so the prefix lacks
  // MSIRESTARTMANAGERCONTROL.
  const std::string prefix = "ALLUSERS=1 DISABLEROLLBACK=1 ";
  // The last install case shows advertise losing to an installed product: the marker only matters
  // when advertise is off, so it takes the reinstall pieces.
  const Case cases[] = {
      {"first install", RunMode::Install, false, false, false, "ADDLOCAL=ALL " + prefix + kArp + kSources},
      {"first advertise", RunMode::Install, true, false, false, "ADVERTISE=ALL " + prefix + kArp + kSources},
      {"install over an advertised product", RunMode::Install, false, true, true,
       "ADDLOCAL=ALL ADVERTISE=\"\" " + prefix + kArp + kSources},
      {"maintenance", RunMode::Install, false, true, false,
       "REINSTALL=ALL REINSTALLMODE=vomus " + prefix + kArp + kSources},
      {"advertise an installed product", RunMode::Install, true, true, true,
       "REINSTALL=ALL REINSTALLMODE=vomus " + prefix + kArp + kSources},
      {"removal", RunMode::Remove, false, true, false, "REMOVE=ALL " + prefix + kSources},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandLineInput input;
    input.mode = c.mode;
    input.advertise = c.advertise;
    input.productInstalled = c.installed;
    input.advertisedMarker = c.marker;
    input.allUsers = "TRUE";
    input.disableRollback = "TRUE";
    input.installLocation = "C:\\Program Files\\App";
    input.paths = plainPaths();
    EXPECT_EQ(installerCommandLine(input), c.expected);
  }
}

// "true" gives ALLUSERS="", "-1" adds no DISABLEROLLBACK, and only the exact "TRUE" adds the
// restart-manager piece.
TEST(InstallerCommandLine, PrefixFlagsCountOnlyWhenExactlyTrue) {
  CommandLineInput input;
  input.mode = RunMode::Remove;
  input.paths = plainPaths();
  input.allUsers = "true";
  input.disableRollback = "-1";
  input.disableRestartManager = "TRUE";
  EXPECT_EQ(installerCommandLine(input),
            std::string("REMOVE=ALL ALLUSERS=\"\" MSIRESTARTMANAGERCONTROL=Disable ") + kSources);
}

// The same input is changed step by step, so each expectation builds on the flags set before it.
TEST(InstallerCommandLine, QuotingFlagsAndPatches) {
  CommandLineInput input;
  input.mode = RunMode::Remove;
  input.allUsers = "TRUE";
  input.paths = plainPaths();
  input.paths.installerQuoting = true;  // only the source list is quoted
  EXPECT_EQ(installerCommandLine(input),
            "REMOVE=ALL ALLUSERS=1 SRCDIR=C:\\Setup\\data\\ "
            "SOURCELIST=\"C:\\Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\\" "
            "MEDIAPACKAGEPATH=\\Setup\\ REBOOT=R ");
  // With dataQuoting, SRCDIR and MEDIAPACKAGEPATH are quoted too, and the source list is still
  // quoted once as a whole.
  input.paths.dataQuoting = true;
  input.paths.dataFolder = "C:\\My Setup\\data\\";
  input.paths.mediaPackagePath = "\\My Setup\\";
  EXPECT_EQ(installerCommandLine(input),
            "REMOVE=ALL ALLUSERS=1 SRCDIR=\"C:\\My Setup\\data\\\" "
            "SOURCELIST=\"C:\\My Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\\" "
            "MEDIAPACKAGEPATH=\"\\My Setup\\\" REBOOT=R ");
  // The patch line keeps the prefix but drops the ARP and source pieces; the patch folder is
  // quoted because dataQuoting is still set.
  input.mode = RunMode::Patch;
  input.paths.patchSourceFolder = "C:\\Patch Source\\";
  EXPECT_EQ(installerCommandLine(input),
            "ADDLOCAL=ALL ALLUSERS=1 SRCDIR=\"C:\\Patch Source\\\" SRCDIREX=\"C:\\Patch Source\\\" ");
}

TEST(InstallerCommandLine, MediaPackagePath) {
  EXPECT_EQ(mediaPackagePathOf("C:\\Setup\\data\\"), "\\Setup\\");
  // Without a trailing backslash the last separator is the one before "data", so the result is the
  // same.
  EXPECT_EQ(mediaPackagePathOf("C:\\Setup\\data"), "\\Setup\\");
  EXPECT_EQ(mediaPackagePathOf("C:\\data\\"), "\\");
  // A UNC path has no drive letter to strip, so its leading "\\server\share\" survives.
  EXPECT_EQ(mediaPackagePathOf("\\\\server\\share\\data\\"), "\\\\server\\share\\");
  // A bare relative folder has no separator left once its trailing backslash is dropped.
  EXPECT_EQ(mediaPackagePathOf("data\\"), "");
}

TEST(InstallerCommandLine, Windows9xRemovalPropertiesInOrder) {
  using Properties = std::vector<std::pair<std::string, std::string>>;
  const RunPaths paths = plainPaths();
  const Properties expected{{"ALLUSERS", "1"},
                            {"REMOVE", "ALL"},
                            {"SRCDIR", "C:\\Setup\\data\\"},
                            {"SOURCELIST", "C:\\Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\"},
                            {"MEDIAPACKAGEPATH", "\\Setup\\"},
                            {"REBOOT", "R"}};
  EXPECT_EQ(windows9xRemovalProperties("TRUE", paths), expected);
  // ALLUSERS is "1" only for exactly "TRUE", as on the command line.
  for (const char* allUsers : {"true", "FALSE", "", "1"}) {
    SCOPED_TRACE(allUsers);
    // front() is ALLUSERS because the pairs come in a fixed order.
    const auto first = windows9xRemovalProperties(allUsers, paths).front();
    EXPECT_EQ(first.first, "ALLUSERS");
    EXPECT_EQ(first.second, "");
  }
}

TEST(InstallerCommandLine, Windows9xRemovalGivesTheFoldersTheCommandLineGivesWithoutQuotes) {
  // The command line quotes a folder with a blank for its parser, which
  // takes the quotes off again; a property set directly keeps every
  // character, so the same folders go in bare.
  CommandLineInput input;
  input.mode = RunMode::Remove;
  input.paths = plainPaths();
  // Both flags are set, so every folder value on the command line is quoted.
  input.paths.dataQuoting = true;
  input.paths.installerQuoting = true;
  input.paths.dataFolder = "C:\\My Setup\\data\\";
  input.paths.mediaPackagePath = "\\My Setup\\";
  EXPECT_EQ(installerCommandLine(input),
            "REMOVE=ALL ALLUSERS=\"\" SRCDIR=\"C:\\My Setup\\data\\\" "
            "SOURCELIST=\"C:\\My Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\\" "
            "MEDIAPACKAGEPATH=\"\\My Setup\\\" REBOOT=R ");
  // The pairs are put into a map so each folder can be checked by name.
  const std::map<std::string, std::string> properties = [&] {
    std::map<std::string, std::string> byName;
    for (const auto& [name, value] : windows9xRemovalProperties("", input.paths)) byName[name] = value;
    return byName;
  }();
  EXPECT_EQ(properties.at("SRCDIR"), "C:\\My Setup\\data\\");
  EXPECT_EQ(properties.at("SOURCELIST"), "C:\\My Setup\\data\\;C:\\DOCUME~1\\U\\LOCALS~1\\Temp\\kox1\\");
  EXPECT_EQ(properties.at("MEDIAPACKAGEPATH"), "\\My Setup\\");
}

TEST(InstallerProgress, FieldsAreReadInOrderUntilTheTextStopsFitting) {
  EXPECT_EQ(progressFields("1: 0 2: 500 3: 1 4: 0 "), (std::array<int64_t, 4>{0, 500, 1, 0}));
  EXPECT_EQ(progressFields("1: 2 2: 25 "), (std::array<int64_t, 4>{2, 25, 0, 0}));
  // Parsing stops at "x", so the later "3: 9" is never read and stays 0.
  EXPECT_EQ(progressFields("1: 2 2: x 3: 9"), (std::array<int64_t, 4>{2, 0, 0, 0}));
  // Text that fits no field leaves all four at 0.
  EXPECT_EQ(progressFields("garbage"), (std::array<int64_t, 4>{0, 0, 0, 0}));
  // The largest int64 value survives the unsigned accumulation unchanged.
  EXPECT_EQ(progressFields("1: 0 2: 9223372036854775807 "),
            (std::array<int64_t, 4>{0, 9223372036854775807LL, 0, 0}));
}

TEST(InstallerProgress, ResetDirectionTicksAndTotals) {
  InstallerProgress p;
  p.applyProgressMessage("1: 0 2: 500 3: 1 4: 0 ");  // reset, backward
  // The backward direction turns the step of 100 into 0 - 100.
  p.applyProgressMessage("1: 2 2: 100 ");
  EXPECT_EQ(p.progress, -100);
  EXPECT_EQ(p.total, 500);
  EXPECT_EQ(p.direction, -1);

  p.applyProgressMessage("1: 0 2: 0 3: 0 ");  // reset keeps the total, forward
  EXPECT_EQ(p.total, 500);
  EXPECT_EQ(p.progress, 0);
  p.applyProgressMessage("1: 3 2: -40 ");     // total addition counts the magnitude
  EXPECT_EQ(p.total, 540);
  p.applyProgressMessage("1: 1 2: 7 3: 1 ");  // seven ticks per action-data message
  p.applyActionData("Copying file a");
  p.applyActionData("Copying file b");
  // Each action-data message adds the announced 7 ticks: 0 + 7 + 7 = 14.
  EXPECT_EQ(p.progress, 14);
  EXPECT_EQ(p.actionText, "Copying file b");
  // Field three 0 clears the ticks, so the next action-data message leaves progress at 14.
  p.applyProgressMessage("1: 1 2: 7 3: 0 ");
  p.applyActionData("Copying file c");
  EXPECT_EQ(p.progress, 14);

  // Totals beyond 32 bits and a reset with a negative total.
  p.applyProgressMessage("1: 0 2: -6000000000 3: 0 ");
  // Field two -6000000000 is made positive; 6000000000 would not fit in 32 bits.
  EXPECT_EQ(p.total, 6000000000LL);
  p.applyProgressMessage("1: 2 2: 5000000000 ");
  // The reset zeroed progress, and the forward direction adds the full 5000000000.
  EXPECT_EQ(p.progress, 5000000000LL);
}

TEST(InstallerProgress, ActionStartKeepsTheTextAfterTheFirstDot) {
  InstallerProgress p;
  p.applyActionStart("Action 12:00:01: InstallFiles. Copying new files");
  EXPECT_EQ(p.actionText, "Copying new files");
  p.applyActionStart("No dot here");
  EXPECT_EQ(p.actionText, "No dot here");
  p.applyActionStart("Ends with a dot.");
  // The only dot is the last character, so nothing is left after it.
  EXPECT_EQ(p.actionText, "");
}

TEST(InstallerMessages, AnswersAndBoxesOfEveryKind) {
  struct Case {
    int kind;
    bool box;
    TaskbarMode taskbar;
    int heading, answer;
    bool remembered;
  };
  // Kinds 9, 11, 12 and 13 share the branch of 8, 10 and 14 and are not listed separately.
  const Case cases[] = {
      {0, true, TaskbarMode::Error, 43, 0, true},    {1, true, TaskbarMode::Unchanged, 44, 1, true},
      {2, true, TaskbarMode::Paused, 45, 1, false},  {3, true, TaskbarMode::Paused, 0, 1, false},
      {4, false, TaskbarMode::Unchanged, 0, 1, false}, {5, true, TaskbarMode::Paused, 47, 1, false},
      {6, false, TaskbarMode::Unchanged, 0, 0, false}, {7, true, TaskbarMode::Error, 48, 1, false},
      {8, false, TaskbarMode::Unchanged, 0, 1, false}, {10, false, TaskbarMode::Unchanged, 0, 1, false},
      {14, false, TaskbarMode::Unchanged, 0, 1, false}, {25, true, TaskbarMode::Paused, 47, 1, false},
      {15, false, TaskbarMode::Unchanged, 0, 0, false}, {99, false, TaskbarMode::Unchanged, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const MessageReaction r = reactionTo(c.kind);
    EXPECT_EQ(r.showsBox, c.box);
    EXPECT_EQ(r.taskbar, c.taskbar);
    EXPECT_EQ(r.heading, c.heading);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.remembered, c.remembered);
  }
  // Heading and message are joined by two carriage returns, with no line feed.
  EXPECT_EQ(boxText("Fatal Error", "It broke."), "Fatal Error\r\rIt broke.");
  EXPECT_EQ(boxText("", "Continue?"), "Continue?");
}

HandOverServices services(std::set<std::string> existing = {}) {
  HandOverServices s;
  // Replaces every "$TARGETDIR$" with C:\\App, backslash doubled; the expected INSTALLDIR line
  // shows it arriving as C:\App\bin.
  s.expand = [](std::string_view text) {
    std::string out(text);
    const std::string reference = "$TARGETDIR$";
    for (size_t at; (at = out.find(reference)) != std::string::npos;) out.replace(at, reference.size(), "C:\\\\App");
    return out;
  };
  // Only paths in the given set count as existing, so each test decides which removal paths are
  // missing.
  s.exists = [existing](const std::string& path) { return existing.count(path) > 0; };
  // ALLUSERS and TARGETDIR count as reserved, and those variables are absent from the expected
  // text.
  s.isReserved = [](std::string_view name) { return name == "ALLUSERS" || name == "TARGETDIR"; };
  return s;
}

TEST(PropertyHandOver, LinesOfAnInstall) {
  HandOverInput input;
  input.paths = plainPaths();
  // Names and values alternate; the values carry doubled backslashes, which come out single in the
  // expected lines.
  input.properties = {"INSTALLDIR", "$TARGETDIR$\\\\bin", "SHARE", "\\\\\\\\server\\\\share"};
  input.variables = {"ALLUSERS", "TRUE", "SERIAL", "123", "TARGETDIR", "C:\\App"};
  // Each entry is a name line, a value line and a "$ex" line, all ending in CR LF; SourceDir and
  // MEDIAPACKAGEPATH lead, and properties come before variables.
  EXPECT_EQ(handOverText(input, services()),
            "SourceDir\r\nC:\\Setup\\data\\\r\n$ex\r\nMEDIAPACKAGEPATH\r\n\\Setup\\\r\n$ex\r\n"
            "INSTALLDIR\r\nC:\\App\\bin\r\n$ex\r\n"
            "SHARE\r\n\\\\server\\share\r\n$ex\r\n"
            "SERIAL\r\n123\r\n$ex\r\n");
}

TEST(PropertyHandOver, RemovalPointsMissingPathsAtTheDataFolderAndPatchesNameTheirSource) {
  HandOverInput input;
  input.mode = RunMode::Remove;
  input.paths = plainPaths();
  input.properties = {"GONE", "D:\\Old\\file.txt", "KEPT", "C:\\Windows", "UNC", "\\\\gone\\share", "TEXT", "hello"};
  // Only C:\Windows exists: the missing drive path and the UNC share become the data folder, while
  // plain text and the existing folder stay.
  EXPECT_EQ(handOverText(input, services({"C:\\Windows"})),
            "SourceDir\r\nC:\\Setup\\data\\\r\n$ex\r\nMEDIAPACKAGEPATH\r\n\\Setup\\\r\n$ex\r\n"
            "GONE\r\nC:\\Setup\\data\\\r\n$ex\r\nKEPT\r\nC:\\Windows\r\n$ex\r\n"
            "UNC\r\nC:\\Setup\\data\\\r\n$ex\r\nTEXT\r\nhello\r\n$ex\r\n");

  HandOverInput patch;
  patch.mode = RunMode::Patch;
  patch.paths = plainPaths();
  patch.paths.patchSourceFolder = "C:\\Patch\\";
  // A patch names its source folder as both SourceDir and SRCDIREX and has no MEDIAPACKAGEPATH
  // entry.
  EXPECT_EQ(handOverText(patch, services()),
            "SourceDir\r\nC:\\Patch\\\r\n$ex\r\nSRCDIREX\r\nC:\\Patch\\\r\n$ex\r\n");
}

TEST(InstallerLogHeader, SectionsInOrder) {
  // Aggregate initialisation follows the struct's field order: title, date, variables, properties,
  // database, product code, then the data, media and installer folders.
  LogHeaderInput input{"Demo - Velmora Wizard", "12/12/2026 15:00:00", "A,1", "P,2", "C:\\kox1\\setup.msi",
                       "{GUID}", "C:\\Setup\\data\\", "\\Setup\\", "C:\\kox1\\"};
  // The list ends with two empty strings: the last section's own empty line and the closing one.
  EXPECT_EQ(logHeaderLines(input),
            (std::vector<std::string>{"=== Demo - Velmora Wizard: Applying Changes @12/12/2026 15:00:00 ===", "",
                                      "*** Variables ***", "A,1", "", "*** Properties ***", "P,2", "",
                                      "*** MSI Database ***", "C:\\kox1\\setup.msi", "", "*** GUID ***", "{GUID}", "",
                                      "*** Data Directory ***", "C:\\Setup\\data\\", "", "*** Media Directory ***",
                                      "\\Setup\\", "", "*** MSI Directory ***", "C:\\kox1\\", "", ""}));
}

TEST(InstallerOutcome, ResultsMessagesAndCancels) {
  struct Case {
    const char* name;
    unsigned result;
    bool cancelled;
    bool called;
    int expected;
    const char* message;
  };
  const Case cases[] = {
      {"success", 0, false, true, 1, ""},
      {"reboot required", 3010, false, true, 2, ""},
      {"reboot initiated", 1641, false, true, 2, ""},
      {"fatal error", 1603, false, true, -1, "Fatal error during installation"},
      {"user cancel in the installer", 1602, true, true, 0, "User cancelled installation"},
      {"cancel before the installer", 0, true, false, 0, ""},
      {"cancel after a completed install", 0, true, true, 1, ""},
      {"another installation until cancelled", 1618, true, true, 0, "Another installation is in progress"},
  };
  // System texts end in blanks, control characters or several periods; recordInstallerResult trims
  // them all, giving the messages expected above.
  const std::map<unsigned, std::string> systemTexts{{1603, "Fatal error during installation. \r\n"},
                                                    {1602, "User cancelled installation.\r\n"},
                                                    {1618, "Another installation is in progress..."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome outcome;
    outcome.installerCalled = c.called;
    // Uncalled runs skip recording, so the outcome holds no error, yet runResult gives 0 because
    // installerCalled is false.
    if (c.called) {
      auto text = systemTexts.find(c.result);
      recordInstallerResult(outcome, c.result, text == systemTexts.end() ? "" : text->second);
    }
    // Messages without errors stay empty; the general failure text goes unused here because each
    // error has its system text.
    finishMessage(outcome, "General setup failure");
    EXPECT_EQ(runResult(outcome, c.cancelled), c.expected);
    EXPECT_EQ(outcome.message, c.message);
  }
}

TEST(InstallerOutcome, MessagesWithoutTheirOwnText) {
  RunOutcome outcome;
  outcome.error = true;
  outcome.lastInstallerMessage = "The installer ran out of luck.";
  finishMessage(outcome, "General setup failure");
  // The last installer message is taken, then its only period, which ends it, is dropped.
  EXPECT_EQ(outcome.message, "The installer ran out of luck");
  RunOutcome bare;
  bare.error = true;
  finishMessage(bare, "General setup failure");
  EXPECT_EQ(bare.message, "General setup failure");
  RunOutcome twoSentences;
  twoSentences.error = true;
  twoSentences.message = "First. Second.";  // only a first "." that ends the text goes
  finishMessage(twoSentences, "x");
  EXPECT_EQ(twoSentences.message, "First. Second.");
}

TEST(InstallerOutcome, RunModesOfAnOpenedPackageAskForTheReboot) {
  struct Case {
    const char* name;
    unsigned result;
    bool atEnd, now;
    int expected;
  };
  const Case cases[] = {
      {"no reboot", 0, false, false, 1},
      {"reboot at end", 0, true, false, 2},
      {"reboot now", 0, false, true, 2},
      {"both", 0, true, true, 2},
      {"failed removal keeps its error", 1603, true, true, -1},
      {"cancelled removal", 1602, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutcome outcome;
    outcome.installerCalled = true;
    // Every result gets the same text; the successful cases never use it.
    recordInstallerResult(outcome, c.result, "Failed.");
    // A reboot is recorded only for result 0, so the failed removal stays at -1 although both
    // modes are on.
    recordRunModeReboot(outcome, c.result, c.atEnd, c.now);
    // 1602 counts as the cancelled case, giving 0 because the result was recorded as an error.
    EXPECT_EQ(runResult(outcome, c.result == 1602), c.expected);
  }
  EXPECT_EQ(kRunModeRebootAtEnd, 6);
  EXPECT_EQ(kRunModeRebootNow, 7);
}

TEST(RestartDeletions, LinesGoToTheEndOfTheRenameSection) {
  struct Case {
    const char* name;
    std::string before, after;
  };
  // Each deletion becomes a "NUL=" line, in the order given, the file before the folder.
  const Case cases[] = {
      {"no file yet", "", "[Rename]\r\nNUL=C:\\A~0\\KOXSTUB.EXE\r\nNUL=C:\\A~0\r\n"},
      {"other sections only", "[Boot]\r\nx=1\r\n",
       "[Boot]\r\nx=1\r\n[Rename]\r\nNUL=C:\\A~0\\KOXSTUB.EXE\r\nNUL=C:\\A~0\r\n"},
      {"a section of another writer, any letter case, blank line kept before the next section",
       "[rename]\r\nNUL=C:\\OLD.TMP\r\n\r\n[Other]\r\ny=2\r\n",
       "[rename]\r\nNUL=C:\\OLD.TMP\r\nNUL=C:\\A~0\\KOXSTUB.EXE\r\nNUL=C:\\A~0\r\n\r\n[Other]\r\ny=2\r\n"},
      {"line feeds only and no final line break", "[Rename]\nNUL=C:\\OLD.TMP",
       "[Rename]\r\nNUL=C:\\OLD.TMP\r\nNUL=C:\\A~0\\KOXSTUB.EXE\r\nNUL=C:\\A~0\r\n"},
      {"a section named like it is not it", "[Renamed]\r\n",
       "[Renamed]\r\n[Rename]\r\nNUL=C:\\A~0\\KOXSTUB.EXE\r\nNUL=C:\\A~0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Across the cases, a missing section is appended at the end, and an existing one matched in
    // any letter case gets the lines after its last entry. Line feeds become CR LF, a final line
    // break is added, and "[Renamed]" is not taken for the section.
    EXPECT_EQ(withRestartDeletions(c.before, {"C:\\A~0\\KOXSTUB.EXE", "C:\\A~0"}), c.after);
  }
}

TEST(PackedProductCode, StandardPackedForm) {
  // Trace: 12345678 gives 87654321, 9ABC gives CBA9, DEF0 gives 0FED, then pairs 12 34 give 2143
  // and 56 78 9A BC DE F0 give 65 87 A9 CB ED 0F.
  EXPECT_EQ(packedProductCode("{12345678-9ABC-DEF0-1234-56789ABCDEF0}"), "87654321CBA90FED21436587A9CBED0F");
  // Uniform groups are unchanged by reversal and pair swaps, so the packed form is just the digits
  // without dashes.
  EXPECT_EQ(packedProductCode("{11111111-2222-3333-4444-555555555555}"), "11111111222233334444555555555555");
  // Without braces the text is 36 characters long and is rejected.
  EXPECT_EQ(packedProductCode("12345678-9ABC-DEF0-1234-56789ABCDEF0"), "");
  // G is not a hex digit, so the code is rejected.
  EXPECT_EQ(packedProductCode("{12345678-9ABC-DEF0-1234-56789ABCDEFG}"), "");
}

}  // namespace
}  // namespace kox::msi
