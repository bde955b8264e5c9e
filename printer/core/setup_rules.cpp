/*
 * Decides the printer setup from the values passed in, with no system calls. versionCode and
 * architectureCode turn the system's answers into small codes, and the platform message, driver
 * files, targets and setup-information mode all branch on those codes. scanPorts ranks the
 * spooler's port names with compareIgnoringCase. The path helpers only concatenate, so folders
 * must already end in a backslash, the form withBackslash gives.
 */
#include "printer/core/setup_rules.h"

namespace kox::printer {
namespace {

// Matches only at position 0 and case-sensitively, so "lpt1:" is not an LPT name.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int compareIgnoringCase(const std::string& a, const std::string& b) {
  // Character order decides before length, so "COM10:" sorts below "COM2:" ('1' < '2' at index 3);
  // a proper prefix sorts first.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(lower(a[i]));
    const unsigned char y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int versionCode(const std::optional<VersionInfo>& version) {
  if (!version) return -1;
  const uint32_t major = version->major, minor = version->minor;
  switch (version->platformId) {
    case 0:
      return 1;
    case 1:
      // Majors below 4, or exactly 4.0, give 2; 4.x minors other than 10 and 90 give -1.
      if (major < 4 || (major == 4 && minor == 0)) return 2;
      if (major == 4 && minor == 10) return 3;
      if (major == 4 && minor == 90) return 4;
      return -1;
    case 2:
      if (major <= 4) return 5;
      if (major == 5) return minor == 0 ? 6 : minor == 1 ? 7 : minor == 2 ? 8 : -1;
      if (major == 6) return 9;
      if (major == 7) return 10;
      return -1;
    default:
      return -1;
  }
}

int architectureCode(const std::optional<uint16_t>& processorArchitecture) {
  if (!processorArchitecture) return 0;
  if (*processorArchitecture == 6) return 1;
  if (*processorArchitecture == 9) return 2;
  return 0;
}

Message platformMessage(int versionCode, int architecture) {
  // Codes below 5, including -1 for an unknown system, take the 9x message; from 6 on the
  // architecture alone decides.
  if (versionCode < 5) return kMsgWin9x;
  if (versionCode == 5) return kMsgWinNT4;
  if (architecture == 2) return kMsgWin64X86;
  if (architecture == 1) return kMsgWin64Intel;
  return kMsgWin32Bit;
}

DriverSources driverSources(int versionCode, int architecture) {
  if (versionCode < 5) return {"drevko.drv", kMsgCopyDrv, "", kMsgNone};
  if (versionCode == 5) return {"drevko.dll", kMsgCopyNtDll, "drevkont.dll", kMsgCopyNtUi};
  // The 64-bit files need a code above 6, so 2000 (code 6) on x64 still gets drevkou.dll.
  if (versionCode > 6 && architecture == 2)
    return {"drevkouamd64.dll", kMsgCopyAmd64, "drevkouiamd64.dll", kMsgCopyUiAmd64};
  if (versionCode > 6 && architecture == 1)
    return {"drevkouia64.dll", kMsgCopyIa64, "drevkouiia64.dll", kMsgCopyUiIa64};
  return {"drevkou.dll", kMsgCopyDll, "drevkoui.dll", kMsgCopyUi};
}

DriverTargets driverTargets(const std::string& driverFolder, const std::string& versionText, int versionCode) {
  if (!ntPath(versionCode)) return {driverFolder + "mirel" + versionText + ".drv", "", "", "", ""};
  // The extra data copy goes to subfolder "2\" for code 5 and "3\" otherwise: "C:\d\", "400", 9
  // give "C:\d\3\drevko.txt".
  return {driverFolder + "mirel" + versionText + ".dll",
          driverFolder + "mirelui" + versionText + ".dll",
          driverFolder + "drevko.txt",
          driverFolder + (versionCode == 5 ? "2\\" : "3\\") + "drevko.txt",
          driverFolder + "vornix" + versionText + ".dll"};
}

std::string systemInterfaceLibrary(const std::string& systemFolder, const std::string& versionText) {
  return systemFolder + "vornix" + versionText + ".dll";
}

std::string catalogPath(const std::string& sourceFolder, const std::string& versionText) {
  return sourceFolder + "tamre" + versionText + ".cat";
}

bool infMode(unsigned flags, int versionCode, bool catalogExists) {
  // kRemoveOperation lacks kInstallFlag, so a removal never uses this mode.
  return (flags & kInstallFlag) && versionCode >= 7 && catalogExists;
}

std::string withBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder;
}

PortScan scanPorts(const std::vector<std::string>& names) {
  PortScan scan;
  if (names.empty()) return scan;
  const std::string* lpt = nullptr;
  const std::string* com = nullptr;
  const std::string* other = nullptr;
  for (const std::string& name : names) {
    // Names without a trailing ":" take part only in the final fallback to names.front().
    if (name.empty() || name.back() != ':') continue;
    if (name.size() == 4 && startsWith(name, "NUL")) scan.nulSeen = true;
    if (startsWith(name, "LPT")) {
      if (!lpt || compareIgnoringCase(name, *lpt) < 0) lpt = &name;
    } else if (startsWith(name, "COM")) {
      if (!com || compareIgnoringCase(name, *com) < 0) com = &name;
    } else if (!other && !startsWith(name, "FILE")) {
      other = &name;
    }
  }
  scan.port = lpt ? *lpt : com ? *com : other ? *other : names.front();
  return scan;
}

std::string givenPort(const std::string& portName) { return portName.substr(0, 258); }

std::pair<std::string, std::optional<std::string>> splitPrinterName(const std::string& printerName) {
  std::string name = printerName.substr(0, 259);
  const size_t split = name.rfind(';');
  // The cut to 259 comes first, so a ";" beyond it is lost; a ";" at index 0 stays part of the
  // name.
  if (split == std::string::npos || split == 0) return {name, std::nullopt};
  return {name.substr(0, split), name.substr(split + 1)};
}

std::string printUiCommand(const std::string& sourceFolder, const std::string& driverName) {
  return "/ia /f \"" + sourceFolder + kInfName + "\" /m \"" + driverName + "\"";
}

}  // namespace kox::printer
