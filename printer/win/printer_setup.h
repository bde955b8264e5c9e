// The installation routine: removes an existing printer of the name with its
// driver, places the driver files for the running Windows in the spooler's
// driver folder, registers the driver (file copies and AddPrinterDriverA, or
// the setup information file through the print UI library), creates the
// printer on its port and installs the interface library and the XML reader
// library into the system folder; or takes them away again.
//
// Every step is reported as (progress 0..100, Windows error code, message id
// of the string table, context); message id 0 reports progress only.
// Returns a Windows error code: the driver step's or the printer step's for an
// installation, 0 for a removal. The thread's last-error value on return
// agrees with what the steps left.
#pragma once

#include <windows.h>

#include <string>

namespace kox::printer {

using ProgressCallback = int (*)(int progress, DWORD error, int messageId, void* context);

DWORD installPrinter(HINSTANCE instance, const std::string& sourceFolder, const std::string& driverName,
                     const std::string& versionText, const std::string& printerName, unsigned flags,
                     ProgressCallback callback, void* context, const std::string& portName);

// Windows' name for the ports value that adds the "NUL:" port.
inline constexpr const char* kPortsKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

}  // namespace kox::printer
