// A stand-in printer driver library, the main driver and the user-interface
// (configuration) library alike; KOX_ROLE tells the pair apart. The spooler
// asks the configuration library for the default device mode when it adds a
// printer, so the two calls it makes there answer like a driver's: a device
// mode with nothing set, and no capabilities.
#include <windows.h>

#include <cwchar>

namespace {

// The spooler's request for a device mode (the driver kit's DOCUMENTPROPERTYHEADER).
struct DocumentPropertyHeader {
  WORD cbSize;
  WORD reserved;
  HANDLE printer;
  LPWSTR printerName;
  DEVMODEW* in;
  DEVMODEW* out;
  DWORD cbOut;
  DWORD mode;
};

}  // namespace

extern "C" __declspec(dllexport) const char* KoxStandInRole() { return KOX_ROLE; }

extern "C" __declspec(dllexport) LONG WINAPI DrvDocumentPropertySheets(void* sheetInfo, LPARAM param) {
  if (sheetInfo || !param) return -1;
  auto* header = reinterpret_cast<DocumentPropertyHeader*>(param);
  if (header->mode == 0 || !header->out) {
    header->cbOut = sizeof(DEVMODEW);
    return static_cast<LONG>(header->cbOut);
  }
  DEVMODEW mode{};
  if (header->printerName) wcsncpy(mode.dmDeviceName, header->printerName, CCHDEVICENAME - 1);
  mode.dmSpecVersion = DM_SPECVERSION;
  mode.dmSize = sizeof(DEVMODEW);
  *header->out = mode;
  return IDOK;
}

extern "C" __declspec(dllexport) DWORD WINAPI DrvDeviceCapabilities(HANDLE, PWSTR, WORD, void*, DEVMODEW*) {
  return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
