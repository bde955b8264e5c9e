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
param = svc

command = Control Service
param = $SERVICE$
param = $SERVICEACTION$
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
  for (size_t index : {2u, 3u, 4u, 5u, 7u, 8u}) {
    EXPECT_EQ(header(index).size(), 8u) << index;
    EXPECT_EQ(header(index).find_first_not_of("0123456789ABCDEF"), std::string::npos) << header(index);
  }
  EXPECT_EQ(header(0), "");  // not recorded
  EXPECT_EQ(header(6), "");  // disabled
  EXPECT_EQ(package.commandHeaders.size(), 14u);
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
  EXPECT_EQ(conditioned.size(), 9u);  // two files, registry, shortcut, INI, environment, three service actions
  EXPECT_EQ(conditioned.front(),
            "UPDATE `Component` SET `Condition` = 'A" + files + "=\"TRUE\"' WHERE `Component` = 'C1_" + files + "_0'");

  EXPECT_EQ(plan.tables.at("IniFile").substr(plan.tables.at("IniFile").rfind("I4")),
            "I4\tvelmora.ini\tP" + ini + "_1\t[P" + ini + "_2]\t[P" + ini + "_3]\t[P" + ini + "_4]\t0\tC4_" + ini +
                "\r\n");
  EXPECT_NE(plan.tables.at("Environment").find("E5\t=-VELMORA_HOME\t[P" + env + "_1]\tC5_" + env + "\r\n"),
            std::string::npos);
  EXPECT_EQ(plan.notAuthored, (std::vector<std::string>{"7 Install Service"}));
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
}

// wixl and msibuild make a database with those rows (when the tools are here).
TEST_F(MsiAuthoringTest, WixlAndMsibuildBuildTheDatabase) {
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
  EXPECT_NE(exportTable("Directory").find("P" + header(1) + "_1\tTARGETDIR\t.:bin"), std::string::npos);
}

}  // namespace
}  // namespace kox
