/*
 * Checks the database edit builders and helpers by exact comparison: each test builds the expected
 * DatabaseEdit values, compared by their defaulted operator==, and matches them against what the
 * functions return. The insert and update helpers spell out the Property statements on their own,
 * so a change to the SQL text or to the order of the edits fails here.
 */
#include "engine/msi/database_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kox::msi {
namespace {

using Edits = std::vector<DatabaseEdit>;

// Mirrors the INSERT text of pendingPropertyEdits, spaces included; values passed here are already
// in database form.
ExecuteStatement insert(const std::string& name, const std::string& value) {
  return {"INSERT INTO `Property` ( `Property` , `Value` ) VALUES ( '" + name + "' , '" + value + "' )"};
}
ExecuteStatement update(const std::string& name, const std::string& value) {
  return {"UPDATE `Property` SET `Value`='" + value + "' WHERE `Property`='" + name + "'"};
}

TEST(DatabaseEdits, ValuesGetRealLineBreaksAndQuoteMarkers) {
  EXPECT_EQ(databaseValue("it's"), "it$QUOTE$s");
  // Lower-case $newline$ is replaced as well, also at the very end of the text.
  EXPECT_EQ(databaseValue("one$NEWLINE$two$newline$"), "one\r\ntwo\r\n");
  EXPECT_EQ(databaseValue("''"), "$QUOTE$$QUOTE$");
  // A marker without its closing $ is no match and stays.
  EXPECT_EQ(databaseValue("$NEWLINE"), "$NEWLINE");
  EXPECT_EQ(databaseValue(""), "");
}

TEST(DatabaseEdits, EachPropertyIsInsertedThenUpdatedInQueueOrder) {
  // The first name appears twice: both pairs stay in queue order, so the later value is updated
  // last and wins; the second value shows a quote turned into $QUOTE$ in both statements.
  const PropertyQueue queue{{"A0A1B2C3D", "TRUE"}, {"P0A1B2C3D_1", "C:\\It's"}, {"A0A1B2C3D", "FALSE"}};
  EXPECT_EQ(pendingPropertyEdits(queue, nullptr),
            (Edits{insert("A0A1B2C3D", "TRUE"), update("A0A1B2C3D", "TRUE"), insert("P0A1B2C3D_1", "C:\\It$QUOTE$s"),
                   update("P0A1B2C3D_1", "C:\\It$QUOTE$s"), insert("A0A1B2C3D", "FALSE"),
                   update("A0A1B2C3D", "FALSE")}));
  EXPECT_TRUE(pendingPropertyEdits({}, nullptr).empty());
}

TEST(DatabaseEdits, AnInstanceWritesItsIdentityJustBeforeTheLastProperty) {
  const InstanceIdentity identity{"{11111111-2222-3333-4444-555555555555}", "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"};
  const PropertyQueue queue{{"ONE", "1"}, {"TWO", "2"}};
  // With two entries the identity falls between the first and second pair: the package code as
  // summary property 9, then the ProductCode row.
  EXPECT_EQ(pendingPropertyEdits(queue, &identity),
            (Edits{insert("ONE", "1"), update("ONE", "1"),
                   SetSummaryText{9, "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}"},
                   ExecuteStatement{"UPDATE `Property` SET `Value`='{11111111-2222-3333-4444-555555555555}' WHERE "
                                    "`Property`='ProductCode'"},
                   insert("TWO", "2"), update("TWO", "2")}));
  // Without a queue there is no last entry: the identity is not written.
  EXPECT_TRUE(pendingPropertyEdits({}, &identity).empty());
}

TEST(DatabaseEdits, ShortcutTextsUseWholeTriplesOnly) {
  // Four entries hold one whole triple; the fourth, a lone key, gives no edit.
  const std::vector<std::string> list{"P0A1B2C3D_1", "Betrac~1|Betrachter", "Öffnet", "P0A1B2C3D_1"};
  EXPECT_EQ(shortcutEdits(list),
            (Edits{ExecuteStatement{"UPDATE `Shortcut` SET `Name`='Betrac~1|Betrachter' WHERE `Directory_`='P0A1B2C3D_1'"},
                   ExecuteStatement{"UPDATE `Shortcut` SET `Description`='Öffnet' WHERE `Directory_`='P0A1B2C3D_1'"}}));
}

TEST(DatabaseEdits, ProgIdDescriptionChangesBeforeTheIdentifier) {
  // The trailing "x" and "y" make no triple and are dropped.
  const std::vector<std::string> list{"Velmora.Doc", "Velmora.Dokument", "Dokument", "x", "y"};
  EXPECT_EQ(progIdEdits(list),
            (Edits{ExecuteStatement{"UPDATE `ProgId` SET `Description`='Dokument' WHERE `ProgId`='Velmora.Doc'"},
                   ExecuteStatement{"UPDATE `ProgId` SET `ProgId`='Velmora.Dokument' WHERE `ProgId`='Velmora.Doc'"}}));
}

TEST(DatabaseEdits, PlatformTemplateFollowsThePlatformMode) {
  struct Case {
    const char* summaryTemplate;
    const char* mode;
    const char* written;
    bool matches;
    bool set64;
  };
  // Each case: template read, mode, template written, whether it matched, and the 64-bit flag,
  // which is checked only without a match because a match leaves the components alone.
  const Case cases[] = {
      {"x64;1033,1036", "Win32", "Intel;1033,1036", false, false},
      {"Intel;1033", "Win32", "Intel;1033", true, false},
      {"Intel;1033", "x64", "x64;1033", false, true},
      {"x64;1033", "x64", "x64;1033", true, true},
      {"Intel;1033", "ia64", "Intel64;1033", false, true},
      {"Intel64;0", "ia64", "Intel64;0", true, true},
      {"Intel", "x64", "x64;", false, true},  // no ";": no languages
      {"", "Win32", "Intel;", false, false},
      // An unknown mode matches nothing and keeps the platform.
      {"Intel;1033", "Alpha", "Intel;1033", false, true},
  };
  for (const Case& c : cases) {
    const PlatformMatch match = matchPlatform(c.summaryTemplate, c.mode);
    EXPECT_EQ(match.summaryTemplate, c.written) << c.summaryTemplate << " " << c.mode;
    EXPECT_EQ(match.alreadyMatches, c.matches) << c.summaryTemplate << " " << c.mode;
    if (!match.alreadyMatches) {
      EXPECT_EQ(match.components64Bit, c.set64) << c.summaryTemplate << " " << c.mode;
    }
  }
  // Bit 256 is set or cleared and every other bit kept: 260 cleared gives 4, 258 set stays 258.
  EXPECT_EQ(componentAttributes(0, true), 256);
  EXPECT_EQ(componentAttributes(256 | 4, false), 4);
  EXPECT_EQ(componentAttributes(256 | 2, true), 258);
}

TEST(DatabaseEdits, ReservedPropertiesAreWindowsInstallersOwnInTheirOrder) {
  const auto list = reservedProperties();
  // 204 entries, counting the duplicates at index 32 and 50.
  ASSERT_EQ(list.size(), 204u);
  EXPECT_STREQ(list.front(), "MSIDISABLEEEUI");
  EXPECT_STREQ(list[32], "ARPINSTALLLOCATION");  // listed twice
  EXPECT_STREQ(list[50], "MSIENFORCEUPGRADECOMPONENTRULES");
  EXPECT_STREQ(list.back(), "SOURCEDIRPRODUCT");
  // Names are compared letter for letter apart from case, so a spelling other than the list's is
  // not reserved; the empty name matches nothing.
  for (const char* name : {"TARGETDIR", "INSTALLDIR", "A0A1B2C3D", "REDIRECTEDDLLSUPPORT", "MSINTEMP", ""})
    EXPECT_FALSE(isReservedProperty(name)) << name;
  for (const char* name : {"ALLUSERS", "allusers", "MsiLogging", "MSILOGGING", "sourcedir", "REDIRECTEDDLLSUPORT"})
    EXPECT_TRUE(isReservedProperty(name)) << name;
}

TEST(DatabaseEdits, AssemblyRemovalNeedsANameAndAVersionForEveryAssembly) {
  EXPECT_EQ(assemblyNameQuery("Lib", "Version"),
            "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`='Lib' AND `Name`='Version'");
  EXPECT_EQ(assemblyRemovalArguments({"Velmora.Core", "Velmora.UI"}, {"1.0.0.0", "2.1.0.0"}),
            (std::vector<std::string>{"/u Velmora.Core,Version=1.0.0.0", "/u Velmora.UI,Version=2.1.0.0"}));
  // Two names with one version give no arguments at all, not one.
  EXPECT_TRUE(assemblyRemovalArguments({"Velmora.Core", "Velmora.UI"}, {"1.0.0.0"}).empty());
  EXPECT_TRUE(assemblyRemovalArguments({}, {}).empty());
}

TEST(DatabaseEdits, PackageCodesCompareWithoutLetterCase) {
  EXPECT_TRUE(samePackageCode("{abcdef00-1111-2222-3333-444444444444}", "{ABCDEF00-1111-2222-3333-444444444444}"));
  EXPECT_FALSE(samePackageCode("{abcdef00-1111-2222-3333-444444444444}", "{ABCDEF00-1111-2222-3333-444444444445}"));
  // An empty installed code never matches, even an empty expected one.
  EXPECT_FALSE(samePackageCode("", ""));
}

}  // namespace
}  // namespace kox::msi
