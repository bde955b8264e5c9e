// A setup made with koxbuild --author-msi records its commands in the engine's
// interpreter; the installer database is prepared with what was recorded; the
// test reads the database back through Windows Installer and then has
// Windows Installer itself install it, which must change exactly what the
// script reached.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/msi/database_edits.h"
#include "engine/msi/win/database_preparation.h"
#include "engine/msi/win/testing/run_and_wait.h"
#include "engine/script/compiler.h"
#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/interpreter.h"
#include "engine/script/script_store.h"
#include "engine/script/values/platform_mode.h"
#include "engine/package/package.h"
#include "engine/vars/variable_manager.h"

namespace kox::msi {
namespace {

namespace fs = std::filesystem;

// Folder holding the built setup.msi and setup.exe; file names are appended to it directly, so its
// value has to end with a path separator.
const std::string kSetupFolder = KOX_RECORDED_SETUP_FOLDER;
// The setup's media, laid out as the archive brings it beside the database.
const std::string kFilesFolder = KOX_RECORDED_FILES_FOLDER;
// The HKCU key that the setup's registry rows write into; after a run, its values show which
// commands reached the installed product.
constexpr const char* kRegistryKey = "Software\\Brantwick\\Velmora Recorder";
// The service of a command that the script reaches, so it must be installed.
constexpr const char* kService = "VelmoraRecorderSvc";
// The service of a command that the script jumps over, so it must never be installed.
constexpr const char* kServiceNotReached = "VelmoraRecorderNotReached";
// The file types' keys below HKEY_CLASSES_ROOT.
constexpr const char* kClassKeys[] = {".vlmrec", "Velmora.Record", ".vlmnone", "Velmora.NotReached"};

using test_support::runAndWait;
using test_support::tempFolder;

// Builds msiexec's full path from the system directory, so the run does not rely on a PATH search.
std::string msiexec() {
  char system[MAX_PATH + 1] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  return std::string(system) + "\\msiexec.exe";
}

// HKCU values are shared between the registry views; the 64-bit view is
// asked for so that the test reads the same key from a 32-bit build.
std::optional<std::string> userValue(const std::string& key, const std::string& name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  char buffer[1024] = {};
  // One byte less than the buffer is offered, so the zeroed last byte always ends the string, even
  // when the value fills the buffer.
  DWORD size = sizeof buffer - 1;
  const LONG result = RegQueryValueExA(handle, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  // Any failure to open or read gives nullopt; tests compare against nullopt to show that a row
  // was never written.
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

// The components are 64-bit (the script asks for x64): their classes rows
// are in the 64-bit view, which a 32-bit build reads by asking for it.
std::optional<std::string> classesValue(const std::string& key, const std::string& name = "") {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS)
    return std::nullopt;
  const win::UniqueRegKey handle(opened);
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1;
  // An empty name passes nullptr, which reads the key's default value; classesValue(".vlmrec")
  // therefore reads the default text of that key.
  if (RegQueryValueExA(handle.get(), name.empty() ? nullptr : name.c_str(), nullptr, nullptr,
                       reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(buffer);
}

void deleteClassKeys() {
  HKEY opened = nullptr;
  // The root is opened in the 64-bit view with full access. Every delete result is ignored, since
  // most keys are absent on a clean machine.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "", 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return;
  const win::UniqueRegKey classes(opened);
  for (const char* key : kClassKeys) RegDeleteTreeA(classes.get(), key);
}

// The service manager's record of an installed service.
struct ServiceRecord {
  // dependencies holds each service name followed by "|"; a single dependency reads "RpcSs|".
  std::string binaryPath, displayName, description, dependencies, account;
  DWORD type = 0, startType = 0, errorControl = 0;
};

// Owns one service-manager handle and closes it exactly once; copying is deleted so no second
// owner can close it again.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

std::optional<ServiceRecord> serviceRecord(const std::string& name) {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) return std::nullopt;
  ServiceHandle service(OpenServiceA(manager.get(), name.c_str(), SERVICE_QUERY_CONFIG));
  if (!service.get()) return std::nullopt;
  // The fixed 8192-byte buffer must hold the whole configuration; when it is too small, the query
  // fails and the service counts as not found.
  std::vector<BYTE> buffer(8192);
  DWORD needed = 0;
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  if (!QueryServiceConfigA(service.get(), config, static_cast<DWORD>(buffer.size()), &needed)) return std::nullopt;
  ServiceRecord record;
  record.binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : "";
  record.displayName = config->lpDisplayName ? config->lpDisplayName : "";
  record.account = config->lpServiceStartName ? config->lpServiceStartName : "";
  // The service manager keeps the dependencies in the service's key (Wine's
  // configuration query leaves them out); HKLM\SYSTEM is one for both views.
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Services\\" + name).c_str(), 0, KEY_READ,
                    &opened) == ERROR_SUCCESS) {
    const win::UniqueRegKey key(opened);
    char list[1024] = {};
    // DependOnService is a multi-string: entries end with NUL and the list ends with two. Leaving
    // two zeroed bytes keeps the loop bounded, so "RpcSs\0\0" yields "RpcSs|".
    DWORD size = sizeof list - 2;
    if (RegQueryValueExA(key.get(), "DependOnService", nullptr, nullptr, reinterpret_cast<BYTE*>(list), &size) ==
        ERROR_SUCCESS)
      for (const char* entry = list; *entry; entry += std::strlen(entry) + 1)
        record.dependencies += std::string(entry) + "|";
  }
  record.type = config->dwServiceType;
  record.startType = config->dwStartType;
  record.errorControl = config->dwErrorControl;
  std::vector<BYTE> described(8192);
  // The description comes from a second query. If that query fails, only the description stays
  // empty; the record is still returned.
  if (QueryServiceConfig2A(service.get(), SERVICE_CONFIG_DESCRIPTION, described.data(),
                           static_cast<DWORD>(described.size()), &needed)) {
    const auto* description = reinterpret_cast<SERVICE_DESCRIPTIONA*>(described.data());
    record.description = description->lpDescription ? description->lpDescription : "";
  }
  return record;
}

// Leaves no service of an earlier run behind.
void deleteService(const std::string& name) {
  ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) return;
  ServiceHandle service(OpenServiceA(manager.get(), name.c_str(), DELETE));
  // DeleteService's result is ignored, because an absent service is the usual case.
  if (service.get()) DeleteService(service.get());
}

// Removes everything an install can leave: the HKCU key, the class keys and both services. It runs
// before and after each test, so one run's remains never decide another test.
void cleanSystem() {
  RegDeleteKeyA(HKEY_CURRENT_USER, kRegistryKey);
  deleteClassKeys();
  deleteService(kService);
  deleteService(kServiceNotReached);
}

// One value of a database, read with Windows Installer's own functions.
std::optional<std::string> queryText(MSIHANDLE database, const std::string& sql) {
  MSIHANDLE view = 0;
  // Returns the first column of the first row, or nullopt when the statement fails or selects no
  // row.
  if (MsiDatabaseOpenViewA(database, sql.c_str(), &view) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> value;
  MSIHANDLE record = 0;
  if (MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    char buffer[2048] = {};
    DWORD size = sizeof buffer;
    // After the call, size holds the text's length without its terminator. A value longer than
    // 2048 bytes makes the call fail and leaves nullopt.
    if (MsiRecordGetStringA(record, 1, buffer, &size) == ERROR_SUCCESS) value = std::string(buffer, size);
    MsiCloseHandle(record);
  }
  MsiViewClose(view);
  MsiCloseHandle(view);
  return value;
}

std::vector<int> componentAttributes(MSIHANDLE database) {
  std::vector<int> attributes;
  MSIHANDLE view = 0;
  // Collects every component's Attributes in table order; the list stays empty when the view
  // cannot be opened.
  if (MsiDatabaseOpenViewA(database, "SELECT `Attributes` FROM `Component`", &view) != ERROR_SUCCESS) return attributes;
  MsiViewExecute(view, 0);
  MSIHANDLE record = 0;
  while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    attributes.push_back(MsiRecordGetInteger(record, 1));
    MsiCloseHandle(record);
  }
  MsiViewClose(view);
  MsiCloseHandle(view);
  return attributes;
}

// Returns each ComponentId in table order. The instance test compares two reads position by
// position, so it relies on the order being the same each time.
std::vector<std::string> componentIds(const std::string& path) {
  std::vector<std::string> ids;
  MSIHANDLE database = 0;
  if (MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return ids;
  MSIHANDLE view = 0;
  if (MsiDatabaseOpenViewA(database, "SELECT `ComponentId` FROM `Component`", &view) == ERROR_SUCCESS) {
    MsiViewExecute(view, 0);
    MSIHANDLE record = 0;
    while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      // 64 bytes hold a braced GUID of 38 characters.
      char buffer[64] = {};
      DWORD size = sizeof buffer;
      MsiRecordGetStringA(record, 1, buffer, &size);
      ids.emplace_back(buffer, size);
      MsiCloseHandle(record);
    }
    MsiViewClose(view);
    MsiCloseHandle(view);
  }
  MsiCloseHandle(database);
  return ids;
}

// The summary's revision number property carries the package code. If reading it fails, the zeroed
// buffer makes the result empty.
std::string packageCode(const std::string& path) {
  MSIHANDLE summary = 0;
  if (MsiGetSummaryInformationA(0, path.c_str(), 0, &summary) != ERROR_SUCCESS) return {};
  UINT type = 0;
  INT number = 0;
  FILETIME time{};
  char text[64] = {};
  DWORD size = sizeof text;
  MsiSummaryInfoGetPropertyA(summary, kSummaryRevisionNumber, &type, &number, &time, text, &size);
  MsiCloseHandle(summary);
  return text;
}

std::optional<std::string> property(const std::string& path, const std::string& name) {
  MSIHANDLE database = 0;
  if (MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return std::nullopt;
  // The name is inserted into the query as written. Both an unset property and an empty value give
  // nullopt.
  auto value = queryText(database, "SELECT `Value` FROM `Property` WHERE `Property`='" + name + "'");
  MsiCloseHandle(database);
  return value;
}

// Each test works on its own copy of setup.msi and of the media in a fresh folder, so preparing
// the database never alters the built setup.
class RecordingDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = tempFolder() + "kox-recording\\";
    std::error_code ignored;
    // The error-code overload keeps a missing folder, or leftovers that cannot be removed, from
    // throwing in SetUp.
    fs::remove_all(work, ignored);
    fs::create_directories(work);
    target = work + "Velmora Recorder\\";
    database = work + "setup.msi";
    fs::copy_file(kSetupFolder + "setup.msi", database, fs::copy_options::overwrite_existing);
    // The media tree is copied with its relative layout, so the copied database finds its source
    // files beside it.
    for (const auto& entry : fs::recursive_directory_iterator(kFilesFolder)) {
      const fs::path to = fs::path(work) / fs::relative(entry.path(), kFilesFolder);
      if (entry.is_directory())
        fs::create_directories(to);
      else
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
    }
    // A file known to be in the media proves the copy worked before any install is tried.
    ASSERT_TRUE(fs::is_regular_file(work + "bin\\notes.txt"));
    // The built setup.msi carries the same product, so this removes a product left installed by an
    // earlier run; its exit code is ignored.
    runAndWait("\"" + msiexec() + "\" /x \"" + kSetupFolder + "setup.msi\" /qn");  // an earlier run's leftover
    cleanSystem();
  }
  void TearDown() override {
    // The prepared copy is removed first, then the remains of the system and the work folder;
    // gtest runs TearDown even after a failed assertion.
    runAndWait("\"" + msiexec() + "\" /x \"" + database + "\" /qn");
    cleanSystem();
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }

  // msiexec /i with a verbose log; the log's end is shown when it fails.
  DWORD install() const {
    const std::string log = tempFolder() + "kox-recording-install.log";  // kept for a look after a failure
    const DWORD code = runAndWait("\"" + msiexec() + "\" /i \"" + database + "\" /qn /l*v \"" + log + "\"");
    if (code != 0) {
      std::ifstream in(log, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // NUL bytes are dropped, so a log written in wide characters still prints as text.
      std::erase(text, '\0');
      // The failing action, or the log's end.
      const size_t failed = text.find("Return value 3.");
      // Example: with "Return value 3." at offset 12000, end is 12100 and start is 7100, so 5000
      // characters up to 100 past the failing action are shown. Without a match and with a
      // 3000-character log, the whole log is shown.
      const size_t end = failed == std::string::npos ? text.size() : failed + 100;
      const size_t start = end > 5000 ? end - 5000 : 0;
      ADD_FAILURE() << "msiexec ended with " << code << "; its log:\n" << text.substr(start, end - start);
    }
    return code;
  }

  std::string header(size_t index) const {
    // commandHeaders is a flat list of pairs (header, index as text). header(5) returns the header
    // whose index reads "5", or an empty string. A trailing unpaired entry is never read.
    for (size_t i = 0; i + 1 < package.commandHeaders.size(); i += 2)
      if (package.commandHeaders[i + 1] == std::to_string(index)) return package.commandHeaders[i];
    return {};
  }

  // Runs the setup's script as the engine does, German shortcut texts chosen.
  void recordScript() {
    // Reads the package out of setup.exe, unpacking into the work folder.
    std::optional<SetupPackage> read = readSetupPackage(kSetupFolder + "setup.exe", work);
    ASSERT_TRUE(read.has_value());
    package = *read;
    ScriptLists lists;
    lists.commandNames = package.commandNames;
    lists.commandIds = package.commandIds;
    lists.disabledFlags = package.disabledFlags;
    lists.parameters = package.parameters;
    lists.commandHeaders = package.commandHeaders;
    lists.buildConstants = package.buildConstants;
    // The store takes the lists by move; the package keeps its own copies, which the test reads
    // later.
    script = std::make_unique<ScriptStore>(std::move(lists));
    ASSERT_TRUE(compileScript(*script, store).succeeded());
    const size_t shortcut = 5;
    // Guards the assumption that command 5 is the shortcut, so the translations below are tied to
    // the intended command.
    ASSERT_EQ(package.commandNames[shortcut], "Create Shortcut");
    script->setTranslations(TranslationTables({package.commandIds[shortcut], ""},
                                              {"Velmora Liesmich", "\xD6" "ffnet die Liesmich"},
                                              {"Velmora Readme", "Opens the readme"}));
    // The recorded properties, the component model and the platform mode are process-wide state
    // returned by reference. They are reset so a previous test's recording does not mix into this
    // one.
    installerProperties().clear();
    componentModel() = ComponentModel{};
    ResetPlatformMode();
    // Queues every command's switch-off before the run. This is why the pending queue starts with
    // one "A…"=FALSE entry per command.
    deactivateRecordedCommands(package.commandHeaders, installerProperties());
    // TARGETDIR is set before the run; every expected path below is derived from target.
    store.Put("TARGETDIR", target);
    RunEnvironment environment;
    SilentDialogHost dialogs;
    Interpreter run(*script, store, environment, dialogs, engineCommandTable(), RunSettings{});
    // The script must run to its end; any other end leaves the recording incomplete.
    ASSERT_EQ(run.run(), RunEnd::ScriptEnded);
  }

  std::string work, target, database;
  SetupPackage package;
  std::unique_ptr<ScriptStore> script;
  TVariableManager store;
};

TEST_F(RecordingDatabaseTest, ThePreparedDatabaseCarriesWhatTheScriptRecordedAndInstallsExactlyThat) {
  ASSERT_NO_FATAL_FAILURE(recordScript());
  // header(n) gives the property stem of command n. Command 10 is not checked, and command 11 sits
  // after the jump.
  const std::string files = header(1), folder = header(2), path = header(3), edition = header(4),
                    shortcut = header(5), ini = header(6), environment = header(7), service = header(8),
                    fileType = header(9), notReached = header(11);

  // What the script recorded, in order: every command switched off, then
  // each reached command's activation and its value properties.
  PropertyQueue expected;
  // One switch-off per header pair, in header order, exactly as deactivateRecordedCommands queued
  // them.
  for (size_t i = 0; i + 1 < package.commandHeaders.size(); i += 2)
    expected.emplace_back("A" + package.commandHeaders[i], "FALSE");
  // "A"+stem is a command's activation and "P"+stem+"_n" its n-th recorded value. The test fixes
  // which values each command records; for example, the path command records only its third value.
  const PropertyQueue reached = {
      {"A" + files, "TRUE"},        {"P" + files + "_1", target},
      {"A" + folder, "TRUE"},       {"P" + folder + "_1", target + "logs"},
      {"A" + path, "TRUE"},         {"P" + path + "_3", target},
      {"A" + edition, "TRUE"},
      {"A" + shortcut, "TRUE"},     {"P" + shortcut + "_1", target + "menu"},
      {"P" + shortcut + "_2", target + "readme.txt"},
      {"P" + shortcut + "_3", "/view"}, {"P" + shortcut + "_4", target},
      {"A" + ini, "TRUE"},          {"P" + ini + "_1", target},
      {"P" + ini + "_2", "Paths"},  {"P" + ini + "_3", "Home"},
      {"P" + ini + "_4", target},
      {"A" + environment, "TRUE"},  {"P" + environment + "_1", target},
      {"A" + service, "TRUE"},      {"P" + service + "_1", kService},
      {"P" + service + "_2", "Velmora Recorder Service"}, {"P" + service + "_3", "Keeps the recorder notes"},
      {"P" + service + "_4", ""},   {"P" + service + "_5", "RpcSs"},
      {"P" + service + "_6", ""},   {"P" + service + "_7", ""},
      {"P" + service + "_8", target + "service"}, {"P" + service + "_9", "--quiet"},
      {"A" + fileType, "TRUE"},     {"P" + fileType + "_1", "Velmora.Record"},
      {"P" + fileType + "_2", ".vlmrec"}, {"P" + fileType + "_3", "Velmora record"},
      {"P" + fileType + "_4", target + "readme.txt,0"}, {"P" + fileType + "_5", target + "velsvc.exe"},
  };
  expected.insert(expected.end(), reached.begin(), reached.end());
  InstallerProperties& recorded = installerProperties();
  EXPECT_EQ(recorded.pending, expected);
  // runProperties holds names and values in one flat list and carries only the reached entries,
  // not the switch-offs, so its size is twice the reached count.
  EXPECT_EQ(recorded.runProperties.size(), 2 * reached.size());
  // Execution marks are indexed by command: commands 1 and 8 ran, while 11, 13 and 14 did not.
  EXPECT_EQ(script->executionMarks()[1], "TRUE");
  EXPECT_EQ(script->executionMarks()[8], "TRUE");
  EXPECT_EQ(script->executionMarks()[11], "FALSE");
  EXPECT_EQ(script->executionMarks()[13], "FALSE");
  EXPECT_EQ(script->executionMarks()[14], "FALSE");
  // The shortcut record is its directory property, then the short and long name joined by "|",
  // then the description, all in the chosen translation.
  EXPECT_EQ(recorded.shortcuts,
            (std::vector<std::string>{"P" + shortcut + "_1", "Velmor~1|Velmora Liesmich", "\xD6" "ffnet die Liesmich"}));
  // A pin entry reads as link|X|target, with the link built from the menu folder and the
  // translated name.
  EXPECT_EQ(recorded.newPins,
            (std::vector<std::string>{target + "menu\\Velmora Liesmich.lnk|X|" + target + "readme.txt"}));
  // The script itself switched the platform mode to x64; preparation below passes it on.
  EXPECT_EQ(PlatformMode(), "x64");

  DatabasePreparation preparation;
  preparation.languageSelected = true;
  preparation.platformMode = PlatformMode();
  // Preparation consumes the pending queue but keeps runProperties.
  prepareInstallerDatabase(msiLibrary(), database, recorded, preparation);
  EXPECT_TRUE(recorded.pending.empty());
  EXPECT_EQ(recorded.runProperties.size(), 2 * reached.size());  // kept for the engine cache

  // The database as Windows Installer reads it.
  {
    MSIHANDLE handle = 0;
    ASSERT_EQ(MsiOpenDatabaseA(database.c_str(), MSIDBOPEN_READONLY, &handle), static_cast<UINT>(ERROR_SUCCESS));
    std::map<std::string, std::string> last;
    // Later entries overwrite earlier ones, so each reached command's TRUE replaces its leading
    // FALSE; commands never reached keep FALSE.
    for (const auto& [name, value] : expected) last[name] = value;
    // The Property table keeps no empty value: an empty one reads as unset.
    for (const auto& [name, value] : last)
      EXPECT_EQ(queryText(handle, "SELECT `Value` FROM `Property` WHERE `Property`='" + name + "'").value_or(""), value)
          << name;
    EXPECT_EQ(queryText(handle, "SELECT `Name` FROM `Shortcut` WHERE `Directory_`='P" + shortcut + "_1'"),
              "Velmor~1|Velmora Liesmich");
    EXPECT_EQ(queryText(handle, "SELECT `Description` FROM `Shortcut` WHERE `Directory_`='P" + shortcut + "_1'"),
              "\xD6" "ffnet die Liesmich");
    // Every component carries the 64-bit attribute, because the x64 platform mode went into
    // preparation.
    for (int attributes : componentAttributes(handle)) EXPECT_EQ(attributes & kComponent64Bit, kComponent64Bit);
    MSIHANDLE summary = 0;
    ASSERT_EQ(MsiGetSummaryInformationA(handle, nullptr, 0, &summary), static_cast<UINT>(ERROR_SUCCESS));
    UINT type = 0;
    INT number = 0;
    FILETIME time{};
    char text[260] = {};
    DWORD size = sizeof text;
    MsiSummaryInfoGetPropertyA(summary, kSummaryTemplate, &type, &number, &time, text, &size);
    // The template property names the platform first, taken from preparation.platformMode.
    EXPECT_STREQ(text, "x64;1033");
    size = sizeof text;
    MsiSummaryInfoGetPropertyA(summary, kSummaryWordCount, &type, &number, &time, text, &size);
    // size is reset before each read, because each call overwrites it with the length it returned.
    EXPECT_EQ(number, kWordCount);
    size = sizeof text;
    MsiSummaryInfoGetPropertyA(summary, kSummaryRevisionNumber, &type, &number, &time, text, &size);
    EXPECT_STREQ(text, "{C0FFEE11-2233-4455-8677-8899AABBCCDD}");  // the revision code, unchanged
    MsiCloseHandle(summary);
    MsiCloseHandle(handle);
  }

  // Windows Installer installs what the script reached, and nothing else.
  ASSERT_EQ(install(), 0u);
  // Each check below maps to one reached command's rows, switched on through its "A" property and
  // filled from its "P" values.
  EXPECT_TRUE(fs::is_regular_file(target + "readme.txt"));
  EXPECT_TRUE(fs::is_regular_file(target + "notes.txt"));
  EXPECT_TRUE(fs::is_directory(target + "logs"));
  EXPECT_EQ(userValue(kRegistryKey, "InstallPath"), target);
  // The edition text, with its apostrophe and double quotes, survives into the registry unchanged.
  EXPECT_EQ(userValue(kRegistryKey, "Edition"), "It's \"Pro\"");
  // A row of the registry command that was not reached leaves no value.
  EXPECT_EQ(userValue(kRegistryKey, "NotReached"), std::nullopt);
  EXPECT_EQ(userValue("Environment", "VELMORA_RECORDER_HOME"), target);
  char home[MAX_PATH] = {};
  // Reads the INI entry that the ini command's values (file folder, section, key, value) describe.
  GetPrivateProfileStringA("Paths", "Home", "", home, MAX_PATH, (target + "velmora.ini").c_str());
  EXPECT_EQ(std::string(home), target);
  EXPECT_TRUE(fs::is_regular_file(target + "menu\\Velmora Liesmich.lnk"));
  // The file type reached; the one after the jump is not registered.
  EXPECT_EQ(classesValue(".vlmrec"), "Velmora.Record");
  EXPECT_EQ(classesValue("Velmora.Record"), "Velmora record");
  EXPECT_EQ(classesValue("Velmora.Record\\DefaultIcon"), target + "readme.txt,0");
  // The open command is built from the fifth value: the program path in quotes followed by "%1".
  EXPECT_EQ(classesValue("Velmora.Record\\shell\\open\\command"), "\"" + target + "velsvc.exe\" \"%1\"");
  EXPECT_EQ(classesValue(".vlmnone"), std::nullopt);
  EXPECT_EQ(classesValue("Velmora.NotReached"), std::nullopt);
  // The service reached is installed from its program in the folder the
  // script gave; the one after the jump is not.
  const std::optional<ServiceRecord> installed = serviceRecord(kService);
  ASSERT_TRUE(installed.has_value());
  EXPECT_TRUE(fs::is_regular_file(target + "service\\velsvc.exe"));
  // The binary path must contain the eighth value's folder with the program, and end with the
  // ninth value's arguments.
  EXPECT_NE(installed->binaryPath.find(target + "service\\velsvc.exe"), std::string::npos) << installed->binaryPath;
  EXPECT_TRUE(installed->binaryPath.ends_with(" --quiet")) << installed->binaryPath;
  EXPECT_EQ(installed->displayName, "Velmora Recorder Service");
  EXPECT_EQ(installed->description, "Keeps the recorder notes");
  // The fifth value "RpcSs" arrives as the only dependency, read from the registry in the "|"
  // form.
  EXPECT_EQ(installed->dependencies, "RpcSs|");
  EXPECT_EQ(installed->account, "LocalSystem");  // the script gives none
  EXPECT_EQ(installed->type & SERVICE_WIN32_OWN_PROCESS, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(installed->startType, static_cast<DWORD>(SERVICE_DEMAND_START));
  EXPECT_EQ(installed->errorControl, static_cast<DWORD>(SERVICE_ERROR_IGNORE));
  EXPECT_FALSE(serviceRecord(kServiceNotReached).has_value());
  EXPECT_FALSE(fs::exists(target + "unreached"));
  // The installed product is this revision (letter case ignored).
  EXPECT_TRUE(installedPackageCodeIs(msiLibrary(), "{5A3C1E77-2B4D-4F61-9C0E-7D2B8A6F1E30}",
                                     "{c0ffee11-2233-4455-8677-8899aabbccdd}"));
  EXPECT_FALSE(installedPackageCodeIs(msiLibrary(), "{5A3C1E77-2B4D-4F61-9C0E-7D2B8A6F1E30}",
                                      "{C0FFEE11-2233-4455-8677-8899AABBCCDE}"));
}

// Prepares a database from a recording that holds only the switch-off queue, with default
// preparation settings, and then installs it.
TEST_F(RecordingDatabaseTest, AnUnreachedCommandKeepsItsRowsSwitchedOff) {
  // Nothing recorded but the start-up's switch-off: the database installs
  // none of the setup's rows.
  std::optional<SetupPackage> read = readSetupPackage(kSetupFolder + "setup.exe", work);
  ASSERT_TRUE(read.has_value());
  InstallerProperties recorded;
  deactivateRecordedCommands(read->commandHeaders, recorded);
  prepareInstallerDatabase(msiLibrary(), database, recorded, DatabasePreparation{});
  ASSERT_EQ(install(), 0u);
  // No row installs a file or folder, so the target folder is never created.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(userValue(kRegistryKey, "Edition"), std::nullopt);
  EXPECT_EQ(classesValue(".vlmrec"), std::nullopt);
  EXPECT_FALSE(serviceRecord(kService).has_value());
}

// Runs statements on a database with Windows Installer's own functions.
void executeAll(const std::string& path, const std::vector<std::string>& statements) {
  MSIHANDLE database = 0;
  // The database is opened in direct mode, the statements run in the given order, and a single
  // commit follows. A fatal assertion here ends only this helper, not the calling test.
  ASSERT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_DIRECT, &database), static_cast<UINT>(ERROR_SUCCESS));
  for (const std::string& sql : statements) {
    MSIHANDLE view = 0;
    ASSERT_EQ(MsiDatabaseOpenViewA(database, sql.c_str(), &view), static_cast<UINT>(ERROR_SUCCESS)) << sql;
    EXPECT_EQ(MsiViewExecute(view, 0), static_cast<UINT>(ERROR_SUCCESS)) << sql;
    MsiViewClose(view);
    MsiCloseHandle(view);
  }
  MsiDatabaseCommit(database);
  MsiCloseHandle(database);
}

TEST_F(RecordingDatabaseTest, ListedAssembliesNeedANameAndAVersionEach) {
  // With no MsiAssembly table, the result is an empty list.
  EXPECT_TRUE(listedAssemblyRemovals(msiLibrary(), database).empty());  // no MsiAssembly table
  executeAll(database,
             {"CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
              "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)",
              "CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
              "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)",
              "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('Core', 'Complete')",
              "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('UI', 'Complete')",
              "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Core', 'Name', 'Velmora.Core')",
              "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Core', 'Version', '1.0.0.0')",
              "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('UI', 'Name', 'Velmora.UI')"});
  // The second assembly has no version: nothing is removed.
  EXPECT_TRUE(listedAssemblyRemovals(msiLibrary(), database).empty());
  executeAll(database,
             {"INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('UI', 'Version', '2.1.0.0')"});
  // After adding the version, each assembly yields "/u name,Version=version".
  std::vector<std::string> removals = listedAssemblyRemovals(msiLibrary(), database);
  // Sorting makes the comparison independent of the order the function returns.
  std::sort(removals.begin(), removals.end());
  EXPECT_EQ(removals,
            (std::vector<std::string>{"/u Velmora.Core,Version=1.0.0.0", "/u Velmora.UI,Version=2.1.0.0"}));
}

// A product code that is not installed must give false, whatever package code is asked for.
TEST_F(RecordingDatabaseTest, APackageCodeCheckOfAProductThatIsNotInstalledIsFalse) {
  EXPECT_FALSE(installedPackageCodeIs(msiLibrary(), "{5A3C1E77-2B4D-4F61-9C0E-7D2B8A6F1E30}",
                                      "{C0FFEE11-2233-4455-8677-8899AABBCCDD}"));
}

// A side-by-side instance: new component identifiers once, and the new
// identity goes in with the last queued property only.
TEST_F(RecordingDatabaseTest, AnInstanceGetsNewComponentIdentifiersAndItsOwnCodes) {
  const std::vector<std::string> original = componentIds(database);
  ASSERT_FALSE(original.empty());
  const InstanceIdentity identity{"{12345678-9ABC-4DEF-8123-456789ABCDEF}", "{FEDCBA98-7654-4321-8FED-CBA987654321}"};
  InstallerProperties recorded;
  recorded.instance.instanceMode = true;
  // With nothing queued, the call still regenerates the component identifiers but leaves
  // ProductCode, the package code and instance.databasePath unchanged.
  applyPendingProperties(msiLibrary(), database, recorded, identity);  // nothing queued
  const std::vector<std::string> regenerated = componentIds(database);
  ASSERT_EQ(regenerated.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_NE(regenerated[i], original[i]);
    // Each new identifier has the 38-character braced form and is all upper case.
    EXPECT_EQ(regenerated[i].size(), 38u);
    EXPECT_EQ(regenerated[i], toUpperAscii(regenerated[i]));
  }
  EXPECT_TRUE(recorded.instance.componentIdsRegenerated);
  EXPECT_EQ(property(database, "ProductCode"), "{5A3C1E77-2B4D-4F61-9C0E-7D2B8A6F1E30}");
  EXPECT_EQ(packageCode(database), "{C0FFEE11-2233-4455-8677-8899AABBCCDD}");
  EXPECT_EQ(recorded.instance.databasePath, "");

  // Two queued properties make the next call apply the new identity, without regenerating the
  // identifiers again.
  recorded.record("MSINTEMP", "C:\\Temp\\");
  recorded.record("NOTE", "it's$NEWLINE$two lines");
  applyPendingProperties(msiLibrary(), database, recorded, identity);
  EXPECT_EQ(componentIds(database), regenerated);  // once only
  EXPECT_EQ(property(database, "ProductCode"), identity.productCode);
  EXPECT_EQ(packageCode(database), identity.revisionCode);
  EXPECT_EQ(property(database, "MSINTEMP"), "C:\\Temp\\");
  // An apostrophe is stored as "$QUOTE$", and "$NEWLINE$" becomes CR LF.
  EXPECT_EQ(property(database, "NOTE"), "it$QUOTE$s\r\ntwo lines");
  // The path of the database that received the identity is kept in the instance record.
  EXPECT_EQ(recorded.instance.databasePath, database);
  EXPECT_TRUE(recorded.pending.empty());
}

}  // namespace
}  // namespace kox::msi
