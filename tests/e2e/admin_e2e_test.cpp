// The share, access-control and web-server commands in real setups under
// Wine: the engine dispatches them, sets a registry key's access list that
// reads back, gives the documented defaults without IIS, and with IIS 7
// announced writes its own IIS 7 library out of its resources and calls it.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include "tests/e2e/script_package.h"
#include "tests/e2e/script_setup.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kArchive = KOX_FIXTURE_ARCHIVE;
const std::string kWork = KOX_WORK_FOLDER;

class ScriptSetup : public ScriptSetupFolder {
 public:
  explicit ScriptSetup(const std::string& name)
      : ScriptSetupFolder(kWork + "admin-" + name, kStub, kLibrary, kArchive) {}
};

constexpr const char* kKey = "Software\\KoxAdminE2e";

// The explicit allow entry for Everyone on the key, 0 when none.
ACCESS_MASK everyoneOnKey() {
  BYTE everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(everyone);
  CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::string name = std::string("CURRENT_USER\\") + kKey;
  if (GetNamedSecurityInfoA(name.c_str(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return 0;
  ACCESS_MASK mask = 0;
  for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(list, i, &raw)) continue;
    auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && !(ace->Header.AceFlags & INHERITED_ACE) &&
        EqualSid(&ace->SidStart, everyone))
      mask |= ace->Mask;
  }
  LocalFree(descriptor);
  return mask;
}

TEST(AdminCommands, AccessListAndWebDefaultsInARun) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  ScriptSetup setup("defaults");
  setup.write({{setVariable("PROP", ""), setVariable("IDX", ""), setVariable("ANON", "x"),
                command("Get IIS Property", {"TRUE", "", "1", "", "ServerComment", "PROP"}),
                command("Get IIS Site Index", {"Default Web Site", "IDX"}),
                command("Get System Settings", {"ANON", "59"}),
                command("Set Access Control", {std::string("HKEY_CURRENT_USER\\") + kKey, "TRUE", "FALSE", "FALSE",
                                               "FALSE", "", "TRUE", "FALSE", "TRUE", "FALSE", "FALSE", "FALSE",
                                               "FALSE", "TRUE", "FALSE", "FALSE"}),
                ifCommand("PROP", "0", "!ERROR!"), ifCommand("IDX", "0", "0"), ifCommand("ANON", "0", ""),
                exitWith("9"), command("End"), exitWith("3"), command("End"), exitWith("2"), command("End"),
                exitWith("1")}});
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 9u);  // 1: PROP, 2: IDX, 3: ANON not as documented
  EXPECT_EQ(everyoneOnKey(), static_cast<ACCESS_MASK>(KEY_READ));
  RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

TEST(AdminCommands, Iis7LibraryComesOutOfTheEngine) {
  // A 32-bit engine reads the 32-bit view under WOW64 ("Win32" mode); write
  // the version there and in the native view.
  const char* inetStp = "SOFTWARE\\Microsoft\\INetStp";
  HKEY probe = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, inetStp, 0, KEY_READ, &probe) == ERROR_SUCCESS) {
    RegCloseKey(probe);
    GTEST_SKIP() << "this machine has IIS";
  }
  const REGSAM views[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  for (REGSAM view : views) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, inetStp, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD major = 7, minor = 5;
    RegSetValueExA(key, "MajorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&major), sizeof(major));
    RegSetValueExA(key, "MinorVersion", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&minor), sizeof(minor));
    RegCloseKey(key);
  }
  ScriptSetup setup("iis7");
  setup.write({{setVariable("SITES", "x"), setVariable("LASTERROR", ""), command("Get IIS Site List", {"SITES"}),
                ifCommand("LASTERROR", "0", "The IIS 7 administration call GetIISSiteList failed"),
                ifCommand("SITES", "0", ""), exitWith("9"), command("End"), exitWith("2"), command("End"),
                exitWith("1")}});
  RunResult result = setup.run("/s");
  for (REGSAM view : views) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, inetStp, view, 0);
  ASSERT_FALSE(result.timedOut);
  // 1: the library was not written out and called (LASTERROR says what else
  // happened), 2: the list is not empty.
  EXPECT_EQ(result.exitCode, 9u);
}

}  // namespace
}  // namespace kox::e2e
