// The Windows 9x branches of an installer run and of Apply Changes. Wine is
// always Windows NT, so the run request names the family: a product that a
// koxbuild-made setup installed (the engine started as a user starts it) is
// removed by the real installer thread through an opened package against
// Wine's real msi.dll, and the restart deletions of a cache folder that
// cannot go go into the real wininit.ini.
#include <windows.h>

#include <msi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/msi/run/installer_outcome.h"
#include "engine/msi/win/apply_commands.h"
#include "engine/msi/win/msi_thread.h"
#include "engine/msi/win/testing/installer_checks.h"
#include "engine/msi/win/testing/run_and_wait.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/session/session_state.h"

namespace {

namespace fs = std::filesystem;

const std::string kSetups = KOX_APPLY_SETUPS;
constexpr const char* kProductCode = "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A08}";
constexpr const char* kRevisionCode = "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5B08}";
constexpr const char* kTitle = "Velmora Ninefold";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kIdentCacheKey = "SOFTWARE\\Brantwick\\Velmora\\Ident.Cache\\";
const std::string kValueKey = std::string("Software\\Brantwick\\") + kTitle;

using kox::msi::test_support::quoted;
using kox::msi::test_support::readFile;
using kox::msi::test_support::registryText;
using kox::msi::test_support::runAndWait;
using kox::msi::test_support::tempFolder;
using kox::msi::test_support::trimmedSystemText;

bool installed() { return MsiQueryProductStateA(kProductCode) == INSTALLSTATE_DEFAULT; }

class Windows9xRemovalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = tempFolder() + "kox-ninefold\\";
    forget();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    setup = work + "setup\\";
    fs::create_directories(setup + "data");
    for (const char* file : {"setup.exe", "setup.msi", "setup.res", "kox.lib"})
      fs::copy_file(kSetups + "ninefold\\" + file, setup + file, fs::copy_options::overwrite_existing);
    std::ofstream(setup + "data\\" + kProductCode).put('\n');  // the media's source marker
    target = work + "Program Files\\" + kTitle + "\\";
  }
  void TearDown() override {
    kox::startupSettings().commandLine.logPath.clear();
    forget();
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  // Whatever an earlier failing run left behind.
  void forget() {
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const INSTALLSTATE state = MsiQueryProductStateA(kProductCode);
    if (state == INSTALLSTATE_DEFAULT || state == INSTALLSTATE_ADVERTISED)
      MsiConfigureProductA(kProductCode, INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    std::error_code ignored;
    for (int folderId : {CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA}) {
      char root[MAX_PATH + 1] = {};
      if (SHGetFolderPathA(nullptr, folderId, nullptr, 0, root) == S_OK)
        fs::remove_all(std::string(root) + "\\" + kRevisionCode, ignored);
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteKeyA(root, (std::string(kUninstallKey) + kTitle).c_str());
      RegDeleteKeyA(root, (std::string(kUninstallKey) + kProductCode).c_str());
      RegDeleteKeyA(root, (std::string(kIdentCacheKey) + kProductCode).c_str());
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kValueKey.c_str());
  }

  // The request Apply Changes makes for a removal, on the support folder's
  // copy of the database, for Windows 9x.
  kox::msi::InstallerRunRequest removalRequest(kox::testing::TestCommandContext& context) {
    kox::msi::InstallerRunRequest request;
    request.databasePath = work + "support\\setup.msi";
    request.dialogFilePath = work + "support\\Progress.dfm";
    request.installLocation = target;
    request.install = false;
    request.advertise = false;
    request.productCode = kProductCode;
    request.dataFolder = setup + "data\\";
    request.advertisedMarker = work + "cache\\__ad";
    context.variables().Enumerate(request.variables);
    request.ntFamily = false;
    return request;
  }

  std::string work, setup, target;
};

TEST_F(Windows9xRemovalTest, AnInstalledProductIsRemovedThroughAnOpenedPackage) {
  ASSERT_EQ(runAndWait(quoted(setup + "setup.exe") + " /s " + quoted("TARGETDIR=" + target)), 0u);
  ASSERT_TRUE(installed());
  ASSERT_TRUE(fs::exists(target + "readme.txt"));
  ASSERT_TRUE(registryText(HKEY_CURRENT_USER, kValueKey, "InstallPath"));
  // The removal must run in the installation's context: per machine is
  // ALLUSERS "1", which the opened package gets from ALLUSERS "TRUE".
  char assignment[8] = {};
  DWORD size = sizeof assignment;
  ASSERT_EQ(MsiGetProductInfoA(kProductCode, INSTALLPROPERTY_ASSIGNMENTTYPE, assignment, &size), 0u);

  fs::create_directories(work + "support");
  fs::copy_file(setup + "setup.msi", work + "support\\setup.msi");
  kox::testing::TestCommandContext context("Apply Changes", {"Progress", "RESULT", "FALSE", "TRUE"});
  context.protection.silent = true;
  context.variables().Put("ALLUSERS", std::string(assignment) == "1" ? "TRUE" : "FALSE");
  context.variables().Put("TITLE", kTitle);
  context.variables().Put("SILENT", "TRUE");
  const std::string log = work + "remove.log";
  kox::startupSettings().commandLine.logPath = log;

  const kox::msi::InstallerRunResult run = kox::msi::runInstaller(context, removalRequest(context));

  EXPECT_EQ(run.result, 1) << run.message;
  EXPECT_EQ(run.message, "");
  EXPECT_FALSE(installed());
  EXPECT_FALSE(fs::exists(target + "readme.txt"));
  EXPECT_FALSE(registryText(HKEY_CURRENT_USER, kValueKey, "InstallPath"));
  EXPECT_EQ(context.get("KELD_thFinished"), "TRUE");
  // The engine's header in the installer log is 8-bit text on Windows 9x
  // (as UTF-16 these lines would not be found). Wine's msi.dll writes its own
  // lines over the start of an existing log rather than after it, so the
  // sections are looked for, not the first line.
  const std::string text = readFile(log);
  EXPECT_NE(text.find(std::string("*** GUID ***\r\n") + kProductCode + "\r\n"), std::string::npos)
      << text.substr(0, 2000);
  EXPECT_NE(text.find("*** Data Directory ***\r\n"), std::string::npos);
  EXPECT_NE(text.find("*** MSI Directory ***\r\n"), std::string::npos);
}

TEST_F(Windows9xRemovalTest, APackageThatCannotBeOpenedFailsTheRunWithTheSystemsText) {
  // What msi.dll answers for a package that is not there.
  MSIHANDLE probe = 0;
  const UINT refused = MsiOpenPackageA((work + "support\\setup.msi").c_str(), &probe);
  ASSERT_NE(refused, 0u);
  kox::testing::TestCommandContext context("Apply Changes", {"Progress", "RESULT", "FALSE", "TRUE"});
  context.protection.silent = true;
  context.variables().Put("SILENT", "TRUE");

  const kox::msi::InstallerRunResult run = kox::msi::runInstaller(context, removalRequest(context));

  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.message, trimmedSystemText(refused));
}

// A removal repairs the product's registered source list before it calls
// the installer: plain strings on Windows 9x, expandable ones on NT. The run
// fails at the package (none is there), so the registration stays to be read.
TEST_F(Windows9xRemovalTest, SourceListRepairWritesTheFamilysValueType) {
  ASSERT_EQ(runAndWait(quoted(setup + "setup.exe") + " /s " + quoted("TARGETDIR=" + target)), 0u);
  ASSERT_TRUE(installed());
  const std::string packed = kox::msi::packedProductCode(kProductCode);
  // Where Windows Installer keeps the product's registration: per user or per machine.
  using Key = std::pair<HKEY, std::string>;
  std::optional<Key> sourceList;
  for (const Key& products : {Key{HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Installer\\Products\\"},
                              Key{HKEY_CLASSES_ROOT, "Installer\\Products\\"}}) {
    const Key candidate{products.first, products.second + packed + "\\SourceList"};
    if (registryText(candidate.first, candidate.second, "LastUsedSource")) sourceList = candidate;
  }
  ASSERT_TRUE(sourceList) << "no LastUsedSource registered for " << packed;
  for (const bool ntFamily : {false, true}) {
    SCOPED_TRACE(ntFamily ? "Windows NT" : "Windows 9x");
    kox::testing::TestCommandContext context("Apply Changes", {"Progress", "RESULT", "FALSE", "TRUE"});
    context.protection.silent = true;
    context.variables().Put("SILENT", "TRUE");
    kox::msi::InstallerRunRequest request = removalRequest(context);
    request.ntFamily = ntFamily;

    EXPECT_EQ(kox::msi::runInstaller(context, request).result, -1);

    EXPECT_TRUE(installed());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(sourceList->first, sourceList->second.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    char value[2048] = {};
    DWORD size = sizeof value - 1, type = 0;
    const LONG read = RegQueryValueExA(key, "LastUsedSource", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    ASSERT_EQ(read, ERROR_SUCCESS);
    EXPECT_EQ(type, ntFamily ? static_cast<DWORD>(REG_EXPAND_SZ) : static_cast<DWORD>(REG_SZ));
    // The installer folder (the database's, which has no short form here).
    const std::string last = value;
    const std::string folder = work + "support\\";
    ASSERT_GE(last.size(), folder.size());
    EXPECT_EQ(last.substr(last.size() - folder.size()), folder);
  }
}

// A cache folder the engine still runs from goes at the next restart; on
// Windows 9x through the "Rename" section of wininit.ini, with short names.
TEST(RestartDeletions, Windows9xNamesTheFilesAndTheFolderInWininit) {
  const std::string folder = tempFolder() + "kox-ninefold cache~0";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  const std::string engine = folder + "\\Velmora setup.exe", library = folder + "\\kox.lib";
  std::ofstream(engine).put('x');
  std::ofstream(library).put('x');
  char windows[MAX_PATH + 1] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string ini = std::string(windows) + "\\wininit.ini";
  const bool existed = fs::exists(ini);
  const std::string original = readFile(ini);
  {
    std::ofstream earlier(ini, std::ios::binary | std::ios::trunc);
    earlier << "[rename]\r\nNUL=C:\\OLD.TMP\r\n\r\n[Other]\r\nkept=1\r\n";
  }

  kox::msi::deleteAtRestart({engine, library, folder}, false);

  const std::string written = readFile(ini);
  if (existed) {
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << original;
  } else {
    fs::remove(ini, ignored);
  }
  auto shortName = [](const std::string& path) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return length ? std::string(buffer, length) : path;
  };
  EXPECT_EQ(shortName(engine).find(' '), std::string::npos);
  EXPECT_EQ(written, "[rename]\r\nNUL=C:\\OLD.TMP\r\nNUL=" + shortName(engine) + "\r\nNUL=" + shortName(library) +
                         "\r\nNUL=" + shortName(folder) + "\r\n\r\n[Other]\r\nkept=1\r\n");
  // Nothing is deleted before the restart.
  EXPECT_TRUE(fs::exists(engine));
  fs::remove_all(folder, ignored);
}

}  // namespace
