// Install.exe end to end under Wine: each test copies the program and the
// stand-in driver files into a fresh folder of its own, runs it as a setup
// would, and checks "install.log", the step window and what the spooler,
// the registry and the folders hold afterwards.
//
// Both builds run these: the x86_64 one natively and the i686 one under
// WOW64. The installer takes the 64-bit decisions (x64 driver files, the
// "NUL:" port) from the machine's native processor, so the expectations
// come from GetNativeSystemInfo too. Driver and system folders are asked for
// through the same calls the installer makes, so WOW64 redirection gives
// both the same view.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "printer/core/setup_rules.h"
#include "printer/win/printer_setup.h"

namespace {

const std::string kDriver = "Norvale Document Converter 400";
const std::string kDefaultPrinter = "Norvale Document Converter";
const std::string kDashes(84, '-');

std::string windowsPath(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}

bool nativeX64() {
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// The source files, messages and platform line the installer must use here.
struct Platform {
  std::string mainSource, uiSource, mainMessage, uiMessage, platformLine;
};
Platform expectedPlatform() {
  if (nativeX64())
    return {"drevkouamd64.dll", "drevkouiamd64.dll", "Copying drevkoamd64.dll file", "Copying drevkouiamd64.dll file",
            "Windows 64-bit x86 Install"};
  return {"drevkou.dll", "drevkoui.dll", "Copying drevkou.dll file", "Copying drevkoui.dll file",
          "Windows 32-bit Install"};
}

bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void copyOrFail(const std::string& from, const std::string& to) {
  ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << " -> " << to << " error " << GetLastError();
}

void removeTree(const std::string& folder) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(path);
      else
        DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

// A fresh folder (with "\") for the running test.
std::string freshFolder(const std::string& suffix = "") {
  const std::string base = windowsPath(KOX_WORK_FOLDER);
  CreateDirectoryA(base.c_str(), nullptr);
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string folder = base + "\\" + test->name() + suffix;
  removeTree(folder);
  EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
  return folder + "\\";
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back("<no CR LF> " + text.substr(start));
  return lines;
}

// The messages of a log, without the dash lines that close each one.
std::vector<std::string> messages(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const auto& line : lines)
    if (line != kDashes) result.push_back(line);
  return result;
}

std::string systemText(DWORD code) {
  char buffer[1024] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof(buffer), nullptr);
  std::string text = buffer;
  return text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
}

struct PrinterSeen {
  std::string name, port, driver;
  DWORD attributes;
};

std::vector<PrinterSeen> printers() {
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  std::vector<PrinterSeen> result;
  if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return result;
  for (DWORD i = 0; i < count; ++i) {
    const auto& p = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data())[i];
    result.push_back({p.pPrinterName ? p.pPrinterName : "", p.pPortName ? p.pPortName : "",
                      p.pDriverName ? p.pDriverName : "", p.Attributes});
  }
  return result;
}

std::optional<PrinterSeen> findPrinter(const std::string& name) {
  for (const auto& p : printers())
    if (p.name == name) return p;
  return std::nullopt;
}

bool driverListed(const std::string& name) {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  if (!EnumPrinterDriversA(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  for (DWORD i = 0; i < count; ++i)
    if (name == reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data())[i].pName) return true;
  return false;
}

bool portListed(const std::string& name) {
  DWORD needed = 0, count = 0;
  EnumPortsA(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed + 1);
  if (!EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  for (DWORD i = 0; i < count; ++i)
    if (name == reinterpret_cast<const PORT_INFO_1A*>(buffer.data())[i].pName) return true;
  return false;
}

bool printerKeyExists(const std::string& name) {
  HKEY key = nullptr;
  const std::string path = "System\\CurrentControlSet\\Control\\Print\\Printers\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

bool nulPortValueExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kox::printer::kPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool found = RegQueryValueExA(key, "NUL:", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

void removeNulPortValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kox::printer::kPortsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, "NUL:");
  RegCloseKey(key);
}

std::string driverFolder() {
  char buffer[MAX_PATH * 2] = {};
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer), sizeof(buffer), &needed);
  return std::string(buffer) + "\\";
}

std::string systemFolder() {
  char buffer[MAX_PATH] = {};
  GetSystemDirectoryA(buffer, sizeof(buffer));
  return std::string(buffer) + "\\";
}

std::vector<std::string> driverTargets() {
  const std::string folder = driverFolder();
  return {folder + "mirel400.dll", folder + "mirelui400.dll", folder + "drevko.txt", folder + "vornix400.dll"};
}

// Takes away whatever an installer run may have left in the spooler and the
// system folder, so every test starts from nothing and the tests can run again.
void cleanSpooler() {
  for (const auto& p : printers()) {
    if (p.driver != kDriver) continue;
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::string name = p.name;
    if (OpenPrinterA(name.data(), &handle, &defaults)) {
      DeletePrinter(handle);
      ClosePrinter(handle);
    }
  }
  std::string driver = kDriver;
  DeletePrinterDriverA(nullptr, nullptr, driver.data());
  for (const auto& target : driverTargets()) DeleteFileA(target.c_str());
  // The spooler's own copies in the version folder (Wine leaves them behind
  // when it deletes the driver).
  for (const char* name : {"drevko.txt", "mirel400.dll", "mirelui400.dll"})
    DeleteFileA((driverFolder() + "3\\" + name).c_str());
  DeleteFileA((systemFolder() + "vornix400.dll").c_str());
}

// A folder as the setup ships it: Install.exe with the driver files beside it.
struct InstallFolder {
  std::string folder;
  explicit InstallFolder(const std::string& path) : folder(path) {
    const Platform platform = expectedPlatform();
    copyOrFail(windowsPath(KOX_INSTALL_EXE), folder + "Install.exe");
    copyOrFail(windowsPath(KOX_STANDIN_DRIVER), folder + platform.mainSource);
    copyOrFail(windowsPath(KOX_STANDIN_UI), folder + platform.uiSource);
    copyOrFail(windowsPath(KOX_STANDIN_VORNIX), folder + "vornix.dll");
    writeFile(folder + "drevko.txt", "Norvale driver data\r\n");
  }
  std::string log() const { return folder + "install.log"; }
  std::vector<std::string> logLines() const { return splitLines(readFile(log())); }
  std::string registration() const { return readFile(folder + "vornix-registration.txt"); }
};

struct WindowSeen {
  std::string className, title;
};

struct RunResult {
  DWORD exitCode = 0;
  bool timedOut = false;
  std::vector<WindowSeen> windows;  // visible top-level windows of the process
};

struct WindowSearch {
  DWORD processId;
  std::vector<HWND> found;
};

BOOL CALLBACK noteVisibleWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> visibleWindows(DWORD processId) {
  WindowSearch search{processId, {}};
  EnumWindows(noteVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string windowText(HWND window) {
  char text[512] = {};
  GetWindowTextA(window, text, sizeof(text));
  return text;
}

std::string className(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// Sets TMP and TEMP for a child and puts them back afterwards.
class TempFolderFor {
 public:
  explicit TempFolderFor(const std::string& folder) {
    GetEnvironmentVariableA("TMP", tmp_, sizeof(tmp_));
    GetEnvironmentVariableA("TEMP", temp_, sizeof(temp_));
    if (folder.empty()) return;
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
  }
  ~TempFolderFor() {
    SetEnvironmentVariableA("TMP", tmp_);
    SetEnvironmentVariableA("TEMP", temp_);
  }

 private:
  char tmp_[MAX_PATH * 2] = {}, temp_[MAX_PATH * 2] = {};
};

class Process {
 public:
  Process(const std::string& program, const std::string& arguments, const std::string& tempFolder = "") {
    std::string commandLine = "\"" + program + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    // Started from a neutral folder: the installer must find its files by its own path.
    TempFolderFor temp(tempFolder);
    started_ = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              systemFolder().c_str(), &startup, &info_);
  }
  ~Process() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(info_.hProcess, 9999);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  HANDLE handle() const { return info_.hProcess; }

  // Waits for the end, noting every visible window on the way.
  RunResult wait(DWORD timeoutMs = 120000) {
    RunResult result;
    std::set<HWND> noted;
    const DWORD began = GetTickCount();
    for (;;) {
      const bool ended = WaitForSingleObject(info_.hProcess, 20) == WAIT_OBJECT_0;
      for (HWND window : visibleWindows(info_.dwProcessId))
        if (noted.insert(window).second) result.windows.push_back({className(window), windowText(window)});
      if (ended) break;
      if (GetTickCount() - began > timeoutMs) {
        result.timedOut = true;
        TerminateProcess(info_.hProcess, 9999);
        WaitForSingleObject(info_.hProcess, 5000);
        break;
      }
    }
    GetExitCodeProcess(info_.hProcess, &result.exitCode);
    return result;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

RunResult runInstall(const InstallFolder& folder, const std::string& arguments, const std::string& tempFolder = "") {
  Process process(folder.folder + "Install.exe", arguments, tempFolder);
  EXPECT_TRUE(process.started()) << GetLastError();
  if (!process.started()) return {};
  RunResult result = process.wait();
  EXPECT_FALSE(result.timedOut) << arguments;
  // The exit code carries no outcome.
  EXPECT_EQ(result.exitCode, 0u) << arguments;
  return result;
}

std::vector<std::string> installMessages(const std::string& dataLine = "Copying drevko.txt file") {
  const Platform platform = expectedPlatform();
  return {platform.platformLine, "Checking for existing PDF printer", platform.mainMessage, platform.uiMessage,
          dataLine, "Copying vornix.dll file", "Copying vornix.dll file"};
}

class PrinterInstall : public testing::Test {
 protected:
  void SetUp() override { cleanSpooler(); }
  void TearDown() override { cleanSpooler(); }
};

TEST_F(PrinterInstall, SilentInstallThenRemove) {
  InstallFolder install(freshFolder());
  const std::string printer = "Kox Test Silent";
  RunResult run = runInstall(install, "-d \"" + printer + "\" -s");
  EXPECT_TRUE(run.windows.empty()) << "a silent run showed " << run.windows.front().className << " \""
                                   << run.windows.front().title << "\"";

  // No xmllite.dll beside the program: its copy fails, the installation does not.
  std::vector<std::string> expected = installMessages();
  for (const char* line : {"Copying xmllite.dll file", "Error Code: 2"}) expected.push_back(line);
  expected.push_back(systemText(2));
  for (const char* line : {"Installing Norvale PDF printer driver", "Installing Norvale PDF printer",
                           "Printer setup succeeded", "Launch 'Install -u' to uninstall"})
    expected.push_back(line);
  const std::vector<std::string> lines = install.logLines();
  EXPECT_EQ(messages(lines), expected);
  // Every message is closed by exactly one dash line.
  EXPECT_EQ(lines.size() - messages(lines).size(), expected.size() - 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), kDashes);

  const auto seen = findPrinter(printer);
  ASSERT_TRUE(seen) << "printer not listed";
  EXPECT_EQ(seen->driver, kDriver);
  EXPECT_EQ(seen->port, nativeX64() ? "NUL:" : "LPT1:");
  EXPECT_TRUE(seen->attributes & PRINTER_ATTRIBUTE_DIRECT);
  EXPECT_TRUE(driverListed(kDriver));
  EXPECT_TRUE(printerKeyExists(printer));
  for (const auto& target : driverTargets()) EXPECT_TRUE(fileExists(target)) << target;
  EXPECT_EQ(readFile(driverTargets()[0]), readFile(install.folder + expectedPlatform().mainSource));
  EXPECT_EQ(readFile(driverTargets()[1]), readFile(install.folder + expectedPlatform().uiSource));
  EXPECT_TRUE(fileExists(systemFolder() + "vornix400.dll"));
  EXPECT_EQ(install.registration(), "registered");

  runInstall(install, "-u \"" + printer + "\" -s");
  EXPECT_EQ(messages(install.logLines()),
            (std::vector<std::string>{expectedPlatform().platformLine, "Checking for existing PDF printer",
                                      "Removing existing PDF printer", "Removing PDF printer driver",
                                      "Norvale Document Converter removed"}));
  EXPECT_FALSE(findPrinter(printer));
  EXPECT_FALSE(driverListed(kDriver));
  EXPECT_FALSE(printerKeyExists(printer));
  for (const auto& target : driverTargets()) EXPECT_FALSE(fileExists(target)) << target;
  EXPECT_FALSE(fileExists(systemFolder() + "vornix400.dll"));
  EXPECT_EQ(install.registration(), "unregistered");
}

TEST_F(PrinterInstall, RemovingAMissingPrinterStillReportsRemoved) {
  InstallFolder install(freshFolder());
  runInstall(install, "-u \"Kox Test Nobody\" -s");
  EXPECT_EQ(messages(install.logLines()),
            (std::vector<std::string>{expectedPlatform().platformLine, "Checking for existing PDF printer",
                                      "Norvale Document Converter removed"}));
  EXPECT_EQ(install.registration(), "");  // the driver was not deleted: the library stays registered
}

TEST_F(PrinterInstall, ReinstallFirstRemovesThePrinterAndItsDriver) {
  InstallFolder install(freshFolder());
  runInstall(install, "-s \"Kox Test Again\"");
  ASSERT_TRUE(findPrinter("Kox Test Again"));
  runInstall(install, "-s \"Kox Test Again\"");
  const std::vector<std::string> got = messages(install.logLines());
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[2], "Removing existing PDF printer");
  EXPECT_EQ(got[3], "Removing PDF printer driver");
  EXPECT_NE(std::find(got.begin(), got.end(), "Printer setup succeeded"), got.end());
  EXPECT_EQ(std::find(got.begin(), got.end(), std::string("Error Code: ") + "32"), got.end());
  EXPECT_TRUE(findPrinter("Kox Test Again"));
}

TEST_F(PrinterInstall, DriverInUseKeepsItsFilesAndLibrary) {
  InstallFolder install(freshFolder());
  runInstall(install, "-s \"Kox Test First\"");
  // A second printer of the same driver: Windows installs the driver anew
  // beside the first printer, which keeps using it.
  runInstall(install, "-s \"Kox Test Second\"");
  ASSERT_TRUE(findPrinter("Kox Test First"));
  ASSERT_TRUE(findPrinter("Kox Test Second"));
  runInstall(install, "-s -u \"Kox Test Second\"");
  EXPECT_FALSE(findPrinter("Kox Test Second"));
  if (driverListed(kDriver)) {
    // The driver could not go: neither do its files nor the interface library.
    for (const auto& target : driverTargets()) EXPECT_TRUE(fileExists(target)) << target;
    EXPECT_TRUE(fileExists(systemFolder() + "vornix400.dll"));
    EXPECT_EQ(install.registration(), "registered");
  } else {
    for (const auto& target : driverTargets()) EXPECT_FALSE(fileExists(target)) << target;
    EXPECT_EQ(install.registration(), "unregistered");
  }
}

TEST_F(PrinterInstall, NulPortIsCreatedOn64BitWindows) {
  removeNulPortValue();
  InstallFolder install(freshFolder());
  runInstall(install, "-s \"Kox Test Port\"");
  const auto seen = findPrinter("Kox Test Port");
  ASSERT_TRUE(seen);
  const std::vector<std::string> got = messages(install.logLines());
  // Created and found again: no "Installing NUL: port" message.
  EXPECT_EQ(std::find(got.begin(), got.end(), "Installing NUL: port"), got.end());
  if (nativeX64()) {
    EXPECT_EQ(seen->port, "NUL:");
    EXPECT_TRUE(nulPortValueExists());
    EXPECT_TRUE(portListed("NUL:"));
  } else {
    EXPECT_EQ(seen->port, "LPT1:");
    EXPECT_FALSE(nulPortValueExists());
  }
}

TEST_F(PrinterInstall, PortFromCommandLineSettingsFileAndPrinterName) {
  struct Case {
    const char* ini;  // Install.ini, "" for none
    const char* arguments;
    const char* printer;
    const char* port;
  };
  const Case cases[] = {
      {"[Default]\r\nPrinterName=Kox Test Ini\r\nPortName=LPT3:\r\n", "-s", "Kox Test Ini", "LPT3:"},
      {"[Default]\r\nPrinterName=Kox Test Ini\r\nPortName=LPT3:\r\n", "-s -o COM2: \"Kox Test Cmd\"", "Kox Test Cmd",
       "COM2:"},
      {"", "-s \"Kox Test Office;FILE:\"", "Kox Test Office", "FILE:"},
      {"", "-o LPT2: -s \"Kox Test Given\"", "Kox Test Given", "LPT2:"},
  };
  int index = 0;
  for (const Case& c : cases) {
    InstallFolder install(freshFolder("-" + std::to_string(index++)));
    if (*c.ini) writeFile(install.folder + "Install.ini", c.ini);
    runInstall(install, c.arguments);
    const auto seen = findPrinter(c.printer);
    ASSERT_TRUE(seen) << c.arguments;
    const std::vector<std::string> got = messages(install.logLines());
    const bool nulMessage = std::find(got.begin(), got.end(), "Installing NUL: port") != got.end();
    // A given port skips the port list: on 64-bit Windows that means trying
    // to create "NUL:", saying so, and using the given port.
    const bool portGiven = std::string(c.arguments).find("-o") != std::string::npos || *c.ini;
    EXPECT_EQ(nulMessage, nativeX64() && portGiven) << c.arguments;
    // The port carried by the name wins over the choice.
    EXPECT_EQ(seen->port, c.port) << c.arguments;
    cleanSpooler();
  }
}

TEST_F(PrinterInstall, MissingDriverFileIsLoggedWithItsErrorCode) {
  InstallFolder install(freshFolder());
  const Platform platform = expectedPlatform();
  ASSERT_TRUE(DeleteFileA((install.folder + platform.mainSource).c_str()));
  runInstall(install, "-s \"Kox Test Missing\"");
  const std::vector<std::string> lines = install.logLines();
  const auto copy = std::find(lines.begin(), lines.end(), platform.mainMessage);
  ASSERT_NE(copy, lines.end());
  ASSERT_GE(std::distance(copy, lines.end()), 4);
  EXPECT_EQ(copy[1], "Error Code: 2");
  EXPECT_EQ(copy[2], systemText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(copy[3], kDashes);
  EXPECT_FALSE(fileExists(driverTargets()[0]));
  // Windows refuses a driver whose file is missing and the run fails with
  // that code; Wine's spooler takes it. Either way the verdict agrees with
  // what the spooler holds.
  const std::vector<std::string> got = messages(lines);
  if (driverListed(kDriver)) {
    EXPECT_EQ(got[got.size() - 2], "Printer setup succeeded");
  } else {
    const auto failed = std::find(got.begin(), got.end(), "Printer setup failed");
    ASSERT_NE(failed, got.end());
    EXPECT_NE(failed[1], "Error Code: 0");
  }
}

TEST_F(PrinterInstall, NoLogSwitchAndUnwritableFolder) {
  InstallFolder quiet(freshFolder("-l"));
  runInstall(quiet, "/L -s \"Kox Test Quiet\"");
  EXPECT_FALSE(fileExists(quiet.log()));
  EXPECT_TRUE(findPrinter("Kox Test Quiet"));
  cleanSpooler();

  // "install.log" cannot be created beside the program (a folder holds the
  // name): the log goes to the temporary folder.
  InstallFolder blocked(freshFolder("-blocked"));
  ASSERT_TRUE(CreateDirectoryA(blocked.log().c_str(), nullptr));
  const std::string temp = freshFolder("-temp");
  runInstall(blocked, "-s \"Kox Test Blocked\"", temp);
  const std::vector<std::string> got = messages(splitLines(readFile(temp + "install.log")));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), expectedPlatform().platformLine);
  EXPECT_EQ(got.back(), "Launch 'Install -u' to uninstall");
}

TEST_F(PrinterInstall, XmlLiteIsPlacedInTheSystemFolder) {
  // The system's own copy serves as the source, so the prefix keeps its
  // library; read-only beforehand, the installer must clear that to copy.
  const std::string target = systemFolder() + "xmllite.dll";
  ASSERT_TRUE(fileExists(target));
  InstallFolder install(freshFolder());
  copyOrFail(target, install.folder + "xmllite.dll");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY));
  runInstall(install, "-s \"Kox Test Xml\"");
  const DWORD attributes = GetFileAttributesA(target.c_str());
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
  const std::vector<std::string> lines = install.logLines();
  const auto copy = std::find(lines.begin(), lines.end(), "Copying xmllite.dll file");
  ASSERT_NE(copy, lines.end());
  EXPECT_EQ(copy[1], kDashes);  // no error lines
  EXPECT_EQ(readFile(target), readFile(install.folder + "xmllite.dll"));

  runInstall(install, "-s -u \"Kox Test Xml\"");
  EXPECT_TRUE(fileExists(target));  // a removal leaves it
}

TEST_F(PrinterInstall, WithCatalogTheSetupInformationFileIsUsed) {
  InstallFolder install(freshFolder());
  copyOrFail(windowsPath(KOX_STANDIN_INF), install.folder + "norvale.inf");
  writeFile(install.folder + "tamre400.cat", "stand-in catalog");
  runInstall(install, "-s \"Kox Test Inf\"");
  const std::vector<std::string> got = messages(install.logLines());
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[2], "Installing using .inf file");
  // Nothing is copied into the driver folder by the installer itself.
  for (const std::string& name : {expectedPlatform().mainMessage, std::string("Copying drevko.txt file")})
    EXPECT_EQ(std::find(got.begin(), got.end(), name), got.end()) << name;
  EXPECT_FALSE(fileExists(driverTargets()[0]));
  // The data file goes to the driver's version folder for the print UI library.
  const std::string versionFolder = driverFolder() + "3";
  const DWORD attributes = GetFileAttributesA(versionFolder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    EXPECT_EQ(readFile(versionFolder + "\\drevko.txt"), readFile(install.folder + "drevko.txt"));
  }
  EXPECT_NE(std::find(got.begin(), got.end(), "Installing Norvale PDF printer driver"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "Installing Norvale PDF printer"), got.end());
  // The verdict agrees with the spooler: the printer exists exactly when it
  // succeeded. (Wine's print UI library does not carry out /ia: there the
  // driver stays unknown and the printer step fails with its error code.)
  const bool succeeded = std::find(got.begin(), got.end(), "Printer setup succeeded") != got.end();
  EXPECT_EQ(succeeded, findPrinter("Kox Test Inf").has_value());
}

// The window run a person sees: the step window lists every line the log
// gets, keeps the newest selected, and closes with a click on OK.
TEST_F(PrinterInstall, StepWindowListsEachStep) {
  InstallFolder install(freshFolder());
  Process process(install.folder + "Install.exe", "");
  ASSERT_TRUE(process.started());
  HWND dialog = nullptr;
  const DWORD began = GetTickCount();
  while (!dialog && GetTickCount() - began < 60000) {
    for (HWND window : visibleWindows(process.id()))
      if (className(window) == "#32770") dialog = window;
    if (!dialog) Sleep(50);
  }
  ASSERT_TRUE(dialog) << "no step window";
  EXPECT_EQ(windowText(dialog), kDefaultPrinter);
  // The window answers only once the flow has ended.
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer));

  HWND list = GetDlgItem(dialog, 1000);
  ASSERT_TRUE(list);
  const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
  std::vector<std::string> shown;
  for (int i = 0; i < count; ++i) {
    // Across processes the list sends its text as UTF-16 (Wine writes that
    // even to an ANSI caller's buffer), so ask for it in that form, with room.
    std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) * 2 + 16, L'\0');
    const LRESULT length = SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    std::string narrow(text.size() * 2 + 1, '\0');
    narrow.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                                          narrow.data(), static_cast<int>(narrow.size()), nullptr,
                                                          nullptr)));
    shown.push_back(narrow);
  }
  EXPECT_EQ(shown, install.logLines());
  EXPECT_EQ(messages(shown).back(), "Launch 'Install -u' to uninstall");
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), count - 1);
  EXPECT_TRUE(findPrinter(kDefaultPrinter));

  // A real click on OK.
  HWND ok = GetDlgItem(dialog, IDOK);
  ASSERT_TRUE(ok);
  EXPECT_EQ(windowText(ok), "OK");
  RECT box;
  ASSERT_TRUE(GetWindowRect(ok, &box));
  ASSERT_TRUE(SetCursorPos((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
  const RunResult end = process.wait(30000);
  EXPECT_FALSE(end.timedOut) << "OK did not close the window";
  EXPECT_EQ(end.exitCode, 0u);
}

// The routine's report sequence: progress, error code and message per step.
struct Report {
  int progress;
  DWORD error;
  int message;
  bool operator==(const Report&) const = default;
};
void PrintTo(const Report& r, std::ostream* out) { *out << "{" << r.progress << "," << r.error << "," << r.message << "}"; }

// Records each report and, as the installer's own callback does for a
// message, leaves its error code as the last-error value.
int record(int progress, DWORD error, int message, void* context) {
  static_cast<std::vector<Report>*>(context)->push_back({progress, error, message});
  if (message != 0) SetLastError(error);
  return 1;
}

TEST_F(PrinterInstall, ReportSequenceOfInstallAndRemove) {
  InstallFolder install(freshFolder());
  // Made once beforehand, so the port choice takes the plain path.
  if (nativeX64() && !nulPortValueExists()) runInstall(install, "-s -l \"Kox Test Port Once\"");
  cleanSpooler();
  char previous[MAX_PATH * 2] = {};
  GetCurrentDirectoryA(sizeof(previous), previous);
  ASSERT_TRUE(SetCurrentDirectoryA(install.folder.c_str()));
  std::vector<Report> reports;
  const int platform = nativeX64() ? 4 : 3, main = nativeX64() ? 17 : 15, ui = nativeX64() ? 18 : 16;
  const DWORD result = kox::printer::installPrinter(GetModuleHandleA(nullptr), install.folder, kDriver, "400",
                                                    "Kox Test Sequence", kox::printer::kInstallOperation, record,
                                                    &reports, "");
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(GetLastError(), 0u);  // what the verdict reads
  ASSERT_EQ(reports.size(), 15u);
  reports[9].error = 0;  // what the library's registration left: not ours to say
  EXPECT_EQ(reports, (std::vector<Report>{{0, 0, 0}, {10, 0, platform}, {20, 0, 0}, {25, 0, 6}, {50, 0, main},
                                          {53, 0, ui}, {56, 0, 21}, {50, 0, 22}, {60, 0, 22}, {65, 0, 0},
                                          {60, 2, 26}, {65, 0, 0}, {70, 0, 24}, {80, 0, 25}, {100, 0, 0}}));
  reports.clear();
  EXPECT_EQ(kox::printer::installPrinter(GetModuleHandleA(nullptr), install.folder, kDriver, "400",
                                         "Kox Test Sequence", kox::printer::kRemoveOperation, record, &reports, ""),
            0u);
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(reports, (std::vector<Report>{{0, 0, 0}, {10, 0, platform}, {20, 0, 0}, {25, 0, 6}, {30, 0, 7},
                                          {35, 0, 8}, {60, 0, 0}, {65, 0, 0}, {60, 0, 0}, {65, 0, 0}, {100, 0, 0}}));
}

}  // namespace
