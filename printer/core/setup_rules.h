// The decisions of the printer driver installation that need no system:
// which Windows it is, which driver files suit it, where they go, which port
// the printer gets and how the printer name may carry a port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kox::printer {

// Operation flags of the installation routine.
inline constexpr unsigned kInstallFlag = 1;
inline constexpr unsigned kRemoveFlag = 2;
inline constexpr unsigned kSystemLibraryFlag = 4;  // the interface library in the system folder too
inline constexpr unsigned kInstallOperation = kInstallFlag | kSystemLibraryFlag;
inline constexpr unsigned kRemoveOperation = kRemoveFlag | kSystemLibraryFlag;

inline constexpr const char* kDriverName = "Norvale Document Converter 400";
inline constexpr const char* kVersionText = "400";
inline constexpr const char* kSourceFolder = ".\\";
inline constexpr const char* kInfName = "norvale.inf";
inline constexpr const char* kNulPort = "NUL:";

// Message ids of the installer's string table.
enum Message : int {
  kMsgNone = 0,
  kMsgWin9x = 1,
  kMsgWinNT4 = 2,
  kMsgWin32Bit = 3,
  kMsgWin64X86 = 4,
  kMsgWin64Intel = 5,
  kMsgCheckingPrinter = 6,
  kMsgRemovingPrinter = 7,
  kMsgRemovingDriver = 8,
  kMsgInfInstall = 10,
  kMsgCopyDrv = 12,
  kMsgCopyNtDll = 13,
  kMsgCopyNtUi = 14,
  kMsgCopyDll = 15,
  kMsgCopyUi = 16,
  kMsgCopyAmd64 = 17,
  kMsgCopyUiAmd64 = 18,
  kMsgCopyIa64 = 19,
  kMsgCopyUiIa64 = 20,
  kMsgCopyData = 21,
  kMsgCopyInterface = 22,
  kMsgInstallDriver = 24,
  kMsgInstallPrinter = 25,
  kMsgCopyXmlLite = 26,
  kMsgNulPort = 28,
};

// What the system reports about its version (platform id 0 Win32s, 1 the
// Windows 95 family, 2 the NT family).
struct VersionInfo {
  uint32_t platformId = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
};

// 1 Win32s; 2, 3, 4 Windows 95, 98, Me; 5 NT 4 and older; 6 2000; 7 XP;
// 8 Server 2003; 9 Vista/7 (6.x); 10 7.x; -1 anything else or no answer.
int versionCode(const std::optional<VersionInfo>& version);

// From the native processor architecture (absent when the system cannot say):
// 1 Itanium, 2 x64, 0 anything else.
int architectureCode(const std::optional<uint16_t>& processorArchitecture);

// The message naming the platform at the start of the log.
Message platformMessage(int versionCode, int architecture);

struct DriverSources {
  std::string main;
  Message mainMessage = kMsgNone;
  std::string ui;  // "" on the Windows 95 path
  Message uiMessage = kMsgNone;
};
DriverSources driverSources(int versionCode, int architecture);

inline bool ntPath(int versionCode) { return versionCode >= 5; }

// Target names in the driver folder (which ends in "\"). On the Windows 95
// path only the main driver has one; the others are "".
struct DriverTargets {
  std::string main, ui, data, dataExtra, interfaceLibrary;
};
DriverTargets driverTargets(const std::string& driverFolder, const std::string& versionText, int versionCode);

std::string systemInterfaceLibrary(const std::string& systemFolder, const std::string& versionText);
std::string catalogPath(const std::string& sourceFolder, const std::string& versionText);
bool infMode(unsigned flags, int versionCode, bool catalogExists);

std::string withBackslash(std::string folder);

// The port choice from the spooler's port list: among names ending in ":",
// the smallest "LPT..." name, else the smallest "COM..." name (letter case
// ignored in the ordering, the prefixes upper case only), else the first not
// beginning with "FILE", else the first of the whole list. No port when the
// list is empty. nulSeen: a four-character "NUL..." name ending in ":".
struct PortScan {
  std::optional<std::string> port;
  bool nulSeen = false;
};
PortScan scanPorts(const std::vector<std::string>& names);

// A given port name is used up to 258 characters.
std::string givenPort(const std::string& portName);

// The printer name (up to 259 characters) may end in ";" and a port: a ";"
// after the first character splits at the last ";". Returns the printer
// name and the port it carries, if any.
std::pair<std::string, std::optional<std::string>> splitPrinterName(const std::string& printerName);

// The print UI command that installs the driver from the setup information
// file: /ia /f "<source>norvale.inf" /m "<driver name>".
std::string printUiCommand(const std::string& sourceFolder, const std::string& driverName);

// ASCII letter case ignored, as the spooler compares names.
int compareIgnoringCase(const std::string& a, const std::string& b);

}  // namespace kox::printer
