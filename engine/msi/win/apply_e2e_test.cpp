// Setups made with koxbuild install, maintain, repair and remove their
// product through "Apply Changes", run as a user runs them: the engine started
// silently with its switches, what it did read back from the file system, the
// registry, Windows Installer, its log and the report its script writes.
#include <windows.h>

#include <msi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "engine/msi/win/testing/installer_checks.h"
#include "engine/msi/win/testing/run_and_wait.h"

namespace {

namespace fs = std::filesystem;

const std::string kSetups = KOX_APPLY_SETUPS;
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kIdentCacheKey = "SOFTWARE\\Brantwick\\Velmora\\Ident.Cache\\";

// One setup of engine/msi/CMakeLists.txt; its revision code is the product
// code with "B" for the "A" before the last two digits.
struct Scenario {
  std::string name, productCode, title;
};
const Scenario kLifecycle{"lifecycle", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A01}", "Velmora Lifecycle"};
const Scenario kRefused{"refused", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A02}", "Velmora Refused"};
const Scenario kCancelled{"cancelled", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A03}", "Velmora Cancelled"};
const Scenario kPatched{"patched", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A06}", "Velmora Patched"};
const Scenario kAdvertised{"advertised", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A05}", "Velmora Advertised"};
const Scenario kBeside{"beside", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A07}", "Velmora Beside"};
// Two revisions of one product.
const Scenario kUpgradeBase{"upgrade-base", "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5A04}", "Velmora Upgrade"};
constexpr const char* kUpgradeRevisions[] = {"{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5B04}",
                                             "{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5B14}"};

using kox::msi::test_support::quoted;
using kox::msi::test_support::readFile;
using kox::msi::test_support::registryText;
using kox::msi::test_support::runAndWait;
using kox::msi::test_support::tempFolder;
using kox::msi::test_support::trimmedSystemText;

std::optional<DWORD> registryNumber(HKEY root, const std::string& key, const char* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

bool keyExists(HKEY root, const std::string& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

// The report the script writes: NAME=VALUE lines.
std::map<std::string, std::string> readReport(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(readFile(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

class ApplyChangesTest : public ::testing::Test {
 protected:
  void copySetup(const std::string& name, const std::string& folder) {
    for (const char* file : {"setup.exe", "setup.msi", "setup.res", "kox.lib", "setup.msp"})
      if (fs::exists(kSetups + name + "\\" + file))
        fs::copy_file(kSetups + name + "\\" + file, folder + file, fs::copy_options::overwrite_existing);
  }
  void prepare(const Scenario& scenario) {
    scenario_ = scenario;
    work = tempFolder() + "kox-apply-" + scenario.name + "\\";
    forget();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    setup = work + "setup\\";
    fs::create_directories(setup + "data");
    copySetup(scenario.name, setup);
    // The media's source marker: a file named after the product code.
    std::ofstream(setup + "data\\" + scenario.productCode).put('\n');
    target = work + "Program Files\\" + scenario.title + "\\";
    log = work + "install.log";
    report = work + "report.txt";
  }
  void TearDown() override {
    forget();
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  // Whatever an earlier failing run left behind.
  void forget() {
    if (scenario_.productCode.empty()) return;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    const INSTALLSTATE state = MsiQueryProductStateA(scenario_.productCode.c_str());
    if (state == INSTALLSTATE_DEFAULT || state == INSTALLSTATE_ADVERTISED)
      MsiConfigureProductA(scenario_.productCode.c_str(), INSTALLLEVEL_DEFAULT, INSTALLSTATE_ABSENT);
    std::error_code ignored;
    if (auto cache = cacheFolder()) fs::remove_all(*cache, ignored);
    // Cache folders of the product's revisions (the post-run keeps one for
    // the persistent variables even when the installation failed).
    std::string revision = scenario_.productCode;
    revision[revision.size() - 4] = 'B';
    for (int folderId : {CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA}) {
      char root[MAX_PATH + 1] = {};
      if (SHGetFolderPathA(nullptr, folderId, nullptr, 0, root) != S_OK) continue;
      fs::remove_all(std::string(root) + "\\" + revision, ignored);
      for (const char* upgrade : kUpgradeRevisions) fs::remove_all(std::string(root) + "\\" + upgrade, ignored);
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      RegDeleteKeyA(root, (kUninstallKey + scenario_.title).c_str());
      RegDeleteKeyA(root, (kUninstallKey + scenario_.productCode).c_str());
      RegDeleteKeyA(root, (kIdentCacheKey + scenario_.productCode).c_str());
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\Brantwick\\" + scenario_.title).c_str());
  }

  // The engine started as a user starts it, silent; its whole exit code.
  DWORD runSetup(const std::string& engine, const std::string& arguments) {
    std::error_code ignored;
    fs::remove(report, ignored);
    return runAndWait(quoted(engine) + " /s " + quoted("/l=" + log) + " " + quoted("REPORT=" + report) + " " +
                      arguments);
  }

  // The root the engine registered the product under.
  std::optional<HKEY> registrationRoot() const {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      if (keyExists(root, kUninstallKey + scenario_.title)) return root;
    return std::nullopt;
  }
  std::optional<std::string> cacheFolder() const {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      if (auto folder = registryText(root, kIdentCacheKey + scenario_.productCode, nullptr)) return folder;
    return std::nullopt;
  }
  bool installed() const { return MsiQueryProductStateA(scenario_.productCode.c_str()) == INSTALLSTATE_DEFAULT; }
  // The log without the zero bytes of its UTF-16 text.
  std::string logText() const {
    std::string text = readFile(log);
    std::erase(text, '\0');
    return text;
  }
  void expectNothingInstalled() {
    EXPECT_FALSE(installed());
    EXPECT_FALSE(fs::exists(target + "readme.txt"));
    EXPECT_FALSE(registryText(HKEY_CURRENT_USER, "Software\\Brantwick\\" + scenario_.title, "InstallPath"));
    EXPECT_FALSE(registrationRoot());
    EXPECT_FALSE(cacheFolder());
  }

  Scenario scenario_;
  std::string work, setup, target, log, report;
};

TEST_F(ApplyChangesTest, AProductIsInstalledMaintainedRepairedAndRemoved) {
  prepare(kLifecycle);
  const std::string title = kLifecycle.title;

  // First installation.
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  EXPECT_EQ(seen["MAINTENANCE"], "FALSE");
  EXPECT_EQ(seen["LASTERROR"], "");
  ASSERT_TRUE(installed());
  EXPECT_TRUE(fs::is_regular_file(target + "readme.txt"));
  EXPECT_TRUE(fs::is_regular_file(target + "notes.txt"));
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, "Software\\Brantwick\\" + title, "InstallPath"), target);
  EXPECT_TRUE(fs::is_regular_file(target + "menu\\Velmora Readme.lnk"));

  // The uninstall entry and the engine cache.
  const std::optional<std::string> cache = cacheFolder();
  ASSERT_TRUE(cache);
  ASSERT_EQ(cache->back(), '\\');
  EXPECT_NE(cache->find("{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5B01}"), std::string::npos) << *cache;  // the revision code
  const std::optional<HKEY> root = registrationRoot();
  ASSERT_TRUE(root);
  const std::string entry = kUninstallKey + title;
  EXPECT_EQ(registryText(*root, entry, "DisplayName"), title);
  EXPECT_EQ(registryText(*root, entry, "DisplayIcon"), *cache + "setup.exe");
  EXPECT_EQ(registryText(*root, entry, "UninstallString"), "\"" + *cache + "setup.exe\" REMOVE=TRUE MODIFY=FALSE");
  EXPECT_EQ(registryText(*root, entry, "ModifyPath"), *cache + "setup.exe");
  EXPECT_EQ(registryText(*root, entry, "Publisher"), "Brantwick");
  EXPECT_EQ(registryText(*root, entry, "Contact"), "Velmora Support");
  EXPECT_EQ(registryText(*root, entry, "HelpLink"), "https://velmora.example/help");
  EXPECT_EQ(registryText(*root, entry, "URLUpdateInfo"), "https://velmora.example/update");
  EXPECT_EQ(registryText(*root, entry, "Comments"), "Kept by the engine cache");
  EXPECT_EQ(registryText(*root, entry, "DisplayVersion"), "4.01");
  EXPECT_EQ(registryNumber(*root, entry, "VersionMajor"), 4u);
  EXPECT_EQ(registryNumber(*root, entry, "VersionMinor"), 1u);
  EXPECT_EQ(registryText(*root, entry, "InstallLocation"), target);
  EXPECT_EQ(registryText(*root, kUninstallKey + kLifecycle.productCode, "UninstallString"), *cache + "setup.exe");
  for (const char* file : {"setup.exe", "setup.msi", "setup.res", "kox.lib", "setup.dat", "setup.par", "setup.lnk"})
    EXPECT_TRUE(fs::is_regular_file(*cache + file)) << file;
  EXPECT_FALSE(fs::exists(*cache + "__ad"));
  EXPECT_EQ(readFile(*cache + "instance.dat"),
            kLifecycle.productCode + "\r\n{7B1E2C40-5A61-4D2E-9F30-1C2D3E4F5B01}\r\n" + title + "\r\n");
  // The run properties went to the cache: the recorded ones and MSINTEMP.
  const std::string properties = readFile(*cache + "setup.par");
  EXPECT_NE(properties.find("MSINTEMP\r\n"), std::string::npos);
  EXPECT_NE(properties.find(target), std::string::npos);

  // The log: the engine's header, then Windows Installer's own lines.
  const std::string firstLog = logText();
  const size_t header = firstLog.find(": Applying Changes @");
  ASSERT_NE(header, std::string::npos) << firstLog.substr(0, 2000);
  EXPECT_NE(firstLog.find("*** GUID ***\r\n" + kLifecycle.productCode + "\r\n"), std::string::npos);
  EXPECT_NE(firstLog.find("*** MSI Directory ***\r\n"), std::string::npos);
  EXPECT_NE(firstLog.find("*** Properties ***\r\n"), std::string::npos);
  // Windows Installer's own lines name the product too, outside the header
  // (Wine's installer writes them over the start of the file, Windows after
  // the header).
  const size_t headerEnd = firstLog.find("\r\n\r\n\r\n", header);
  ASSERT_NE(headerEnd, std::string::npos);
  const size_t before = firstLog.substr(0, header).find(kLifecycle.productCode);
  const size_t after = firstLog.find(kLifecycle.productCode, headerEnd);
  EXPECT_TRUE(before != std::string::npos || after != std::string::npos) << firstLog;

  // Maintenance: the second run sees the installation, restores its
  // variables and repairs what went missing.
  fs::remove(target + "readme.txt");
  ASSERT_EQ(runSetup(setup + "setup.exe", ""), 0u);
  seen = readReport(report);
  EXPECT_EQ(seen["MAINTENANCE"], "TRUE");
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  EXPECT_EQ(seen["EDITION"], "Pro");       // persistent, set by the first run only
  EXPECT_EQ(seen["TARGETDIR"], target);    // from the component state file
  EXPECT_TRUE(fs::is_regular_file(target + "readme.txt"));
  EXPECT_TRUE(installed());
  // It started from the cached run properties and recorded the same again:
  // the cache keeps each name once.
  const std::string maintained = readFile(*cache + "setup.par");
  EXPECT_EQ(maintained.find("MSINTEMP\r\n"), maintained.rfind("MSINTEMP\r\n")) << maintained;
  EXPECT_EQ(maintained.size(), properties.size()) << maintained;

  // The cached engine holds no sources: a silent maintenance run from there
  // cannot ask for them and gives up.
  ASSERT_EQ(runSetup(*cache + "setup.exe", ""), 0u);
  seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "CANCEL");
  EXPECT_EQ(seen["LASTERROR"], "Original setup sources required to complete operation, sources not found");
  EXPECT_TRUE(installed());

  // Removal, as the uninstall entry asks for it.
  ASSERT_EQ(runSetup(setup + "setup.exe", "REMOVE=TRUE MODIFY=FALSE"), 0u);
  seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  EXPECT_FALSE(fs::exists(*cache));
  expectNothingInstalled();
}

TEST_F(ApplyChangesTest, ARefusedInstallationReportsTheErrorAndLeavesNothing) {
  prepare(kRefused);
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "ERROR");
  EXPECT_EQ(seen["LASTERROR"], trimmedSystemText(ERROR_INSTALL_FAILURE));
  ASSERT_FALSE(seen["LASTERROR"].empty());
  EXPECT_NE(seen["LASTERROR"].back(), '.');
  expectNothingInstalled();
}

TEST_F(ApplyChangesTest, ACancelBeforeWindowsInstallerIsReportedAsCancelled) {
  prepare(kCancelled);
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target) + " CANCELFIRST=TRUE"), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "CANCEL");
  expectNothingInstalled();
}

TEST_F(ApplyChangesTest, ANewRevisionOfAnInstalledProductSeesTheUpgrade) {
  prepare(kUpgradeBase);
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  ASSERT_EQ(readReport(report)["RESULT"], "COMPLETE");
  ASSERT_TRUE(installed());
  // The next revision, started from the same media.
  copySetup("upgrade", setup);
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["NEEDSUPGRADE"], "TRUE");
  EXPECT_EQ(seen["MAINTENANCE"], "FALSE");
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  EXPECT_TRUE(installed());
  // The installed product now carries the new revision as its package code,
  // and the cache is the new revision's.
  char packageCode[64] = {};
  DWORD size = sizeof packageCode;
  MsiGetProductInfoA(kUpgradeBase.productCode.c_str(), INSTALLPROPERTY_PACKAGECODE, packageCode, &size);
  EXPECT_STREQ(packageCode, kUpgradeRevisions[1]);
  const std::optional<std::string> cache = cacheFolder();
  ASSERT_TRUE(cache);
  EXPECT_NE(cache->find(kUpgradeRevisions[1]), std::string::npos) << *cache;
}

TEST_F(ApplyChangesTest, AnAdvertisedProductKeepsItsMarkerUntilItIsInstalled) {
  prepare(kAdvertised);
  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target) + " ADVERTISEONLY=TRUE"), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  // (Wine's installer reports success for ADVERTISE=ALL but registers no
  // advertised product, so its state is not checked here.)
  EXPECT_FALSE(fs::exists(target + "readme.txt"));
  const std::optional<std::string> cache = cacheFolder();
  ASSERT_TRUE(cache);
  EXPECT_TRUE(fs::is_directory(*cache + "__ad"));

  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  EXPECT_TRUE(installed());
  EXPECT_TRUE(fs::is_regular_file(target + "readme.txt"));
  EXPECT_FALSE(fs::exists(*cache + "__ad"));
}

// Apply Patch reaches Windows Installer with the patch beside the engine;
// this one cannot be opened, and the run says so.
TEST_F(ApplyChangesTest, APatchWindowsInstallerCannotOpenEndsInItsError) {
  prepare(kPatched);
  ASSERT_EQ(runSetup(setup + "setup.exe", "PATCHONLY=TRUE"), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "ERROR");
  // Windows refuses such a file as a patch it cannot open (1635) or an
  // invalid one (1636); Wine's installer answers "function failed" (1627).
  const std::string error = seen["LASTERROR"];
  EXPECT_TRUE(error == trimmedSystemText(ERROR_PATCH_PACKAGE_OPEN_FAILED) ||
              error == trimmedSystemText(ERROR_PATCH_PACKAGE_INVALID) ||
              error == trimmedSystemText(ERROR_FUNCTION_FAILED))
      << error;
  expectNothingInstalled();
}

// A setup whose files lie in the data folder beside it (koxbuild --media
// data): Windows Installer reads them there, not from the setup's archive,
// and the setup's removal takes them away again.
TEST_F(ApplyChangesTest, FilesBesideTheSetupAreInstalledFromItsDataFolder) {
  prepare(kBeside);
  fs::copy(kSetups + "beside\\data", setup + "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_TRUE(fs::is_regular_file(setup + "data\\" + kBeside.productCode));  // koxbuild's source marker
  // The archive carries the same files; this one differs, so the installed
  // copy shows where it was read from.
  std::ofstream(setup + "data\\bin\\readme.txt", std::ios::binary | std::ios::trunc) << "from the data folder\r\n";

  ASSERT_EQ(runSetup(setup + "setup.exe", quoted("TARGETDIR=" + target)), 0u);
  auto seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  ASSERT_TRUE(installed());
  EXPECT_EQ(readFile(target + "readme.txt"), "from the data folder\r\n");
  EXPECT_EQ(readFile(target + "notes.txt"), readFile(setup + "data\\bin\\notes.txt"));

  ASSERT_EQ(runSetup(setup + "setup.exe", "REMOVE=TRUE MODIFY=FALSE"), 0u);
  seen = readReport(report);
  EXPECT_EQ(seen["RESULT"], "COMPLETE") << seen["LASTERROR"];
  expectNothingInstalled();
}

}  // namespace
