/*
 * Carries out installPrinter's steps in run. It learns the Windows version and the native
 * architecture, chooses the port and removes any printer of that name. It then places or deletes
 * the driver files and handles the system-folder libraries; when installing, it also registers the
 * driver and adds the printer. Each step reaches the caller through Reporter as progress, error
 * and message id. The thread's last-error value carries results between steps and is cleared
 * wherever a leftover must not count.
 */
#include "printer/win/printer_setup.h"

#include <winspool.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "printer/core/setup_rules.h"
#include "printer/win/owned.h"

namespace kox::printer {
namespace {

// Lets steps report without checking the callback; with a null callback every report is dropped.
class Reporter {
 public:
  Reporter(ProgressCallback callback, void* context) : callback_(callback), context_(context) {}
  void operator()(int progress, DWORD error, int message) const {
    if (callback_) callback_(progress, error, message, context_);
  }

 private:
  ProgressCallback callback_;
  void* context_;
};

// Platform id and major and minor version from GetVersionExA, or nullopt when the call fails; run
// passes the result to versionCode.
std::optional<VersionInfo> queryVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return std::nullopt;
#pragma GCC diagnostic pop
  return VersionInfo{info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

// The machine's own processor. A 32-bit process on 64-bit Windows (WOW64)
// learns x64 here, so it installs the 64-bit driver files and the port that
// 64-bit Windows needs. Looked up by name: older systems lack the function.
std::optional<uint16_t> nativeArchitecture() {
  HMODULE kernel = GetModuleHandleA("kernel32");
  using Function = void(WINAPI*)(LPSYSTEM_INFO);
  auto function = kernel ? reinterpret_cast<Function>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "GetNativeSystemInfo")))
                         : nullptr;
  if (!function) return std::nullopt;
  SYSTEM_INFO info{};
  function(&info);
  return info.wProcessorArchitecture;
}

bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A directory of that name does not count as an existing file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void clearReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Only the read-only bit is removed and the other attributes are kept, so a later copy or
  // deletion can replace the file.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// CopyFileA, always overwriting; the error code of a failed copy, else 0.
DWORD copyFile(const std::string& from, const std::string& to) {
  return CopyFileA(from.c_str(), to.c_str(), FALSE) ? 0 : GetLastError();
}

// The spooler's port names; empty when the list cannot be read.
std::vector<std::string> readPorts() {
  DWORD needed = 0, count = 0;
  // The first call has no buffer and only learns the size; a needed size of 0 yields an empty
  // list.
  EnumPortsA(nullptr, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!EnumPortsA(nullptr, 1, buffer.data(), needed, &needed, &count)) return {};
  const auto* ports = reinterpret_cast<const PORT_INFO_1A*>(buffer.data());
  std::vector<std::string> names;
  // A port without a name becomes an empty string, so there is still one entry per counted port.
  for (DWORD i = 0; i < count; ++i) names.emplace_back(ports[i].pName ? ports[i].pName : "");
  return names;
}

// Brings the spooler service to running (start) or stopped, trying for about
// ten seconds. Whether it got there is not needed: the port list says.
void driveSpooler(bool start) {
  // Any failure to open the manager or the service ends quietly; callers rely on the port list
  // instead.
  ServiceHandle manager(OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CONNECT));
  if (!manager) return;
  ServiceHandle service(
      OpenServiceA(manager.get(), "spooler", SERVICE_QUERY_STATUS | (start ? SERVICE_START : SERVICE_STOP)));
  if (!service) return;
  const DWORD wanted = start ? SERVICE_RUNNING : SERVICE_STOPPED;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) return;
  const DWORD began = GetTickCount();
  while (status.dwCurrentState != wanted) {
    // Unsigned subtraction keeps the ten-second limit correct even when the tick counter wraps.
    if (GetTickCount() - began > 10000) break;
    // A tenth of the service's wait hint, kept between 1 and 10 seconds; for example, a hint of
    // 30000 ms gives 3000 ms and a hint of 0 gives 1000 ms.
    const DWORD pause = std::clamp<DWORD>(status.dwWaitHint / 10, 1000, 10000);
    if (start) {
      // Results of the start and stop requests are ignored; the state queried after the pause
      // decides whether to repeat them.
      StartServiceA(service.get(), 0, nullptr);
    } else {
      SERVICE_STATUS ignored{};
      ControlService(service.get(), SERVICE_CONTROL_STOP, &ignored);
    }
    Sleep(pause);
    if (!QueryServiceStatus(service.get(), &status)) break;
  }
}

// 64-bit Windows has no port that drops print jobs; the spooler reads its
// local ports from this key when it starts.
void createNulPort() {
  // The sequence is stop, write, start: the new value takes effect only through the restart.
  driveSpooler(false);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortsKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegistryKey owner(key);
    // The port is named by the value name; the data is an empty string, one byte for its
    // terminating zero.
    RegSetValueExA(key, kNulPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  }
  driveSpooler(true);
}

// The port for the printer; none when the port list has to be read and
// cannot be, or is empty.
std::optional<std::string> choosePort(const std::string& portName, int architecture, const Reporter& report) {
  // At most two passes: when a nul port is wanted but not seen, it is created once and the ports
  // are read again.
  bool creationTried = false;
  for (;;) {
    std::string port;
    bool nulSeen = false;
    if (!portName.empty()) {
      port = givenPort(portName);
    } else {
      const PortScan scan = scanPorts(readPorts());
      if (!scan.port) return std::nullopt;
      port = *scan.port;
      nulSeen = scan.nulSeen;
    }
    // Architecture 0, always the case for version 6 or below, takes the given or scanned port as
    // it is.
    if (architecture == 0) return port;
    // nulSeen can be true only after a scan, so a given port name on a 64-bit system still leads
    // to one creation attempt.
    if (nulSeen) return std::string(kNulPort);
    if (!creationTried) {
      creationTried = true;
      createNulPort();
      continue;
    }
    // The second pass still found no nul port, so this is reported and the chosen port is used.
    report(25, 0, kMsgNulPort);
    return port;
  }
}

std::string driverFolder() {
  DWORD needed = 0;
  GetPrinterDriverDirectoryA(nullptr, nullptr, 1, nullptr, 0, &needed);
  // At least MAX_PATH plus a terminator, since the size query may leave needed at 0.
  std::vector<BYTE> buffer(std::max<DWORD>(needed, MAX_PATH) + 1);
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
    return withBackslash("");
  return withBackslash(reinterpret_cast<const char*>(buffer.data()));
}

std::string systemFolder() {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(buffer, sizeof(buffer));
  return withBackslash(length > 0 && length < sizeof(buffer) ? buffer : "");
}

bool driverRegistered(const std::string& driverName) {
  DWORD needed = 0, count = 0;
  EnumPrinterDriversA(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
  if (needed == 0) return false;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrinterDriversA(nullptr, nullptr, 1, buffer.data(), needed, &needed, &count)) return false;
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_1A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (drivers[i].pName && compareIgnoringCase(drivers[i].pName, driverName) == 0) return true;
  return false;
}

// Loads a library, calls its registration export (when it has one) and
// unloads it; the last-error value the call left survives the unloading.
void callRegistration(const std::string& library, const char* exportName) {
  Library module(LoadLibraryA(library.c_str()));
  if (!module) return;
  using Function = HRESULT(STDAPICALLTYPE*)();
  auto function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module.get(), exportName)));
  if (function) function();
}

// Removes the existing printer of that name. True when its driver could be
// deleted too (then its old files go as well).
bool removeExistingPrinter(const std::string& printerName, const Reporter& report) {
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::string name = printerName;
  // OpenPrinterA takes a non-const name, hence the copy. The check is reported before the result
  // is tested, so it also appears when no printer exists.
  const BOOL opened = OpenPrinterA(name.data(), &handle, &defaults);
  report(25, 0, kMsgCheckingPrinter);
  if (!opened) return false;
  PrinterHandle printer(handle);
  DWORD needed = 0;
  // A size query comes first; the level-2 description supplies the driver name needed after the
  // printer is deleted.
  GetPrinterA(printer.get(), 2, nullptr, 0, &needed);
  std::vector<BYTE> description(needed);
  const bool described = needed > 0 && GetPrinterA(printer.get(), 2, description.data(), needed, &needed);
  SetLastError(0);
  // The last-error value means something only after a failure (Wine's
  // spooler leaves 2 behind a successful deletion).
  const DWORD deleteError = DeletePrinter(printer.get()) ? 0 : GetLastError();
  report(30, deleteError, kMsgRemovingPrinter);
  // The printer handle is closed before the driver deletion is attempted.
  printer.reset();
  if (!described) return false;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(description.data());
  std::string driver = info->pDriverName ? info->pDriverName : "";
  // The driver deletion's error is never reported: only its success is returned, and the
  // last-error value is cleared afterwards.
  const bool deleted = DeletePrinterDriverA(nullptr, nullptr, driver.data()) != FALSE;
  SetLastError(0);
  report(35, 0, kMsgRemovingDriver);
  return deleted;
}

// Carries the result and the final last-error value out of run, so that nothing in between can
// change the latter.
struct Outcome {
  DWORD result;
  DWORD lastError;
};

Outcome run(HINSTANCE instance, const std::string& source, const std::string& driverName,
            const std::string& versionText, const std::string& printerName, unsigned flags,
            const Reporter& report, const std::string& portName) {
  const bool installing = (flags & kInstallFlag) != 0;
  report(0, 0, kMsgNone);
  const int version = versionCode(queryVersion());
  // The native architecture is asked for only above version 6; otherwise it is 0, which choosePort
  // treats as needing no nul port.
  const int architecture = version > 6 ? architectureCode(nativeArchitecture()) : 0;
  const bool viaInf = infMode(flags, version, fileExists(catalogPath(source, versionText)));
  report(10, 0, platformMessage(version, architecture));
  // Cleared so choosePort starts from no error. If no port is found, run returns 0 with whatever
  // last-error value was left.
  SetLastError(0);

  const std::optional<std::string> chosenPort = choosePort(portName, architecture, report);
  if (!chosenPort) return {0, GetLastError()};
  auto [printer, carriedPort] = splitPrinterName(printerName);
  // A port carried in the printer name takes precedence over the chosen one.
  const std::string port = carriedPort ? *carriedPort : *chosenPort;
  report(20, 0, kMsgNone);

  const bool oldDriverDeleted = removeExistingPrinter(printer, report);

  const std::string folder = driverFolder();
  const DriverTargets targets = driverTargets(folder, versionText, version);
  const DriverSources sources = driverSources(version, architecture);
  if (ntPath(version))
    for (const std::string* target : {&targets.main, &targets.ui, &targets.data, &targets.interfaceLibrary})
      clearReadOnly(*target);

  if (viaInf) {
    report(45, 0, kMsgInfInstall);
  } else if (!ntPath(version)) {
    // Old files are deleted only when the old driver itself could be deleted.
    if (oldDriverDeleted) DeleteFileA(targets.main.c_str());
    if (installing) report(50, copyFile(source + sources.main, targets.main), sources.mainMessage);
  } else {
    if (oldDriverDeleted)
      for (const std::string* target : {&targets.main, &targets.ui, &targets.data, &targets.interfaceLibrary})
        DeleteFileA(target->c_str());
    if (installing) {
      auto differs = [](const std::string& a, const std::string& b) { return compareIgnoringCase(a, b) != 0; };
      // Each copy is skipped when its source and target paths match, ignoring case.
      if (differs(source + sources.main, targets.main))
        report(50, copyFile(source + sources.main, targets.main), sources.mainMessage);
      if (differs(source + sources.ui, targets.ui))
        report(53, copyFile(source + sources.ui, targets.ui), sources.uiMessage);
      const std::string data = source + "drevko.txt";
      if (differs(data, targets.data)) {
        // The data file is copied to the extra target first, without a report; only the copy to
        // the main data target is reported.
        copyFile(data, targets.dataExtra);
        report(56, copyFile(data, targets.data), kMsgCopyData);
      }
      const std::string library = source + "vornix.dll";
      if (differs(library, targets.interfaceLibrary))
        report(50, copyFile(library, targets.interfaceLibrary), kMsgCopyInterface);
    }
  }

  const std::string system = systemFolder();
  // The system interface library is copied from the current folder and registered when installing.
  // On removal it is unregistered and deleted, but only if the old driver was deleted.
  if (flags & kSystemLibraryFlag) {
    const std::string library = systemInterfaceLibrary(system, versionText);
    clearReadOnly(library);
    SetLastError(0);
    if (installing) {
      report(60, copyFile("vornix.dll", library), kMsgCopyInterface);
      callRegistration(library, "DllRegisterServer");
    } else {
      report(60, GetLastError(), kMsgNone);
      if (oldDriverDeleted) {
        callRegistration(library, "DllUnregisterServer");
        // Kept across DeleteFileA so the report that follows reflects the unregistration call.
        const DWORD kept = GetLastError();
        DeleteFileA(library.c_str());
        SetLastError(kept);
      }
    }
    report(65, GetLastError(), kMsgNone);
  }

  const std::string xmlLite = system + "xmllite.dll";
  clearReadOnly(xmlLite);
  SetLastError(0);
  // xmllite.dll is only ever copied in here; a removal does not delete it.
  if (installing)
    report(60, copyFile("xmllite.dll", xmlLite), kMsgCopyXmlLite);
  else
    report(60, GetLastError(), kMsgNone);
  SetLastError(0);
  report(65, 0, kMsgNone);

  if (!installing) {
    // A removal ends here. Its result is the last-error value left after the clear and the report
    // above.
    const DWORD result = GetLastError();
    report(100, result, kMsgNone);
    return {result, GetLastError()};
  }

  DRIVER_INFO_3A driver{};
  // DRIVER_INFO_3A takes non-const strings, so the names are copied into locals that outlive the
  // structure's use.
  std::string name = driverName, mainPath = targets.main, dataPath = targets.data, uiPath = targets.ui;
  driver.cVersion = 0;
  driver.pName = name.data();
  driver.pDriverPath = mainPath.data();
  driver.pDataFile = dataPath.data();
  driver.pConfigFile = uiPath.data();

  DWORD driverError = 0;
  bool registered = false;
  if (viaInf) {
    // If PrintUI.dll cannot be loaded, registered stays false and the driver is added directly
    // below.
    Library printUi(LoadLibraryA("PrintUI.dll"));
    if (printUi) {
      registered = true;
      // drevko.txt is also copied into the driver folder's 3 subfolder, without a report.
      copyFile(source + "drevko.txt", folder + "3\\drevko.txt");
      using Entry = void(WINAPI*)(HWND, HINSTANCE, LPCWSTR, int);
      auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(printUi.get(), "PrintUIEntryW")));
      if (entry) {
        const std::string command = printUiCommand(source, driverName);
        // The command is widened in the active code page into one wide character per byte plus a
        // terminator. It is then cut to the converted length without the terminator, or to empty
        // if the conversion fails.
        std::wstring wide(command.size() + 1, L'\0');
        const int length = MultiByteToWideChar(CP_ACP, 0, command.c_str(), -1, wide.data(),
                                               static_cast<int>(wide.size()));
        wide.resize(length > 0 ? length - 1 : 0);
        entry(nullptr, instance, wide.c_str(), 0);
      }
      // The last-error value after the print UI call counts as the driver step's error.
      driverError = GetLastError();
    }
  }
  if (!registered) {
    // From version 5 up the driver is always added. Below that it is added only when no driver of
    // that name is registered, otherwise driverError stays 0.
    if (version >= 5 || !driverRegistered(driverName))
      driverError = AddPrinterDriverA(nullptr, 3, reinterpret_cast<LPBYTE>(&driver)) ? 0 : GetLastError();
  }
  report(70, driverError, kMsgInstallDriver);

  PRINTER_INFO_2A description{};
  std::string printerText = printer, portText = port, processor = "winprint", dataType = "RAW";
  description.pPrinterName = printerText.data();
  description.pPortName = portText.data();
  description.pDriverName = name.data();
  description.pPrintProcessor = processor.data();
  description.pDatatype = dataType.data();
  description.Attributes = PRINTER_ATTRIBUTE_DIRECT;
  SetLastError(0);
  PrinterHandle added(AddPrinterA(nullptr, 2, reinterpret_cast<LPBYTE>(&description)));
  // When the printer is added, the result is the driver step's error, so a failed driver
  // registration still shows; otherwise it is AddPrinterA's error.
  const DWORD result = added ? driverError : GetLastError();
  added.reset();
  report(80, result, kMsgInstallPrinter);
  report(100, result, kMsgNone);
  return {result, GetLastError()};
}

}  // namespace

DWORD installPrinter(HINSTANCE instance, const std::string& sourceFolder, const std::string& driverName,
                     const std::string& versionText, const std::string& printerName, unsigned flags,
                     ProgressCallback callback, void* context, const std::string& portName) {
  const Outcome outcome =
      run(instance, sourceFolder, driverName, versionText, printerName, flags, Reporter(callback, context), portName);
  // Set again after run returns, so the caller reads the last-error value the routine's final step
  // left.
  SetLastError(outcome.lastError);
  return outcome.result;
}

}  // namespace kox::printer
