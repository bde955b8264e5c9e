// The share, access-control, web-server and .NET tool commands through the
// CommandContext test double, under Wine: the security API for real on a
// registry key and a folder; shares, IIS and the .NET Framework as Wine has
// them (share creation refused with 50, no IIS, no framework), so their
// failure contracts; the framework's tools replaced by a stand-in of ours
// placed where the framework would be, to see the command lines they get.
#include "engine/script/admin/admin_commands.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/msi/win/msi_library.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/values/value_commands.h"
#include "engine/script/values/win/redirection.h"

namespace kox {
namespace {

namespace fs = std::filesystem;
using testing::RecordingEngineWindows;
using testing::TestCommandContext;

// Folder given by the build through KOX_ADMIN_BINARY_DIR. It is joined with a backslash to reach
// ahadmin_wrapper.dll, the byte-for-byte reference, and kox_stand_in_tool.exe, the program copied
// in as each framework tool.
const std::string kBinaryDir = KOX_ADMIN_BINARY_DIR;

// Looks the command up by exact name, admin commands first and value commands second, so the first
// entry with the name wins. An unknown name records a nonfatal failure and returns nullptr.
CommandHandler handler(const std::string& name) {
  for (const CommandEntry& entry : adminCommands())
    if (name == entry.name) return entry.handler;
  for (const CommandEntry& entry : valueCommands())
    if (name == entry.name) return entry.handler;
  ADD_FAILURE() << "no command " << name;
  return nullptr;
}

// Binary mode keeps the bytes untranslated, so two files can be compared exactly. A file that
// cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string windowsFolder() {
  // The zero-filled buffer makes a failed GetWindowsDirectoryA give an empty string. The result
  // has no trailing backslash, so callers add one before the framework and assembly folders.
  char buffer[MAX_PATH] = {};
  GetWindowsDirectoryA(buffer, MAX_PATH);
  return buffer;
}

// Gives each test its own temporary root with a "support" subfolder. run() builds a fresh
// TestCommandContext, runs one command through it and hands the context back for its variables and
// failure count to be checked.
class AdminCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and a counter that grows with each SetUp keep roots apart, both between tests
    // of one run and between processes. For example, the second test in process 1234 gets
    // kox-admin-test-1234-1.
    static int counter = 0;
    root = fs::temp_directory_path() /
           ("kox-admin-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::create_directories(root / "support");
  }
  void TearDown() override {
    // The error_code overload keeps TearDown from throwing when something under the root cannot be
    // removed.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Runs a command with ABORTONERROR as given (the run's default: TRUE).
  std::unique_ptr<TestCommandContext> run(const std::string& name, std::vector<std::string> parameters,
                                          bool abortOnError = true) {
    auto context = std::make_unique<TestCommandContext>(name, std::move(parameters));
    context->variables().Put("ABORTONERROR", abortOnError ? "TRUE" : "FALSE");
    context->variables().Put("IISHOST", "localhost");
    // The trailing backslash is part of the support path the commands get. The IIS 7 tests look
    // for the written library in that folder.
    context->supportFolderPath = (root / "support").string() + "\\";
    // An EngineError thrown by the handler is not caught here, so the test calling run sees it.
    handler(name)(*context);
    return context;
  }
  fs::path root;
  RecordingEngineWindows windows;
};

// ---- Shares -----------------------------------------------------------------------

TEST_F(AdminCommands, CreateShareRefusedGoesOnAndSaysWhy) {
  // Wine answers NetShareAdd with 50 (not supported): the script goes on
  // (even with ABORTONERROR true), LASTERROR names the call and its answer.
  auto context = run("Create Share", {root.string() + "\\|", "KoxShare", "a remark"});
  // No failure is counted even though the share was refused. The refusal shows only in LASTERROR.
  EXPECT_EQ(context->failures(), 0);
  EXPECT_FALSE(context->has("ABORTEDONERROR"));
  EXPECT_NE(context->get("LASTERROR").find("\"KoxShare\" cannot be created: NetShareAdd answered 50"), std::string::npos)
      << context->get("LASTERROR");
}

TEST_F(AdminCommands, DeleteShareAsWineAnswersIt) {
  // Wine answers NetShareDel with 0: nothing to report.
  auto context = run("Delete Share", {"KoxShare|"});
  // A zero answer leaves LASTERROR unset, not merely empty.
  EXPECT_EQ(context->failures(), 0);
  EXPECT_FALSE(context->has("LASTERROR"));
}

// ---- Access control ------------------------------------------------------------

struct FoundEntry {
  // True once at least one explicit allow entry for the SID was seen.
  bool found = false;
  // The union of the masks of every matching entry. For example, one KEY_READ entry and one
  // KEY_WRITE entry for the same SID give KEY_READ | KEY_WRITE.
  ACCESS_MASK mask = 0;
  bool inherited = false;
};

// The explicit allow entry of sid in the object's list.
FoundEntry entryFor(const std::string& object, SE_OBJECT_TYPE type, PSID sid) {
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  FoundEntry result;
  // The list points into the descriptor, so only the descriptor is freed afterwards. A failed call
  // is reported, and the null list then skips the loop, so found stays false.
  const DWORD status = GetNamedSecurityInfoA(object.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                                             nullptr, &descriptor);
  EXPECT_EQ(status, ERROR_SUCCESS) << object;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* raw = nullptr;
    // An entry that cannot be read is skipped rather than ending the search.
    if (!GetAce(list, i, &raw)) continue;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    // Only the allow type is compared, and only that type has its SID at SidStart, so deny or
    // audit entries never count.
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || !EqualSid(&ace->SidStart, sid)) continue;
    // Inherited entries are skipped, so only what was set on the object itself is measured.
    if (ace->Header.AceFlags & INHERITED_ACE) continue;
    result.found = true;
    result.mask |= ace->Mask;
  }
  LocalFree(descriptor);
  return result;
}

struct OwnedSid {
  // SECURITY_MAX_SID_SIZE has room for any SID, so the one call to CreateWellKnownSid never needs
  // a second, larger try.
  BYTE bytes[SECURITY_MAX_SID_SIZE];
  explicit OwnedSid(WELL_KNOWN_SID_TYPE type) {
    DWORD size = sizeof(bytes);
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, bytes, &size));
  }
  PSID get() { return bytes; }
};

std::vector<BYTE> currentUserSid() {
  HANDLE raw = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw);
  win::UniqueHandle token(raw);
  DWORD size = 0;
  // The first call only learns the size the token's user record needs. The second fills a buffer
  // of that size.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  // The SID is copied out by its GetLengthSid length, because the token buffer it points into dies
  // with this function.
  return std::vector<BYTE>(static_cast<BYTE*>(sid), static_cast<BYTE*>(sid) + GetLengthSid(sid));
}

std::string currentUserName() {
  // Room for a 256-character user name and its terminator.
  char name[257] = {};
  DWORD size = sizeof(name);
  GetUserNameA(name, &size);
  return name;
}

// P1 object, P2 Everyone, P3 current user, P4 authenticated, P5 named, P6
// name, P7 lower, P8 higher, P9 entries, P10 A, P11 B, P12 file, P13 share,
// P14 key, P15 service, P16 printer.
std::vector<std::string> accessParameters(const std::string& object, const std::string& accounts,
                                          const std::string& name, const std::string& levels,
                                          const std::string& operation, int kind) {
  // The 16 parameters start as FALSE. accounts must hold at least four '0'/'1' flags for P2 to P5;
  // for example, "1010" selects Everyone and authenticated users. levels holds two flags for P7
  // and P8.
  std::vector<std::string> p(16, "FALSE");
  p[0] = object;
  for (size_t i = 0; i < 4; ++i) p[1 + i] = accounts[i] == '1' ? "TRUE" : "FALSE";
  p[5] = name;
  p[6] = levels[0] == '1' ? "TRUE" : "FALSE";
  p[7] = levels[1] == '1' ? "TRUE" : "FALSE";
  // At most one of P9 to P11 becomes TRUE. Any other operation text leaves all three FALSE.
  p[8] = operation == "entries" ? "TRUE" : "FALSE";
  p[9] = operation == "A" ? "TRUE" : "FALSE";
  p[10] = operation == "B" ? "TRUE" : "FALSE";
  // kind 0 to 4 marks file, share, key, service or printer. A negative kind marks none, which the
  // failure case "No kind of security object" relies on.
  if (kind >= 0) p[11 + kind] = "TRUE";
  return p;
}

class RegistryKeyAccess : public AdminCommands {
 protected:
  // Creates the test key under HKEY_CURRENT_USER before each test, so each test starts from a key
  // with no entries of its own.
  void SetUp() override {
    AdminCommands::SetUp();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    // RegDeleteKeyA removes only a key without subkeys; the tests create none.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
    AdminCommands::TearDown();
  }
  static constexpr const char* kKey = "Software\\KoxAccessTest";
  // The same key in the form GetNamedSecurityInfo expects for SE_REGISTRY_KEY, which is
  // CURRENT_USER instead of HKEY_CURRENT_USER or HKCU.
  const std::string securityName = std::string("CURRENT_USER\\") + kKey;
};

TEST_F(RegistryKeyAccess, AccountEntriesReadBack) {
  // Everyone and authenticated users with the lower level, the current user
  // by name with the higher one; the key named with its long root.
  run("Set Access Control",
      accessParameters(std::string("HKEY_CURRENT_USER\\") + kKey, "1010", "", "10", "entries", 2));
  // The second run adds to the list the first run left, and the checks below expect all three
  // accounts to be present.
  run("Set Access Control",
      accessParameters(std::string("HKCU\\") + kKey, "0001", currentUserName(), "01", "entries", 2));
  OwnedSid everyone(WinWorldSid), authenticated(WinAuthenticatedUserSid);
  std::vector<BYTE> user = currentUserSid();
  FoundEntry e = entryFor(securityName, SE_REGISTRY_KEY, everyone.get());
  EXPECT_TRUE(e.found);
  // The lower level reads back as exactly KEY_READ, with no extra bits.
  EXPECT_EQ(e.mask, static_cast<ACCESS_MASK>(KEY_READ));
  e = entryFor(securityName, SE_REGISTRY_KEY, authenticated.get());
  EXPECT_TRUE(e.found);
  EXPECT_EQ(e.mask, static_cast<ACCESS_MASK>(KEY_READ));
  e = entryFor(securityName, SE_REGISTRY_KEY, user.data());
  EXPECT_TRUE(e.found);
  // The higher level must hold read, write and delete, without WRITE_DAC or WRITE_OWNER. Other
  // bits may be present.
  EXPECT_EQ(e.mask & (KEY_READ | KEY_WRITE | DELETE), static_cast<ACCESS_MASK>(KEY_READ | KEY_WRITE | DELETE));
  EXPECT_EQ(e.mask & (WRITE_DAC | WRITE_OWNER), 0u);
}

TEST_F(RegistryKeyAccess, SequenceBTakesTheKeysOwnEntriesAway) {
  run("Set Access Control", accessParameters(std::string("HKCU\\") + kKey, "1000", "", "01", "entries", 2));
  OwnedSid everyone(WinWorldSid);
  ASSERT_TRUE(entryFor(securityName, SE_REGISTRY_KEY, everyone.get()).found);
  // Sequence B with no accounts and no levels still removes the Everyone entry the first run made.
  run("Set Access Control", accessParameters(std::string("HKCU\\") + kKey, "0000", "", "00", "B", 2));
  EXPECT_FALSE(entryFor(securityName, SE_REGISTRY_KEY, everyone.get()).found);
  // Sequence A grants Administrators and SYSTEM full control on top.
  run("Set Access Control", accessParameters(std::string("HKCU\\") + kKey, "0000", "", "00", "A", 2));
  OwnedSid administrators(WinBuiltinAdministratorsSid), system(WinLocalSystemSid);
  // Sequence A gives both accounts exactly KEY_ALL_ACCESS. mask is 0 when no entry is found, so a
  // missing entry fails here too.
  EXPECT_EQ(entryFor(securityName, SE_REGISTRY_KEY, administrators.get()).mask, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
  EXPECT_EQ(entryFor(securityName, SE_REGISTRY_KEY, system.get()).mask, static_cast<ACCESS_MASK>(KEY_ALL_ACCESS));
}

TEST_F(AdminCommands, FolderEntryForEveryoneReadsBack) {
  // Wine keeps a folder's list only as far as Unix mode bits carry it: an
  // Everyone entry reads back.
  const fs::path folder = root / "secured";
  fs::create_directories(folder);
  auto context = run("Set Access Control", accessParameters(folder.string(), "1000", "", "01", "entries", 0));
  EXPECT_EQ(context->failures(), 0) << context->get("LASTERROR");
  OwnedSid everyone(WinWorldSid);
  const FoundEntry e = entryFor(folder.string(), SE_FILE_OBJECT, everyone.get());
  EXPECT_TRUE(e.found);
  // SYNCHRONIZE and READ_CONTROL are removed from both sides, so only the write-specific bits of
  // FILE_GENERIC_WRITE must be present.
  EXPECT_EQ(e.mask & FILE_GENERIC_WRITE & ~SYNCHRONIZE & ~READ_CONTROL, FILE_GENERIC_WRITE & ~SYNCHRONIZE & ~READ_CONTROL);
}

TEST_F(AdminCommands, AccessControlFailuresNameTheirCause) {
  struct Case {
    std::vector<std::string> parameters;
    const char* expected;
  };
  // This path is never created, so the first case names an object that does not exist.
  const std::string missing = (root / "missing").string();
  const Case cases[] = {
      {accessParameters(missing, "1000", "", "10", "entries", 0), "missing"},
      {accessParameters(root.string(), "0001", "KoxNoSuchAccount", "10", "entries", 0), "\"KoxNoSuchAccount\" is not known"},
      {accessParameters("HKEY_NOWHERE\\x", "1000", "", "10", "entries", 2), "not a registry key with a known root"},
      {accessParameters(root.string(), "1000", "", "10", "entries", -1), "No kind of security object"},
  };
  for (const Case& c : cases) {
    // ABORTONERROR FALSE: each failure sets ABORTEDONERROR to TRUE and a LASTERROR containing the
    // expected cause, and the command returns.
    auto context = run("Set Access Control", c.parameters, false);
    EXPECT_EQ(context->get("ABORTEDONERROR"), "TRUE") << c.expected;
    EXPECT_NE(context->get("LASTERROR").find(c.expected), std::string::npos) << context->get("LASTERROR");
  }
  // With ABORTONERROR true the script ends.
  EXPECT_THROW(run("Set Access Control", cases[0].parameters, true), EngineError);
}

// ---- Web server without IIS --------------------------------------------------------

struct WebCase {
  // The command name, as handler() looks it up.
  const char* command;
  std::vector<std::string> parameters;
  // The name the command stores its answer under, in upper case, is checked against storedName as
  // well as the value.
  const char* result;  // variable, nullptr when the command has none
  // The default the command must store when no web server answers.
  const char* value;
};

std::vector<WebCase> webCommandsWithoutIis() {
  // Each web command is listed once with parameters it accepts. The same list serves both without
  // IIS and with IIS 7 announced but not present. Get IIS Property appears twice, once with each
  // first parameter.
  return {
      {"Get IIS Site List", {"Sites"}, "SITES", ""},
      {"Get IIS Site Index", {"Default Web Site", "Index"}, "INDEX", "0"},
      {"Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "Prop"}, "PROP", "!ERROR!"},
      {"Get IIS Property", {"FALSE", "", "1", "shop", "Path", "$Prop$"}, "PROP", "!ERROR!"},
      {"IIS Anonymous User", {"Anon"}, "ANON", ""},
      {"Set IIS Property", {"TRUE", "", "1", "", "ServerComment", "x"}, nullptr, nullptr},
      {"Create IIS Site",
       {"Shop", "", "", "shop.example", "8080", "", "120", "TRUE", "TRUE", "FALSE", "FALSE", "FALSE", "FALSE", "10", "1"},
       nullptr, nullptr},
      {"Create Virtual Folder",
       {"shop", "C:\\web", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "1|ShopPool", "2|2", "TRUE",
        "default.htm", "", "TRUE", "FALSE", "FALSE", ".kox=application/x-kox", "1"},
       nullptr, nullptr},
      {"Delete IIS Site", {"1"}, nullptr, nullptr},
      {"Delete Virtual Folder", {"1", "shop"}, nullptr, nullptr},
      {"Control IIS Site", {"1", "0"}, nullptr, nullptr},
  };
}

TEST_F(AdminCommands, WebCommandsWithoutIisGiveTheirDefaultsAndSayWhatIsMissing) {
  for (const WebCase& c : webCommandsWithoutIis()) {
    // ABORTONERROR true: a missing web server still never ends the script.
    auto context = run(c.command, c.parameters);
    EXPECT_EQ(context->failures(), 0) << c.command;
    EXPECT_FALSE(context->has("ABORTEDONERROR")) << c.command;
    if (c.result) {
      EXPECT_TRUE(context->has(c.result)) << c.command;
      EXPECT_EQ(context->get(c.result), c.value) << c.command;
      // The variable is stored under the upper-case name, even when the parameter was written in
      // mixed case.
      EXPECT_EQ(context->storedName(c.result), c.result) << c.command;
    }
    EXPECT_NE(context->get("LASTERROR").find("The IIS administration objects are not available"), std::string::npos)
        << c.command << ": " << context->get("LASTERROR");
    EXPECT_NE(context->get("LASTERROR").find("IIS://localhost/w3svc"), std::string::npos) << context->get("LASTERROR");
    // No IIS 7: the library is not written.
    EXPECT_FALSE(fs::exists(root / "support" / "ahadmin_wrapper.dll")) << c.command;
  }
}

TEST_F(AdminCommands, WebCommandsAddressTheHostOfIisHost) {
  // Built without run(), so IISHOST is WEB01 and ABORTONERROR and the support folder are left
  // unset. Only the host in the message is checked.
  auto context = std::make_unique<TestCommandContext>("Get IIS Site List", std::vector<std::string>{"Sites"});
  context->variables().Put("IISHOST", "WEB01");
  handler("Get IIS Site List")(*context);
  EXPECT_NE(context->get("LASTERROR").find("IIS://WEB01/w3svc"), std::string::npos) << context->get("LASTERROR");
}

// IIS 7 as the registry announces it: the commands write the engine's
// library into the support folder and call it; without the IIS 7
// configuration objects (Wine) each call fails to its default.
class Iis7Announced : public AdminCommands {
 protected:
  void SetUp() override {
    AdminCommands::SetUp();
    HKEY key = nullptr;
    // A key that is already there means a real IIS, which the test leaves untouched. Open, create
    // and delete all use the same view flag, so they address one key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | view, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      GTEST_SKIP() << "this machine has IIS";
    }
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Closes the new key when SetUp ends; the values are written before that.
    win::UniqueRegKey owned(key);
    // Set only after creation succeeds, so TearDown deletes only a key this fixture made.
    created = true;
    // MajorVersion 7 and MinorVersion 5 as DWORD values are what the commands read to decide on
    // IIS 7.
    for (auto [name, value] : {std::pair<const char*, DWORD>{"MajorVersion", 7}, {"MinorVersion", 5}})
      RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  void TearDown() override {
    if (created) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKey, view, 0);
    AdminCommands::TearDown();
  }
  static constexpr const char* kKey = "SOFTWARE\\Microsoft\\INetStp";
  const REGSAM view = win::RegistryViewForCommand();
  bool created = false;
};

TEST_F(Iis7Announced, CommandsWriteTheLibraryAndFailThroughIt) {
  const fs::path library = root / "support" / "ahadmin_wrapper.dll";
  for (const WebCase& c : webCommandsWithoutIis()) {
    auto context = run(c.command, c.parameters);
    EXPECT_EQ(context->failures(), 0) << c.command;
    if (c.result) {
      // With IIS 7 announced, each answer still falls back to the same default as without IIS.
      EXPECT_EQ(context->get(c.result), c.value) << c.command;
    }
    EXPECT_NE(context->get("LASTERROR").find("The IIS 7 administration call"), std::string::npos)
        << c.command << ": " << context->get("LASTERROR");
  }
  // The engine's resource, written out once and byte for byte.
  ASSERT_TRUE(fs::exists(library));
  // The written library must equal the built one exactly, which readText's binary read makes
  // comparable.
  EXPECT_EQ(readText(library), readText(kBinaryDir + "\\ahadmin_wrapper.dll"));
}

TEST_F(Iis7Announced, SystemSettingsCode59AsksTheSameWebServer) {
  // "Get System Settings" 59 goes the IIS Anonymous User way: with IIS 7
  // announced it writes and calls the library, and answers what the command
  // answers.
  auto settings = run("Get System Settings", {"Anon59", "59"});
  EXPECT_TRUE(fs::exists(root / "support" / "ahadmin_wrapper.dll"));
  auto command = run("IIS Anonymous User", {"Anon"});
  EXPECT_EQ(settings->get("ANON59"), command->get("ANON"));
  // ANON59 must exist as a variable, even when its value is empty.
  EXPECT_TRUE(settings->has("ANON59"));
}

TEST_F(AdminCommands, SystemSettingsCode59WithoutIis) {
  auto settings = run("Get System Settings", {"Anon59", "59"});
  EXPECT_TRUE(settings->has("ANON59"));
  // Without IIS the settings code gives an empty value but still defines the variable, and writes
  // no library.
  EXPECT_EQ(settings->get("ANON59"), "");
  EXPECT_FALSE(fs::exists(root / "support" / "ahadmin_wrapper.dll"));
}

// ---- .NET tools ------------------------------------------------------------------

TEST_F(AdminCommands, DotNetCommandsWithoutTheFrameworkSayItIsMissing) {
  // The trailing backslash lets the version folders be appended directly in the expected message.
  const std::string framework = windowsFolder() + "\\Microsoft.NET\\Framework\\";
  ASSERT_FALSE(fs::exists(framework)) << "this machine has the .NET Framework";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"Register Assembly", {(root / "Kox.dll").string() + "|TRUE|FALSE"}},
      {"Generate Native Images", {(root / "Kox.dll").string()}},
      {"Run .NET Installer Class", {(root / "Kox.dll").string(), "TRUE"}},
  };
  // Each tool name matches the case with the same index in cases.
  const char* tools[] = {"regasm.exe", "ngen.exe", "installutil.exe"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto context = run(cases[i].first, cases[i].second);
    EXPECT_EQ(context->failures(), 0);
    // The exact text shows the order of the tries: v2.0.50727 first, then v1.1.4322, and both
    // paths in full.
    EXPECT_EQ(context->get("LASTERROR"), "The .NET Framework is not installed: neither " + framework +
                                             "v2.0.50727\\" + tools[i] + " nor " + framework + "v1.1.4322\\" +
                                             tools[i] + " exists");
  }
  // Without MSIFILE the command reads no database and names the empty variable.
  auto context = run("Remove Assemblies", {});
  EXPECT_EQ(context->failures(), 0);
  EXPECT_EQ(context->get("LASTERROR"), "No installer database is known to read the assemblies from (MSIFILE is empty)");
  // A database that is not there.
  context = std::make_unique<TestCommandContext>("Remove Assemblies");
  context->variables().Put("MSIFILE", (root / "missing.msi").string());
  handler("Remove Assemblies")(*context);
  EXPECT_EQ(context->failures(), 0);
  EXPECT_NE(context->get("LASTERROR").find("missing.msi cannot be opened"), std::string::npos) << context->get("LASTERROR");
}

// The framework's folders with our stand-in as each tool.
class StandInFramework : public AdminCommands {
 protected:
  void SetUp() override {
    AdminCommands::SetUp();
    base = fs::path(windowsFolder()) / "Microsoft.NET";
    // A real framework folder means the copied tools would mix with real ones, so the test is
    // skipped.
    if (fs::exists(base)) GTEST_SKIP() << "this machine has the .NET Framework";
    for (const char* version : {"v2.0.50727", "v1.1.4322"})
      for (const char* tool : {"regasm.exe", "ngen.exe", "installutil.exe", "aspnet_regiis.exe", "gacutil.exe"}) {
        fs::create_directories(base / "Framework" / version);
        // The same program becomes all five tools in both version folders. copy_file throws if a
        // target already exists.
        fs::copy_file(kBinaryDir + "\\kox_stand_in_tool.exe", base / "Framework" / version / tool);
      }
    fs::create_directories(root / "App Folder");
  }
  void TearDown() override {
    // Wine lets go of a program's file a moment after the program has ended:
    // the stand-ins are deleted with a few tries.
    for (int attempt = 0; attempt < 50 && !base.empty(); ++attempt) {
      std::error_code error;
      fs::remove_all(base, error);
      if (!fs::exists(base)) break;
      Sleep(100);
    }
    EXPECT_FALSE(!base.empty() && fs::exists(base)) << "the stand-in framework stays behind";
    std::error_code ignored;
    // Removes the assembly-cache folder a test may have made, whether it exists or not.
    fs::remove_all(fs::path(windowsFolder()) / "assembly" / "GAC_32" / "Kox.Core", ignored);
    AdminCommands::TearDown();
  }
  fs::path tool(const char* version, const char* name) { return base / "Framework" / version / name; }
  // What the tool logged: command line then folder, per run.
  std::string log(const char* version, const char* name) {
    // The tool's log file sits next to it with ".log" added. A tool that never ran has no log.
    return readText(tool(version, name).string() + ".log");
  }
  void failWith(const char* version, const char* name, int code) {
    // Writes the exit code into "<tool>.exit" next to the tool. The tests rely on the tool ending
    // with that code, as "gave 3" in LASTERROR shows.
    std::ofstream(tool(version, name).string() + ".exit") << code;
  }
  fs::path base;
};

TEST_F(StandInFramework, ToolsGetTheirCommandLinesFromTheAssemblysFolder) {
  const std::string assembly = (root / "App Folder" / "Kox Lib.dll").string();
  run("Register Assembly", {assembly + "|TRUE|TRUE"});
  const std::string logged = log("v2.0.50727", "regasm.exe");
  // With "|TRUE|TRUE" regasm gets /tlb /codebase. The path is quoted because of the spaces in it,
  // and /silent comes last.
  EXPECT_NE(logged.find("/tlb /codebase \"" + assembly + "\" /silent"), std::string::npos) << logged;
  // Run from the assembly's folder.
  EXPECT_NE(logged.find("\n" + (root / "App Folder").string()), std::string::npos) << logged;
  // The 2.0 tool succeeded: the 1.1 tool is not run.
  EXPECT_FALSE(fs::exists(tool("v1.1.4322", "regasm.exe").string() + ".log"));

  // With FALSE the installer class tool gets /u before the quoted path.
  run("Run .NET Installer Class", {assembly, "FALSE"});
  EXPECT_NE(log("v2.0.50727", "installutil.exe").find("/u \"" + assembly + "\""), std::string::npos);
}

TEST_F(StandInFramework, A20ToolThatFailsFallsBackTo11) {
  const std::string assembly = (root / "App Folder" / "Kox.dll").string();
  // Only the 2.0 ngen fails, with 3, so the command must go on to the 1.1 one.
  failWith("v2.0.50727", "ngen.exe", 3);
  auto context = run("Generate Native Images", {assembly + "|FALSE"});
  // With "|FALSE" the two versions get different words: uninstall for 2.0 and /delete for 1.1.
  EXPECT_NE(log("v2.0.50727", "ngen.exe").find("uninstall \"" + assembly + "\""), std::string::npos);
  EXPECT_NE(log("v1.1.4322", "ngen.exe").find("/delete \"" + assembly + "\""), std::string::npos);
  // The 1.1 tool succeeded, so the earlier failure leaves no LASTERROR.
  EXPECT_FALSE(context->has("LASTERROR"));
  // Both fail: LASTERROR gives both codes.
  failWith("v1.1.4322", "ngen.exe", 4);
  context = run("Generate Native Images", {assembly});
  // Both codes appear in one message, the 2.0 one and the 1.1 one.
  EXPECT_NE(context->get("LASTERROR").find("gave 3"), std::string::npos) << context->get("LASTERROR");
  EXPECT_NE(context->get("LASTERROR").find("gave 4"), std::string::npos) << context->get("LASTERROR");
}

TEST_F(StandInFramework, DisplayNameOnlyInGac32RegistersThatFile) {
  // The cache folder is named by the assembly name, then version and token joined by two
  // underscores. This copy is the only one the display name can reach.
  const fs::path cached = fs::path(windowsFolder()) / "assembly" / "GAC_32" / "Kox.Core" / "1.0.0.0__0123abcd";
  fs::create_directories(cached);
  // Two bytes are enough for a file the command only has to find; the copied regasm never reads
  // it.
  std::ofstream(cached / "Kox.Core.dll") << "MZ";
  run("Register Assembly", {"Kox.Core, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123abcd|FALSE"});
  const std::string logged = log("v2.0.50727", "regasm.exe");
  // FALSE gives /unregister, and the cached file's full path takes the place of the display name.
  EXPECT_NE(logged.find("/tlb /unregister \"" + (cached / "Kox.Core.dll").string() + "\" /silent"), std::string::npos)
      << logged;
}

TEST_F(StandInFramework, NewFolderWithAspNetVersionRunsAspNetRegiisOnlyWhenCreated) {
  // Without IIS the folder is never created: no registration, whatever the
  // version code.
  run("Create Virtual Folder", {"shop", "C:\\web", "FALSE", "TRUE", "FALSE", "FALSE", "TRUE", "FALSE", "0", "2|2",
                                "TRUE", "", "", "TRUE", "FALSE", "FALSE", "", "1"});
  // With no IIS the folder is never created, so aspnet_regiis leaves no log.
  EXPECT_FALSE(fs::exists(tool("v2.0.50727", "aspnet_regiis.exe").string() + ".log"));
}

// An installer database with two assemblies and the name rows of a
// component that is no assembly.
void writeAssemblyDatabase(const std::string& path) {
  // MSIDBOPEN_CREATE makes a new database at the path. Core and Extra each have an MsiAssembly
  // row; Plain has only name rows.
  msi::MsiLibrary& library = msi::msiLibrary();
  msi::MsiHandle database(library);
  ASSERT_EQ(MSI_CALL(library, MsiOpenDatabaseA)(path.c_str(), MSIDBOPEN_CREATE, database.out()), ERROR_SUCCESS);
  const char* statements[] = {
      "CREATE TABLE `MsiAssembly` (`Component_` CHAR(72) NOT NULL, `Feature_` CHAR(38) NOT NULL, "
      "`File_Manifest` CHAR(72), `File_Application` CHAR(72), `Attributes` SHORT PRIMARY KEY `Component_`)",
      "CREATE TABLE `MsiAssemblyName` (`Component_` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL, "
      "`Value` CHAR(255) NOT NULL PRIMARY KEY `Component_`, `Name`)",
      "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('Core', 'Main')",
      "INSERT INTO `MsiAssembly` (`Component_`, `Feature_`) VALUES ('Extra', 'Main')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Core', 'Name', 'Kox.Core')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Core', 'Version', '1.2.3.4')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Core', 'Culture', 'neutral')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Extra', 'Version', '2.0.0.0')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Extra', 'Name', 'Kox.Extra')",
      "INSERT INTO `MsiAssemblyName` (`Component_`, `Name`, `Value`) VALUES ('Plain', 'Name', 'Kox.Plain')",
  };
  // Each statement gets its own view, closed by MsiHandle at the end of its iteration.
  for (const char* statement : statements) {
    msi::MsiHandle view(library);
    ASSERT_EQ(MSI_CALL(library, MsiDatabaseOpenViewA)(database.get(), statement, view.out()), ERROR_SUCCESS)
        << statement;
    ASSERT_EQ(MSI_CALL(library, MsiViewExecute)(view.get(), 0), ERROR_SUCCESS) << statement;
  }
  // Without the commit the created database and its rows are not written to the file.
  ASSERT_EQ(MSI_CALL(library, MsiDatabaseCommit)(database.get()), ERROR_SUCCESS);
}

TEST_F(StandInFramework, RemoveAssembliesRemovesEachAssemblyOfTheDatabase) {
  const std::string database = (root / "product.msi").string();
  writeAssemblyDatabase(database);
  // Built without run(), so ABORTONERROR is not set. The support folder is given by hand, since
  // the command may write there.
  auto context = std::make_unique<TestCommandContext>("Remove Assemblies");
  context->supportFolderPath = (root / "support").string() + "\\";
  context->variables().Put("MSIFILE", database);
  handler("Remove Assemblies")(*context);
  // The engine carries no cache utility of its own here: the framework's
  // gacutil removes each assembly (a component without MsiAssembly row is
  // none).
  EXPECT_EQ(context->failures(), 0);
  EXPECT_FALSE(context->has("LASTERROR")) << context->get("LASTERROR");
  const std::string logged = log("v1.1.4322", "gacutil.exe");
  // Only Name and Version are checked, joined without a space. Extra's Version row was inserted
  // before its Name row, yet Name still comes first.
  EXPECT_NE(logged.find("/u Kox.Core,Version=1.2.3.4"), std::string::npos) << logged;
  EXPECT_NE(logged.find("/u Kox.Extra,Version=2.0.0.0"), std::string::npos) << logged;
  // A component with name rows but no MsiAssembly row is never passed to gacutil.
  EXPECT_EQ(logged.find("Kox.Plain"), std::string::npos) << logged;
  // A failing gacutil: LASTERROR names both ways tried.
  failWith("v1.1.4322", "gacutil.exe", 1);
  // Runs again on the same context, so the earlier empty LASTERROR cannot hide the new message.
  handler("Remove Assemblies")(*context);
  // When gacutil fails, the message names both the engine's resources MGAC and MGACEX and the
  // framework's gacutil.
  EXPECT_NE(context->get("LASTERROR").find("resources MGAC and MGACEX"), std::string::npos) << context->get("LASTERROR");
  EXPECT_NE(context->get("LASTERROR").find("gacutil.exe failed"), std::string::npos) << context->get("LASTERROR");
}

}  // namespace
}  // namespace kox
