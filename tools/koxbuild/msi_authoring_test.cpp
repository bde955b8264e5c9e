#include "tools/koxbuild/msi_authoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/error.h"
#include "tools/koxbuild/archive_tool.h"
#include "tools/koxbuild/setup_source.h"

namespace kox {
namespace {

namespace fs = std::filesystem;

constexpr char kSource[] = R"([setup]
title = Velmora Viewer
product-code = {11111111-2222-3333-4444-555555555555}
revision-code = {AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}
publisher = Brantwick
version = 2.5.1

[command-headers]
0A1B2C3D | 1

[script]
command = Set Variable
param = NAME$KELD$KELD$FALSE
param = x

command = Install Files
media = bin\
param = *.txt
param =
param = $TARGETDIR$

command = Write Registry
param = 1
param = string
param = Software\Velmora
param = Path
param = $TARGETDIR$

command = Create Shortcut
param = $TARGETDIR$\readme.txt
param = Velmora Readme
param = $STARTMENU$
param = Opens [the] readme
param =
param = $TARGETDIR$

command = Edit INI File
param = $TARGETDIR$
param = velmora.ini
param = set
param = Paths
param = Home
param = $TARGETDIR$

command = Set Environment
param = VELMORA_HOME
param = $TARGETDIR$

command = Create Folder
disabled = true
param = $TARGETDIR$\unused

command = Install Service
media = bin\
param = velsvc.exe
param = VelmoraSvc
param =
param = Velmora Service
param = Keeps Velmora current
param = -run $TARGETDIR$
param = auto
param = critical
param = .\velmora
param = RpcSs~~Tcpip[1]~
param =
param =
param = $PASSWORD$
param = VelmoraGroup
param = $TARGETDIR$\service

command = Control Service
param = $SERVICE$
param = $SERVICEACTION$

command = Create File Type
param = Velmora.Document
param = .vlm
param = Velmora document
param = $TARGETDIR$\velmora.exe,1
param = $TARGETDIR$\velmora.exe

command = Install ODBC Driver
param = velodbc.dll
)";

class MsiAuthoringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("koxbuild_msi_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "files/bin");
    std::ofstream(dir / "files/bin/readme.txt") << "readme";
    std::ofstream(dir / "files/bin/notes.txt") << "notes";
    std::ofstream(dir / "files/bin/tool.exe") << "not matched";
    std::ofstream(dir / "files/bin/velsvc.exe") << "the service's program";
    package = parseSetupSource(kSource, "setup.src");
    assignCommandHeaders(package);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string header(size_t index) const {
    for (size_t i = 0; i + 1 < package.commandHeaders.size(); i += 2)
      if (package.commandHeaders[i + 1] == std::to_string(index)) return package.commandHeaders[i];
    return {};
  }

  fs::path dir;
  SetupPackage package;
};

TEST_F(MsiAuthoringTest, HeadersGoToEveryEnabledRecordedCommandThatHasNone) {
  EXPECT_EQ(header(1), "0A1B2C3D");  // given in the source
  for (size_t index : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 10u}) {
    EXPECT_EQ(header(index).size(), 8u) << index;
    EXPECT_EQ(header(index).find_first_not_of("0123456789ABCDEF"), std::string::npos) << header(index);
  }
  EXPECT_EQ(header(0), "");  // not recorded
  EXPECT_EQ(header(6), "");  // disabled
  EXPECT_EQ(package.commandHeaders.size(), 18u);
  // Stable: the same source gets the same headers; a second pass adds none.
  SetupPackage again = parseSetupSource(kSource, "setup.src");
  assignCommandHeaders(again);
  assignCommandHeaders(again);
  EXPECT_EQ(again.commandHeaders, package.commandHeaders);
}

TEST_F(MsiAuthoringTest, RowsAreConditionedOnTheActivationAndReadTheValueProperties) {
  const MsiPlan plan = planInstallerDatabase(package, dir / "files", std::nullopt);
  const std::string files = header(1), registry = header(2), shortcut = header(3), ini = header(4), env = header(5);
  // Files land in the folder the engine records as P<header>_1.
  EXPECT_NE(plan.wix.find("<Directory Id=\"P" + files + "_1\" Name=\".\">"), std::string::npos);
  EXPECT_NE(plan.wix.find("Name=\"notes.txt\""), std::string::npos);
  EXPECT_NE(plan.wix.find("Name=\"readme.txt\""), std::string::npos);
  EXPECT_EQ(plan.wix.find("tool.exe"), std::string::npos);
  // Only the part written with a reference is a property.
  EXPECT_NE(plan.wix.find("<RegistryValue Root=\"HKCU\" Key=\"Software\\Velmora\" Name=\"Path\" Value=\"[P" +
                          registry + "_3]\" Type=\"string\""),
            std::string::npos);
  EXPECT_NE(plan.wix.find("<Shortcut Id=\"S3\" Name=\"Velmor~1|Velmora Readme\" Description=\"Opens [the] readme\" "
                          "Target=\"[P" + shortcut + "_2]\" Arguments=\"[P" + shortcut + "_3]\" WorkingDirectory=\"P" +
                          shortcut + "_4\" />"),
            std::string::npos);
  EXPECT_NE(plan.wix.find("<Directory Id=\"P" + shortcut + "_1\""), std::string::npos);

  // In the source tree the files lie in the command's media folder.
  EXPECT_NE(std::find(plan.queries.begin(), plan.queries.end(),
                      "UPDATE `Directory` SET `DefaultDir` = '.:bin' WHERE `Directory` = 'P" + files + "_1'"),
            plan.queries.end());
  std::vector<std::string> conditioned;
  for (const std::string& query : plan.queries)
    if (query.starts_with("UPDATE `Component`")) conditioned.push_back(query);
  // two files, registry, shortcut, INI, environment, the installed service,
  // three service actions, the file type
  EXPECT_EQ(conditioned.size(), 11u);
  EXPECT_EQ(conditioned.front(),
            "UPDATE `Component` SET `Condition` = 'A" + files + "=\"TRUE\"' WHERE `Component` = 'C1_" + files + "_0'");

  EXPECT_EQ(plan.tables.at("IniFile").substr(plan.tables.at("IniFile").rfind("I4")),
            "I4\tvelmora.ini\tP" + ini + "_1\t[P" + ini + "_2]\t[P" + ini + "_3]\t[P" + ini + "_4]\t0\tC4_" + ini +
                "\r\n");
  EXPECT_NE(plan.tables.at("Environment").find("E5\t=-VELMORA_HOME\t[P" + env + "_1]\tC5_" + env + "\r\n"),
            std::string::npos);
  EXPECT_EQ(plan.notAuthored, (std::vector<std::string>{"10 Install ODBC Driver"}));
  // A service action read at run time: one component per action, each also
  // conditioned on the action's value.
  const std::string service = header(8);
  EXPECT_NE(plan.wix.find("<ServiceControl Id=\"V8_stop\" Name=\"[P" + service + "_1]\" Stop=\"install\" Wait=\"yes\" />"),
            std::string::npos);
  EXPECT_NE(std::find(plan.queries.begin(), plan.queries.end(),
                      "UPDATE `Component` SET `Condition` = 'A" + service + "=\"TRUE\" AND P" + service +
                          "_2~=\"delete\"' WHERE `Component` = 'C8_" + service + "_delete'"),
            plan.queries.end());
}

// The service's program is its component's key file, in the folder the engine
// records as P<header>_8; the texts, account, password, group and arguments
// are read at run time; start type, error control and dependencies are fixed.
TEST_F(MsiAuthoringTest, AnInstalledServiceCarriesItsProgramAndReadsItsRunTimeValues) {
  const MsiPlan plan = planInstallerDatabase(package, dir / "files", std::nullopt);
  const std::string h = header(7);
  const std::string p = "[P" + h + "_";
  EXPECT_NE(plan.wix.find("<Directory Id=\"P" + h + "_8\" Name=\".\">\n        <Component Id=\"C7_" + h + "\""),
            std::string::npos)
      << plan.wix;
  EXPECT_NE(plan.wix.find("<File Id=\"F7_service\" Name=\"velsvc.exe\" Source=\"$(var.KoxFiles)bin/velsvc.exe\" "
                          "KeyPath=\"yes\" />\n          <ServiceInstall Id=\"SI7\" Name=\"" + p + "1]\" DisplayName=\"" +
                          p + "2]\" Description=\"" + p + "3]\" Type=\"ownProcess\" Start=\"auto\" "
                          "ErrorControl=\"critical\" Account=\"" + p + "4]\" Password=\"" + p + "6]\" LoadOrderGroup=\"" +
                          p + "7]\" Arguments=\"" + p + "9]\" />"),
            std::string::npos)
      << plan.wix;
  const auto has = [&](const std::string& query) {
    return std::find(plan.queries.begin(), plan.queries.end(), query) != plan.queries.end();
  };
  EXPECT_TRUE(has("UPDATE `Directory` SET `DefaultDir` = '.:bin' WHERE `Directory` = 'P" + h + "_8'"));
  EXPECT_TRUE(has("UPDATE `Component` SET `Condition` = 'A" + h + "=\"TRUE\"' WHERE `Component` = 'C7_" + h + "'"));
  // "~" parts the names; empty names are dropped; brackets stay literal.
  EXPECT_TRUE(has("UPDATE `ServiceInstall` SET `Dependencies` = 'RpcSs[~]Tcpip[\\[]1[\\]][~]' WHERE "
                  "`ServiceInstall` = 'SI7'"));

  // What the script leaves empty stays out of the row (no account is
  // LocalSystem); start and error control have their defaults.
  SetupPackage bare = parseSetupSource(
      std::string(kSource) + "command = Install Service\nmedia = bin\\\nparam = velsvc.exe\nparam = Bare\n", "setup.src");
  assignCommandHeaders(bare);
  const MsiPlan barePlan = planInstallerDatabase(bare, dir / "files", std::nullopt);
  const std::string bareHeader = bare.commandHeaders.at(bare.commandHeaders.size() - 2);
  ASSERT_EQ(bare.commandHeaders.back(), "11");
  const size_t at = barePlan.wix.find("<ServiceInstall Id=\"SI11\"");
  ASSERT_NE(at, std::string::npos) << barePlan.wix;
  EXPECT_EQ(barePlan.wix.substr(at, barePlan.wix.find("/>", at) + 2 - at),
            "<ServiceInstall Id=\"SI11\" Name=\"[P" + bareHeader +
                "_1]\" Type=\"ownProcess\" Start=\"demand\" ErrorControl=\"normal\" />");
  for (const std::string& query : barePlan.queries) EXPECT_EQ(query.find("'SI11'"), std::string::npos) << query;
}

// Extension -> ProgId, the ProgId's description, icon and open command, all
// read at run time, in one component under the command's activation.
TEST_F(MsiAuthoringTest, AFileTypeWritesItsClassesRows) {
  const MsiPlan plan = planInstallerDatabase(package, dir / "files", std::nullopt);
  const std::string h = header(9);
  const std::string p = "[P" + h + "_";
  EXPECT_NE(plan.wix.find("<Component Id=\"C9_" + h + "\" Guid=\""), std::string::npos);
  const std::string rows =
      "          <RegistryValue Root=\"HKCR\" Key=\"" + p + "2]\" Value=\"" + p + "1]\" Type=\"string\" KeyPath=\"yes\" />\n"
      "          <RegistryValue Root=\"HKCR\" Key=\"" + p + "1]\" Value=\"" + p + "3]\" Type=\"string\" />\n"
      "          <RegistryValue Root=\"HKCR\" Key=\"" + p + "1]\\DefaultIcon\" Value=\"" + p + "4]\" Type=\"string\" />\n"
      "          <RegistryValue Root=\"HKCR\" Key=\"" + p + "1]\\shell\\open\\command\" Value=\"&quot;" + p +
      "5]&quot; &quot;%1&quot;\" Type=\"string\" />\n";
  EXPECT_NE(plan.wix.find(rows), std::string::npos) << plan.wix;
  EXPECT_NE(std::find(plan.queries.begin(), plan.queries.end(),
                      "UPDATE `Component` SET `Condition` = 'A" + h + "=\"TRUE\"' WHERE `Component` = 'C9_" + h + "'"),
            plan.queries.end());
}

TEST_F(MsiAuthoringTest, FragmentComponentsNamedAfterAnActivationAreConditioned) {
  const std::string fragment = R"(<Wix><Fragment><DirectoryRef Id="TARGETDIR">
      <Component Id="A)" + header(7) + R"(_Service" Guid="*"/>
      <Component Id="Always" Guid="*"/>
      <Component Id="AFFFFFFFF_Unknown" Guid="*"/></DirectoryRef></Fragment></Wix>)";
  const std::vector<std::string> ids = fragmentComponentIds(fragment);
  EXPECT_EQ(ids, (std::vector<std::string>{"A" + header(7) + "_Service", "Always", "AFFFFFFFF_Unknown"}));
  const MsiPlan plan = planInstallerDatabase(package, dir / "files", ids);
  EXPECT_NE(plan.wix.find("<ComponentGroupRef Id=\"AuthorComponents\" />"), std::string::npos);
  EXPECT_EQ(plan.queries.back().find("A" + header(7) + "_Service"), std::string::npos);  // sequences come last
  size_t conditioned = 0;
  for (const std::string& query : plan.queries) {
    if (query.find("'A" + header(7) + "_Service'") != std::string::npos) ++conditioned;
    EXPECT_EQ(query.find("Always"), std::string::npos);
    EXPECT_EQ(query.find("Unknown"), std::string::npos);
  }
  EXPECT_EQ(conditioned, 1u);
}

TEST_F(MsiAuthoringTest, CommandsTheDatabaseCannotExpressStopThePlan) {
  auto expectFailure = [&](const std::string& extra, const std::string& message) {
    SetupPackage bad = parseSetupSource(std::string(kSource) + extra, "setup.src");
    assignCommandHeaders(bad);
    try {
      planInstallerDatabase(bad, dir / "files", std::nullopt);
      ADD_FAILURE() << "no error for " << extra;
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  };
  expectFailure("command = Install Files\nparam = *.dll\nparam =\nparam = $TARGETDIR$\n", "no file matches");
  expectFailure("command = Write Registry\nparam = 4\nparam = string\nparam = K\nparam = N\nparam = V\n",
                "HKEY_CURRENT_CONFIG");
  expectFailure("command = Write Registry\nparam = 2\nparam = dword\nparam = K\nparam = N\nparam = V\n",
                "unknown value type");
  expectFailure("command = Edit INI File\nparam = $TARGETDIR$\nparam = a\\b.ini\n", "INI file");
  const std::string service = "command = Install Service\nmedia = bin\\\n";
  expectFailure(service + "param = missing.exe\nparam = S\n", "no file");
  expectFailure(service + "param = *.exe\nparam = S\n", "P1 must name");
  expectFailure(service + "param = velsvc.exe\nparam =\n", "no name");
  expectFailure(service + "param = velsvc.exe\nparam = S\nparam =\nparam =\nparam =\nparam =\nparam = boot\n",
                "unknown start type");
  expectFailure(service + "param = velsvc.exe\nparam = S\nparam =\nparam =\nparam =\nparam =\nparam =\nparam = severe\n",
                "unknown error control");
  expectFailure(service + "param = velsvc.exe\nparam = S\nparam =\nparam =\nparam =\nparam =\nparam =\nparam =\n"
                          "param =\nparam = $DEPENDS$\n",
                "dependencies");
}

// wixl and msibuild make a database with those rows (when the tools are here).
TEST_F(MsiAuthoringTest, WixlAndMsibuildBuildTheDatabase) {
#ifdef _WIN32
  // The authoring tools are Linux programs that koxbuild runs on the build
  // machine; a Windows build of this test cannot start them (under Wine the
  // start does not come back).
  GTEST_SKIP() << "wixl and msitools run on the Linux build machine";
#endif
  try {
    if (runProgram({"msiinfo", "--version"}) != 0) GTEST_SKIP() << "msiinfo does not run here";
  } catch (const EngineError&) {
    GTEST_SKIP() << "msitools are not installed here";
  }
  const MsiPlan plan = planInstallerDatabase(package, dir / "files", std::nullopt);
  const fs::path msi = dir / "setup.msi";
  buildInstallerDatabase(plan, package, std::nullopt, dir / "work", msi);
  auto exportTable = [&](const std::string& table) {
    const fs::path out = dir / (table + ".txt");
    EXPECT_EQ(std::system(("msiinfo export '" + msi.string() + "' " + table + " > '" + out.string() + "'").c_str()), 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string components = exportTable("Component");
  EXPECT_NE(components.find("A" + header(2) + "=\"TRUE\""), std::string::npos) << components;
  EXPECT_NE(exportTable("IniFile").find("velmora.ini"), std::string::npos);
  EXPECT_NE(exportTable("Environment").find("=-VELMORA_HOME"), std::string::npos);
  const std::string sequence = exportTable("InstallExecuteSequence");
  EXPECT_NE(sequence.find("WriteIniValues\t\t5100"), std::string::npos) << sequence;
  EXPECT_NE(sequence.find("WriteEnvironmentStrings\t\t5200"), std::string::npos);
  EXPECT_NE(exportTable("Shortcut").find("Velmor~1|Velmora Readme"), std::string::npos);
  EXPECT_NE(exportTable("File").find("readme.txt"), std::string::npos);
  EXPECT_NE(exportTable("ServiceControl").find("[P" + header(8) + "_1]"), std::string::npos);
  const std::string p = "[P" + header(7) + "_";
  // own process (16), auto start (2), critical (3); then group, dependencies,
  // account, password, arguments, component, description.
  EXPECT_NE(exportTable("ServiceInstall")
                .find("SI7\t" + p + "1]\t" + p + "2]\t16\t2\t3\t" + p + "7]\tRpcSs[~]Tcpip[\\[]1[\\]][~]\t" + p +
                      "4]\t" + p + "6]\t" + p + "9]\tC7_" + header(7) + "\t" + p + "3]"),
            std::string::npos)
      << exportTable("ServiceInstall");
  EXPECT_NE(sequence.find("InstallServices"), std::string::npos);
  const std::string registry = exportTable("Registry");
  EXPECT_NE(registry.find("\t0\t[P" + header(9) + "_1]\\shell\\open\\command\t\t\"[P" + header(9) + "_5]\" \"%1\"\tC9_" +
                          header(9)),
            std::string::npos)
      << registry;
  EXPECT_NE(exportTable("Directory").find("P" + header(1) + "_1\tTARGETDIR\t.:bin"), std::string::npos);
  EXPECT_EQ(exportTable("CustomAction").find("KoxSourceFromData"), std::string::npos);

  // With the files in the data folder, an immediate action (type 51) points
  // the source root at SRCDIR before costing, in both sequences.
  const MsiPlan besidePlan = planInstallerDatabase(package, dir / "files", std::nullopt, MediaPlace::DataFolder);
  fs::remove(msi);
  buildInstallerDatabase(besidePlan, package, std::nullopt, dir / "work", msi);
  EXPECT_NE(exportTable("CustomAction").find("KoxSourceFromData\t51\tSourceDir\t[SRCDIR]"), std::string::npos)
      << exportTable("CustomAction");
  for (const char* table : {"InstallExecuteSequence", "InstallUISequence"})
    EXPECT_NE(exportTable(table).find("KoxSourceFromData\tSRCDIR\t790"), std::string::npos) << exportTable(table);
}

}  // namespace
}  // namespace kox
