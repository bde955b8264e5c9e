// The system queries against what the system (Wine, in the test runs) reports.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/values/platform_mode.h"
#include "engine/script/values/system_query_commands.h"
#include "engine/script/values/value_commands.h"
#include "engine/script/values/win/folder_location.h"
#include "engine/script/values/win/redirection.h"
#include "engine/script/values/win/registry_read.h"
#include "engine/script/values/win/system_probe_win.h"

namespace kox {
namespace {

using testing::TestCommandContext;

// Runs Get System Settings with result variable R and the given code, and returns what it stored
// in R.
std::string setting(int code) {
  TestCommandContext context("Get System Settings", {"R", std::to_string(code)});
  GetSystemSettingsCommand(context);
  return context.get("R");
}

std::string folder(int code, bool allUsers) {
  // The third parameter asks for the all-users folder; every call also checks that the lower-case
  // "f" is stored as "F".
  TestCommandContext context("Get Folder Location", {"f", std::to_string(code), allUsers ? "TRUE" : "FALSE"});
  GetFolderLocationCommand(context);
  EXPECT_EQ(context.storedName("F"), "F");
  return context.get("F");
}

// The command's folders end in a backslash, so system answers get one added unless empty or
// already ending in one.
std::string withSlash(const std::string& path) { return path.empty() || path.back() == '\\' ? path : path + "\\"; }

TEST(GetSystemSettings, ScreenAndDisplayAsTheSystemReports) {
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  const std::pair<int, int> sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}, {1920, 1440}};
  // Codes 8 to 12 ask for the five sizes in order, and either orientation counts: a 768x1024
  // screen passes the 1024x768 check because its height is at least 1024 and its width at least
  // 768.
  for (int i = 0; i < 5; ++i) {
    auto [w, h] = sizes[i];
    bool expected = (width >= w && height >= h) || (height >= w && width >= h);
    EXPECT_EQ(setting(8 + i), expected ? "TRUE" : "FALSE") << w << "x" << h << " on " << width << "x" << height;
  }
  // The expected depth and DPI come from a display DC opened directly, not through the probe.
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  int bits = GetDeviceCaps(dc, BITSPIXEL);
  int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  DeleteDC(dc);
  // Code 13 holds for 8 bits or more and 16 for 32 or more; 64 is the DPI as text; 66 and 67
  // follow SM_TABLETPC and SM_MEDIACENTER.
  EXPECT_EQ(setting(13), bits >= 8 ? "TRUE" : "FALSE");
  EXPECT_EQ(setting(16), bits >= 32 ? "TRUE" : "FALSE");
  EXPECT_EQ(setting(64), std::to_string(dpi));
  EXPECT_EQ(setting(66), GetSystemMetrics(SM_TABLETPC) ? "TRUE" : "FALSE");
  EXPECT_EQ(setting(67), GetSystemMetrics(SM_MEDIACENTER) ? "TRUE" : "FALSE");
}

TEST(GetSystemSettings, MemoryVersionAndIdentity) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
  // Codes 1 to 7 allow 2 MB of slack: code 3, for 128 MB, is TRUE from 126 × 1024 × 1024 =
  // 132,120,576 bytes of physical memory.
  const int megabytes[] = {32, 64, 128, 256, 512, 1024, 2048};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(setting(1 + i), memory.ullTotalPhys >= (megabytes[i] - 2ull) * 1024 * 1024 ? "TRUE" : "FALSE");

  // Codes 17 and 18 have fixed answers on the systems the tests run on.
  EXPECT_EQ(setting(17), "FALSE");
  EXPECT_EQ(setting(18), "TRUE");
  EXPECT_EQ(setting(24), "TRUE");  // every NT system Wine imitates is 5.0 or later

  char user[257] = {};
  DWORD size = sizeof(user);
  ASSERT_TRUE(GetUserNameA(user, &size));
  // Codes 60 and 61 give the user and computer names exactly as the system reports them.
  EXPECT_EQ(setting(60), user);
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  size = sizeof(computer);
  ASSERT_TRUE(GetComputerNameA(computer, &size));
  EXPECT_EQ(setting(61), computer);

  // Code 63 names the group with one of five texts, and code 0 is TRUE exactly when that text is
  // ADMIN.
  std::string group = setting(63);
  EXPECT_TRUE(group == "ADMIN" || group == "POWER" || group == "USER" || group == "GUEST" || group == "ERROR") << group;
  EXPECT_EQ(setting(0) == "TRUE", group == "ADMIN");
}

// Asked of the system directly: a 32-bit build runs under WOW64 on 64-bit
// Windows, a 64-bit build never does; the native processor is the same for both.
bool processUnderWow64() {
  BOOL wow64 = FALSE;
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::string nativeArchitecture() {
  // Unlike the probe, this copy calls GetNativeSystemInfo directly instead of looking it up.
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_INTEL: return "X86";
    case PROCESSOR_ARCHITECTURE_IA64: return "IA64";
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    default: return "UNKNOWN";
  }
}

TEST(GetSystemSettings, ProcessorAndVirtualMachine) {
  // Code 65 follows WOW64, and a 64-bit build must answer FALSE; code 75 is the native processor,
  // never X86 under WOW64.
  EXPECT_EQ(setting(65), processUnderWow64() ? "TRUE" : "FALSE");
#if defined(_WIN64)
  EXPECT_EQ(setting(65), "FALSE");
#endif
  EXPECT_EQ(setting(75), nativeArchitecture());
  if (processUnderWow64()) {
    EXPECT_NE(setting(75), "X86");
  }

  // VMware shows in the hypervisor leaf of CPUID or in the BIOS manufacturer.
  std::string manufacturer;
  // The expected VMware answer is rebuilt here with RegGetValueA; a missing value leaves the
  // manufacturer empty.
  char text[256] = {};
  DWORD size = sizeof(text);
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\BIOS", "SystemManufacturer", RRF_RT_REG_SZ,
                   nullptr, text, &size) == ERROR_SUCCESS)
    manufacturer = text;
  const bool vmwareExpected =
      win::HypervisorVendor() == "VMwareVMware" || manufacturer.find("VMware") != std::string::npos;
  std::string vmware = setting(70), virtualPc = setting(71), physical = setting(74);
  EXPECT_EQ(vmware, vmwareExpected ? "TRUE" : "FALSE");
  // Code 74 is TRUE only when both 70 and 71 are FALSE.
  EXPECT_EQ(physical, vmware == "FALSE" && virtualPc == "FALSE" ? "TRUE" : "FALSE");
  // These codes are only checked to be TRUE or FALSE, since their answers depend on the machine.
  for (int code : {68, 69, 71, 77, 79}) {
    std::string value = setting(code);
    EXPECT_TRUE(value == "TRUE" || value == "FALSE") << code << ": " << value;
  }
}

TEST(GetSystemSettings, LanguageOfTheSystem) {
  std::string id = setting(33);
  // Code 33 is empty when winver.exe gives no version resource, and the test is skipped then.
  if (id.empty()) GTEST_SKIP() << "winver.exe has no version resource here";
  char name[256] = {};
  VerLanguageNameA(static_cast<DWORD>(std::stoul(id)), name, sizeof(name));
  // Code 34 must match the name VerLanguageNameA gives for the id from code 33.
  EXPECT_EQ(setting(34), name);
}

TEST(GetSystemSettings, UnknownCodesAndBadNumbers) {
  // An unknown code stores empty text; a code that is not a number throws EngineError.
  EXPECT_EQ(setting(81), "");
  TestCommandContext context("Get System Settings", {"R", "eight"});
  EXPECT_THROW(GetSystemSettingsCommand(context), EngineError);
}

TEST(GetOsOrSpLevel, NameAndServicePackOfThisSystem) {
  WindowsVersion version = win::QueryWindowsVersion();
  EXPECT_TRUE(version.ntFamily);
  EXPECT_GE(version.major, 5u);

  // A second parameter of TRUE asks for the system's name, FALSE for the service-pack number.
  TestCommandContext named("Get OS or SP Level", {"os", "TRUE"});
  GetOsOrSpLevelCommand(named);
  static const std::set<std::string> kNames = {"NT4", "2000", "XP", "2003", "2008", "VISTA", "SEVEN", "UNKNOWN"};
  EXPECT_EQ(kNames.count(named.get("OS")), 1u) << named.get("OS");
  EXPECT_EQ(named.get("OS"), WindowsName(version));
  EXPECT_EQ(named.storedName("os"), "OS");

  TestCommandContext level("Get OS or SP Level", {"SP", "FALSE"});
  GetOsOrSpLevelCommand(level);
  // The expected number comes from ServicePackNumber applied to the same service-pack text.
  EXPECT_EQ(level.get("SP"), std::to_string(ServicePackNumber(version.servicePackText)));
}

TEST(GetFolderLocation, FoldersTheSystemReports) {
  char buffer[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(buffer, MAX_PATH), 0u);
  // Code 25 is the Windows folder.
  EXPECT_EQ(folder(25, false), withSlash(buffer));
  // The system folder: SysWOW64 for a 32-bit process on 64-bit Windows in
  // "Win32" mode, System32 otherwise (also in "x64" mode under WOW64).
  ASSERT_GT(GetSystemDirectoryA(buffer, MAX_PATH), 0u);
  const std::string system = withSlash(buffer);
  // Code 23 depends on WOW64 and the platform mode; each branch sets Win32 mode again at its end.
  if (processUnderWow64()) {
    ASSERT_GT(GetSystemWow64DirectoryA(buffer, MAX_PATH), 0u);
    EXPECT_EQ(folder(23, false), withSlash(buffer));
    EXPECT_NE(folder(23, false), system);
    SetPlatformMode(kPlatformX64);
    EXPECT_EQ(folder(23, false), system);
    SetPlatformMode(kPlatformWin32);
  } else {
    EXPECT_EQ(folder(23, false), system);
    SetPlatformMode(kPlatformX64);
    EXPECT_EQ(folder(23, false), system);
    SetPlatformMode(kPlatformWin32);
  }

  // Each code maps to the per-user CSIDL used when the all-users flag is FALSE and the all-users
  // one used when it is TRUE; the fonts folder is the same for both.
  const std::pair<int, std::pair<int, int>> special[] = {
      {15, {CSIDL_APPDATA, CSIDL_COMMON_APPDATA}},
      {2, {CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS}},
      {14, {CSIDL_PROGRAMS, CSIDL_COMMON_PROGRAMS}},
      {18, {CSIDL_FONTS, CSIDL_FONTS}},
  };
  for (const auto& [code, csidls] : special) {
    ASSERT_EQ(SHGetFolderPathA(nullptr, csidls.first, nullptr, 0, buffer), S_OK) << code;
    EXPECT_EQ(folder(code, false), withSlash(buffer)) << code;
    ASSERT_EQ(SHGetFolderPathA(nullptr, csidls.second, nullptr, 0, buffer), S_OK) << code;
    EXPECT_EQ(folder(code, true), withSlash(buffer)) << code;
  }

  // Code 20 gives ProgramFilesDir for FALSE and CommonFilesDir for TRUE; a missing CommonFilesDir
  // is expected as empty text.
  auto programFiles = win::ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                            "ProgramFilesDir", 0);
  ASSERT_TRUE(programFiles.has_value());
  EXPECT_EQ(folder(20, false), withSlash(*programFiles));
  auto commonFiles = win::ReadRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                           "CommonFilesDir", 0);
  EXPECT_EQ(folder(20, true), withSlash(commonFiles.value_or("")));
}

TEST(GetFolderLocation, CdRomQuickLaunchAndUnknownCodes) {
  // Code 10 is the first CD-ROM root, three characters such as "D:\", or empty text when there is
  // none.
  std::string cd = folder(10, false);
  if (!cd.empty()) {
    EXPECT_EQ(cd.size(), 3u);
    EXPECT_EQ(GetDriveTypeA(cd.c_str()), static_cast<UINT>(DRIVE_CDROM));
  }
  EXPECT_EQ(cd, win::FirstCdRomDrive());

  std::string quickLaunch = folder(26, false);
  if (!quickLaunch.empty()) {
    EXPECT_TRUE(quickLaunch.ends_with("\\Microsoft\\Internet Explorer\\Quick Launch\\")) << quickLaunch;
  }

  // Code 28 and the negative code -1 give empty text.
  EXPECT_EQ(folder(28, false), "");
  EXPECT_EQ(folder(-1, true), "");
  // Every non-empty folder up to kLastFolderCode ends in a backslash.
  for (int code = 0; code <= win::kLastFolderCode; ++code) {
    std::string path = folder(code, false);
    if (!path.empty()) {
      EXPECT_EQ(path.back(), '\\') << code;
    }
  }
}

TEST(CheckDiskSpace, FreeAndTotalBytes) {
  ULARGE_INTEGER available{}, total{};
  ASSERT_TRUE(GetDiskFreeSpaceExA("C:\\", &available, &total, nullptr));

  // The first parameter is a variable reference stored as SPACE; the path carries a doubled
  // backslash; FALSE asks for the total size.
  TestCommandContext totalContext("Check Disk Space", {"$Space$", "C:\\\\", "FALSE"});
  CheckDiskSpaceCommand(totalContext);
  EXPECT_EQ(totalContext.get("SPACE"), std::to_string(total.QuadPart));
  EXPECT_EQ(totalContext.storedName("space"), "SPACE");

  // TRUE asks for free space, here of a folder rather than a drive root.
  TestCommandContext freeContext("Check Disk Space", {"FREE", "C:\\windows", "TRUE"});
  CheckDiskSpaceCommand(freeContext);
  uint64_t reported = std::stoull(freeContext.get("FREE"));
  // Free space moves while other tests write; it stays near the system's figure.
  EXPECT_GT(reported, 0u);
  EXPECT_LE(reported, total.QuadPart);

  // A path that cannot be asked gives "0" rather than an error.
  TestCommandContext missing("Check Disk Space", {"NONE", "Q:\\no\\such\\folder", "TRUE"});
  CheckDiskSpaceCommand(missing);
  EXPECT_EQ(missing.get("NONE"), "0");
}

TEST(IsMsiSetupInstalled, UnknownProductIsNotInstalled) {
  // A well-formed product code that is not installed stores FALSE, and the last write is labelled
  // MsiQueryProductState.
  TestCommandContext context("Is MSI Setup Installed", {"{00000000-1111-2222-3333-444444444444}", "installed"});
  IsMsiSetupInstalledCommand(context);
  EXPECT_EQ(context.get("INSTALLED"), "FALSE");
  EXPECT_EQ(context.storedName("installed"), "INSTALLED");
  ASSERT_FALSE(context.writes().empty());
  EXPECT_EQ(context.writes().back().context, "MsiQueryProductState");

  // A malformed product code also stores FALSE instead of throwing.
  TestCommandContext garbage("Is MSI Setup Installed", {"not a product code", "R"});
  IsMsiSetupInstalledCommand(garbage);
  EXPECT_EQ(garbage.get("R"), "FALSE");
}

TEST(GetTemporaryFile, CreatesAnEmptyFileInTheTemporaryFolder) {
  TestCommandContext context("Get Temporary File", {"$tmp$"});
  GetTemporaryFileCommand(context);
  std::string path = context.get("TMP");
  ASSERT_FALSE(path.empty());
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The file lies directly in the temporary folder, its name starts with "kox", and it exists with
  // size 0.
  std::string name = path.substr(path.find_last_of('\\') + 1);
  EXPECT_EQ(path.substr(0, path.size() - name.size()), temp);
  EXPECT_EQ(name.substr(0, 3), "kox");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 0u);

  // The second call replaces TMP with a new file; both files are deleted at the end.
  GetTemporaryFileCommand(context);
  EXPECT_NE(context.get("TMP"), path);  // a new name each time
  DeleteFileA(context.get("TMP").c_str());
  DeleteFileA(path.c_str());
}

class ConvertPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps the root apart between concurrent runs; names with spaces and long
    // parts give short forms that differ from the long ones where short names exist.
    root_ = std::string(temp) + "kox values " + std::to_string(GetCurrentProcessId());
    folder_ = root_ + "\\Long Folder Name";
    file_ = folder_ + "\\Read Me Please.txt";
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    HANDLE created = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    CloseHandle(created);
  }
  void TearDown() override {
    // Removal goes file first, then the inner and outer folders, because a folder must be empty to
    // be removed.
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(folder_.c_str());
    RemoveDirectoryA(root_.c_str());
  }
  std::string convert(const std::string& value, bool shortForm) {
    // Convert Path takes the name of the variable P and rewrites its value; TRUE asks for the
    // short form.
    TestCommandContext context("Convert Path", {"P", shortForm ? "TRUE" : "FALSE"});
    context.variables().Put("P", value);
    ConvertPathCommand(context);
    return context.get("P");
  }
  std::string root_, folder_, file_;
};

TEST_F(ConvertPathTest, ShortAndBackToLong) {
  char expected[MAX_PATH] = {};
  // The expected short form comes from GetShortPathNameA, the long one from GetLongPathNameA
  // applied to that short form.
  ASSERT_GT(GetShortPathNameA(file_.c_str(), expected, MAX_PATH), 0u);
  std::string shortForm = convert(file_, true);
  EXPECT_EQ(shortForm, expected);

  // The long form restores every component's name as stored on disk.
  char longExpected[MAX_PATH] = {};
  ASSERT_GT(GetLongPathNameA(shortForm.c_str(), longExpected, MAX_PATH), 0u);
  EXPECT_EQ(convert(shortForm, false), longExpected);
}

TEST_F(ConvertPathTest, LongFormTakesTheLetterCaseFromTheDisk) {
  std::string lower = root_ + "\\long folder name\\read me please.txt";
  // The letter case of each existing component is taken from the disk, not from the input.
  std::string converted = convert(lower, false);
  EXPECT_TRUE(converted.ends_with("\\Long Folder Name\\Read Me Please.txt")) << converted;
  // Doubled backslashes collapse first.
  std::string doubled = root_ + "\\\\Long Folder Name\\\\Read Me Please.txt";
  EXPECT_TRUE(convert(doubled, false).ends_with("\\Long Folder Name\\Read Me Please.txt"));
  // A path that does not exist stays as given; its short form is empty.
  std::string missing = root_ + "\\long folder name\\missing.txt";
  EXPECT_EQ(convert(missing, false), missing);
  EXPECT_EQ(convert(missing, true), "");
}

TEST(Redirection, NothingToSwitchOutsideWow64) {
  // In the default mode the guard is never active, and the registry view is the 32-bit one under
  // WOW64, 0 otherwise.
  ResetPlatformMode();
  {
    win::FileSystemRedirectionOff guard;
    EXPECT_FALSE(guard.active());
  }
  EXPECT_EQ(win::RegistryViewForCommand(), win::RunningUnderWow64() ? static_cast<REGSAM>(KEY_WOW64_32KEY) : 0u);
  // In x64 mode the guard switches only under WOW64, where the view becomes the 64-bit one;
  // without WOW64 it stays 0.
  SetPlatformMode(kPlatformX64);
  {
    win::FileSystemRedirectionOff guard;
    EXPECT_EQ(guard.active(), win::RunningUnderWow64());
    EXPECT_EQ(win::RegistryViewForCommand(), win::RunningUnderWow64() ? static_cast<REGSAM>(KEY_WOW64_64KEY) : 0u);
  }
  // Reset at the end so later tests see the default mode.
  ResetPlatformMode();
}

TEST(ValueCommands, WindowsBuildListsTheQueries) {
  std::set<std::string> names;
  for (const CommandEntry& entry : valueCommands()) names.insert(entry.name);
  // The Windows build lists 15 value commands, with each of the seven system queries exactly once.
  EXPECT_EQ(names.size(), 15u);
  for (const char* name : {"Convert Path", "Get Temporary File", "Get System Settings", "Get OS or SP Level",
                           "Get Folder Location", "Check Disk Space", "Is MSI Setup Installed"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

}  // namespace
}  // namespace kox
