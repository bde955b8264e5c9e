/*
 * Checks recordCommand against a hand-written copy of the recorded command layout and against the
 * edge cases of its steps. Most tests drive a RecordingTestContext that serves as both the command
 * context and the recording services, so its header, language switch, translations and scripted
 * media downloads decide what gets recorded. With the default header "0A1B2C3D" the activation
 * property is "A0A1B2C3D" and value property n is "P0A1B2C3D_n". Tests inspect pending pairs, the
 * flat runProperties list, shortcut, ProgId and pin lists, downloads, error boxes and variable
 * writes.
 */
#include "engine/script/interpreter/recording_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/script/interpreter/recording_test_context.h"

namespace kox {
namespace {

using testing::RecordingTestContext;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Parameters "v1" ... "v15"; slot k translates to "t<k>".
std::unique_ptr<RecordingTestContext> contextFor(const std::string& command) {
  // Fifteen parameters cover the highest one any row uses (Install Service reads v15); five slots
  // cover every translated value.
  std::vector<std::string> parameters;
  for (int k = 1; k <= 15; ++k) parameters.push_back("v" + std::to_string(k));
  auto context = std::make_unique<RecordingTestContext>(command, parameters);
  context->languageActive = true;
  for (int slot = 1; slot <= 5; ++slot)
    context->translations[{RecordingTestContext::kCommandId, slot}] = "t" + std::to_string(slot);
  return context;
}

// The context is passed twice, as the command context and as its recording services; a name
// missing from the table fails the expectation and returns empty properties.
InstallerProperties record(RecordingTestContext& context) {
  InstallerProperties properties;
  const RecordedCommand* command = findRecordedCommand(context.commandName());
  EXPECT_NE(command, nullptr) << context.commandName();
  if (command != nullptr) recordCommand(*command, context, context, properties);
  return properties;
}

struct RowCase {
  const char* command;
  Pairs values;  // value properties after the activation property
};

// Each row of the layout, written out here rather than read from the table.
const RowCase kRows[] = {
    {"Install Files", {{"P0A1B2C3D_1", "v3"}}},
    {"Install Assembly", {{"P0A1B2C3D_1", "v3"}}},
    {"Install ODBC Driver", {{"P0A1B2C3D_1", "v4"}}},
    {"Install Service",
     {{"P0A1B2C3D_1", "v2"},
      {"P0A1B2C3D_2", "t1"},
      {"P0A1B2C3D_3", "t2"},
      {"P0A1B2C3D_4", "t4"},
      {"P0A1B2C3D_5", "t5"},
      {"P0A1B2C3D_6", "v13"},
      {"P0A1B2C3D_7", "v14"},
      {"P0A1B2C3D_8", "v15"},
      {"P0A1B2C3D_9", "t3"}}},
    {"Control Service", {{"P0A1B2C3D_1", "t1"}, {"P0A1B2C3D_2", "v2"}}},
    {"Create ODBC DSN", {}},
    {"Write Registry", {}},  // no "$" in the parameters
    {"Create File Type",
     {{"P0A1B2C3D_1", "t1"},
      {"P0A1B2C3D_2", "v2"},
      {"P0A1B2C3D_3", "t2"},
      {"P0A1B2C3D_4", "v4"},
      {"P0A1B2C3D_5", "v5"}}},
    {"Advertised File Type", {}},
    {"Create Shortcut",
     {{"P0A1B2C3D_1", "v3"}, {"P0A1B2C3D_2", "v1"}, {"P0A1B2C3D_3", "v5"}, {"P0A1B2C3D_4", "v6"}}},
    {"Advertised Shortcut",
     {{"P0A1B2C3D_1", "v3"}, {"P0A1B2C3D_2", "v1"}, {"P0A1B2C3D_3", "v5"}, {"P0A1B2C3D_4", "v6"}}},
    {"Create Folder", {{"P0A1B2C3D_1", "v1"}}},
    {"Copy/Move Local Files", {{"P0A1B2C3D_1", "v1"}, {"P0A1B2C3D_2", "v3"}}},
    {"Delete Files", {{"P0A1B2C3D_1", "v1"}}},
    {"Edit INI File",
     {{"P0A1B2C3D_1", "v1"}, {"P0A1B2C3D_2", "v4"}, {"P0A1B2C3D_3", "v5"}, {"P0A1B2C3D_4", "v6"}}},
    {"Set Environment", {{"P0A1B2C3D_1", "v2"}}},
};

TEST(RecordingCommands, EveryRowRecordsItsActivationAndValuePropertiesInOrder) {
  // The count check catches a table row that has no case here.
  EXPECT_EQ(recordedCommands().size(), std::size(kRows));
  for (const RowCase& row : kRows) {
    SCOPED_TRACE(row.command);
    auto owned = contextFor(row.command);
    RecordingTestContext& context = *owned;
    const InstallerProperties properties = record(context);
    // Every row starts with its activation property set to "TRUE", followed by its values in table
    // order.
    Pairs expected{{"A0A1B2C3D", "TRUE"}};
    expected.insert(expected.end(), row.values.begin(), row.values.end());
    EXPECT_EQ(properties.pending, expected);
    std::vector<std::string> flat;
    for (const auto& [name, value] : expected) {
      flat.push_back(name);
      flat.push_back(value);
    }
    // runProperties holds the same pairs flattened to name, value, name, value.
    EXPECT_EQ(properties.runProperties, flat);
    EXPECT_TRUE(context.executed());
    // No media block is set, so no fetch runs and ABORTEDONERROR is never written.
    EXPECT_TRUE(context.writes().empty());
  }
}

TEST(RecordingCommands, EveryRecordedCommandIsInTheDispatchEntries) {
  std::vector<std::string> names;
  for (const CommandEntry& entry : recordingCommands()) names.emplace_back(entry.name);
  std::vector<std::string> expected;
  for (const RowCase& row : kRows) expected.emplace_back(row.command);
  // The dispatch entries come out in the same order as the rows above.
  EXPECT_EQ(names, expected);
}

TEST(RecordingCommands, TargetFolderIsRecordedAsItsPathValueAtTheTimeOfRecording) {
  RecordingTestContext context("Install Files", {"*.*", "", "$TARGETDIR$\\bin"});
  context.variables().Put("TARGETDIR", "C:\\Program Files\\Velmora\\");
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Install Files"), context, context, properties);
  // The value is computed at recording time, so this later change must not reach it.
  context.variables().Put("TARGETDIR", "D:\\Elsewhere\\");
  // TARGETDIR's trailing backslash and the parameter's leading one come out as a single separator.
  EXPECT_EQ(properties.pending, (Pairs{{"A0A1B2C3D", "TRUE"}, {"P0A1B2C3D_1", "C:\\Program Files\\Velmora\\bin"}}));
}

TEST(RecordingCommands, WriteRegistryRecordsOnlyTheValuesWrittenWithAReference) {
  struct Case {
    std::vector<std::string> parameters;
    Pairs values;
  };
  // Parameter 3 feeds value 1, parameter 4 value 2 and parameter 5 value 3, each recorded only
  // when its own text holds a "$"; the first case holds none and records only the activation.
  const Case cases[] = {
      {{"2", "Software\\Velmora", "Path", "C:\\Fixed", "1"}, {}},
      {{"2", "Software\\Velmora", "Path", "$TARGETDIR$", "1"}, {{"P0A1B2C3D_2", "C:\\App\\"}}},
      {{"2", "Software\\Velmora", "$KEYNAME$", "x", "$TYPE$"},
       {{"P0A1B2C3D_1", "Install"}, {"P0A1B2C3D_3", "4"}}},
      // "$" alone counts: the parameter as written is what is looked at.
      {{"2", "Key", "a$b", "", ""}, {{"P0A1B2C3D_1", "a$b"}}},
  };
  for (const Case& c : cases) {
    RecordingTestContext context("Write Registry", c.parameters);
    context.variables().Put("TARGETDIR", "C:\\App\\");
    context.variables().Put("KEYNAME", "Install");
    context.variables().Put("TYPE", "4");
    InstallerProperties properties;
    recordCommand(*findRecordedCommand("Write Registry"), context, context, properties);
    Pairs expected{{"A0A1B2C3D", "TRUE"}};
    expected.insert(expected.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(properties.pending, expected) << c.parameters[2] << " " << c.parameters[3];
  }
}

TEST(RecordingCommands, ServiceDependenciesTurnEveryTildeIntoNull) {
  auto owned = contextFor("Install Service");
  RecordingTestContext& context = *owned;
  context.languageActive = false;
  // With the language off, slot 5 yields parameter 10 as written, so its tildes become value 5; it
  // sits at pending[5] because pending[0] is the activation property.
  context.setParameters({"", "svc", "", "Name", "", "", "", "", "", "Tcpip~Dhcp~~"});
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Install Service"), context, context, properties);
  ASSERT_GE(properties.pending.size(), 6u);
  EXPECT_EQ(properties.pending[5], (std::pair<std::string, std::string>{"P0A1B2C3D_5", "Tcpip$NULL$Dhcp$NULL$$NULL$"}));
}

TEST(RecordingCommands, LineBreaksInValuesAreStoredAsMarkers) {
  RecordingTestContext context("Create Folder", {"$NOTE$"});
  context.variables().Put("NOTE", "C:\\One\r\nTwo");
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Create Folder"), context, context, properties);
  // The carriage return and line feed come out as one $NEWLINE$ marker in both lists.
  EXPECT_EQ(properties.pending.back().second, "C:\\One$NEWLINE$Two");
  EXPECT_EQ(properties.runProperties.back(), "C:\\One$NEWLINE$Two");
}

TEST(RecordingCommands, AMissingHeaderEndsTheCommandBeforeAnythingIsRecorded) {
  auto owned = contextFor("Create Shortcut");
  RecordingTestContext& context = *owned;
  // An empty header makes commandHeader throw, which recordCommand reaches before any list entry,
  // execution mark or property.
  context.header.clear();
  InstallerProperties properties;
  try {
    recordCommand(*findRecordedCommand("Create Shortcut"), context, context, properties);
    FAIL() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Unable to obtain command headers. Please rebuild your project.");
  }
  EXPECT_FALSE(context.executed());
  EXPECT_TRUE(properties.pending.empty());
  EXPECT_TRUE(properties.shortcuts.empty());
}

TEST(RecordingCommands, ACommandReachedTwiceRecordsTwice) {
  auto owned = contextFor("Create Folder");
  RecordingTestContext& context = *owned;
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Create Folder"), context, context, properties);
  recordCommand(*findRecordedCommand("Create Folder"), context, context, properties);
  // Nothing is merged while recording: two runs give two activation and two value pairs, and eight
  // flat entries.
  EXPECT_EQ(properties.pending.size(), 4u);
  EXPECT_EQ(properties.runProperties.size(), 8u);
}

TEST(ShortcutNames, ShortAndLongForm) {
  // The short form takes the first six characters and trims blanks at both ends, so a leading
  // blank drops out and leaves five characters, "My Ap".
  const std::pair<const char*, const char*> cases[] = {
      {"Abcdefghij", "Abcdef~1|Abcdefghij"},      // ten characters
      {"Abcdefghi", "Abcdef~1|Abcdefghi"},        // nine
      {"Abc", "Abc~1|Abc"},                      // shorter than six keeps all
      {"Velmo Viewer", "Velmo~1|Velmo Viewer"},  // the blank at the cut is trimmed
      {" My App", "My Ap~1| My App"},
      {"", "~1|"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(shortAndLongName(name), expected) << name;
}

TEST(RecordingCommands, ShortcutEntriesCarryTheTranslatedNameAndDescription) {
  RecordingTestContext context("Create Shortcut",
                               {"$TARGETDIR$\\viewer.exe", "Viewer", "$STARTMENU$", "Opens it", "", "", "", "",
                                "ignored|X7"});
  context.variables().Put("TARGETDIR", "C:\\App\\");
  context.variables().Put("STARTMENU", "C:\\Menu\\Velmora");
  context.variables().Put("EDITION", "Pro");
  context.languageActive = true;
  // The translated name still expands $EDITION$, and its first six characters give "Velmor~1".
  context.translations[{RecordingTestContext::kCommandId, 1}] = "Velmora Betrachter $EDITION$";
  context.translations[{RecordingTestContext::kCommandId, 2}] = "Öffnet es";
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Create Shortcut"), context, context, properties);
  EXPECT_EQ(properties.shortcuts,
            (std::vector<std::string>{"P0A1B2C3D_1", "Velmor~1|Velmora Betrachter Pro", "Öffnet es"}));
  // The pin joins STARTMENU, the name and ".lnk", then the flag part "X7" after the first bar,
  // then parameter 1's path.
  EXPECT_EQ(properties.newPins,
            (std::vector<std::string>{"C:\\Menu\\Velmora\\Velmora Betrachter Pro.lnk|X7|C:\\App\\viewer.exe"}));
  // pending[1] and pending[2] are value properties 1 and 2, from parameters 3 and 1.
  EXPECT_EQ(properties.pending[1], (std::pair<std::string, std::string>{"P0A1B2C3D_1", "C:\\Menu\\Velmora"}));
  EXPECT_EQ(properties.pending[2], (std::pair<std::string, std::string>{"P0A1B2C3D_2", "C:\\App\\viewer.exe"}));
}

TEST(RecordingCommands, OnlyANonEmptyFlagPartAsksForAPin) {
  // No bar, a lone bar and a bar with nothing after it give no pin; any text after the first bar
  // gives one, even with more bars in it.
  const std::pair<const char*, size_t> cases[] = {
      {"", 0}, {"X7", 0}, {"|", 0}, {"link|", 0}, {"|X", 1}, {"a|7|more", 1},
  };
  for (const auto& [request, pins] : cases) {
    RecordingTestContext context("Advertised Shortcut", {"C:\\App\\a.exe", "A", "C:\\Menu", "", "", "", "", "", request});
    InstallerProperties properties;
    recordCommand(*findRecordedCommand("Advertised Shortcut"), context, context, properties);
    EXPECT_EQ(properties.newPins.size(), pins) << request;
    // The three shortcut entries are added whether or not a pin is asked for.
    EXPECT_EQ(properties.shortcuts.size(), 3u);
  }
  // The pin entry keeps the whole rest after the first bar, "7|more", before parameter 1's path.
  RecordingTestContext context("Create Shortcut", {"C:\\App\\a.exe", "A", "C:\\Menu", "", "", "", "", "", "a|7|more"});
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Create Shortcut"), context, context, properties);
  EXPECT_EQ(properties.newPins, (std::vector<std::string>{"C:\\Menu\\A.lnk|7|more|C:\\App\\a.exe"}));
}

TEST(RecordingCommands, AdvertisedFileTypeListsTheProgIdAsWrittenAndTranslated) {
  RecordingTestContext context("Advertised File Type", {"Velmora.$KIND$", "", "Velmora document"});
  context.variables().Put("KIND", "Doc");
  context.languageActive = true;
  context.translations[{RecordingTestContext::kCommandId, 1}] = "Velmora.Dokument.$KIND$";
  context.translations[{RecordingTestContext::kCommandId, 2}] = "Velmora-Dokument";
  InstallerProperties properties;
  recordCommand(*findRecordedCommand("Advertised File Type"), context, context, properties);
  // The first ProgId entry is parameter 1 unexpanded, the second the translated slot 1 with $KIND$
  // expanded, the third slot 2.
  EXPECT_EQ(properties.progIds,
            (std::vector<std::string>{"Velmora.$KIND$", "Velmora.Dokument.Doc", "Velmora-Dokument"}));
  // A ProgId row has no value properties of its own here, only the activation.
  EXPECT_EQ(properties.pending, (Pairs{{"A0A1B2C3D", "TRUE"}}));
}

class OnDemandMediaTest : public ::testing::Test {
 protected:
  // Install Files is a row with on-demand media, and the block set here makes every fetch target
  // "Block1".
  OnDemandMediaTest() : context("Install Files", {"*.*", "", "C:\\App"}) { context.mediaBlock = "Block1"; }
  void record() { recordCommand(*findRecordedCommand("Install Files"), context, context, properties); }
  RecordingTestContext context;
  InstallerProperties properties;
};

TEST_F(OnDemandMediaTest, TheBlockIsFetchedBetweenActivationAndValues) {
  record();
  EXPECT_EQ(context.downloads, (std::vector<std::string>{"Block1"}));
  // Two pending pairs: the activation recorded before the fetch and the target value recorded
  // after it.
  EXPECT_EQ(properties.pending.size(), 2u);
}

TEST_F(OnDemandMediaTest, AFailedFetchWithoutAbortOnErrorMarksItAndRecordsTheValues) {
  context.variables().Put("ABORTONERROR", "FALSE");
  context.downloadError = "Unable to download Block1";
  record();
  EXPECT_EQ(context.errorBoxes, (std::vector<std::string>{"Unable to download Block1"}));
  // The failure is marked with the abort context, and the values are still recorded.
  EXPECT_EQ(context.get("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(context.lastContext("ABORTEDONERROR"), "Weblock Abort");
  EXPECT_EQ(properties.pending.size(), 2u);
}

TEST_F(OnDemandMediaTest, AFailedFetchWithAbortOnErrorEndsTheScript) {
  context.variables().Put("ABORTONERROR", "TRUE");
  context.downloadError = "Unable to download Block1";
  EXPECT_THROW(record(), EngineError);
  EXPECT_EQ(context.errorBoxes.size(), 1u);
  // The rethrow stops recording after the activation property and before any value.
  EXPECT_EQ(properties.pending, (Pairs{{"A0A1B2C3D", "TRUE"}}));
}

TEST_F(OnDemandMediaTest, NoFetchAfterAnEarlierFailureOrForCommandsWithoutMedia) {
  // An earlier failure already marked stops the fetch; Create Folder has no on-demand media, so
  // its block is never fetched either.
  context.variables().Put("ABORTEDONERROR", "TRUE");
  record();
  EXPECT_TRUE(context.downloads.empty());
  RecordingTestContext folder("Create Folder", {"C:\\X"});
  folder.mediaBlock = "Block1";
  recordCommand(*findRecordedCommand("Create Folder"), folder, folder, properties);
  EXPECT_TRUE(folder.downloads.empty());
}

}  // namespace
}  // namespace kox
