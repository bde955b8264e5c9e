// A stand-in for the driver's interface library. Its self-registration
// writes "registered" or "unregistered" into vornix-registration.txt in the
// current folder (the installer's own), so a test sees that it was called.
#include <windows.h>

namespace {

HRESULT mark(const char* text) {
  HANDLE file = CreateFileA("vornix-registration.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
  CloseHandle(file);
  SetLastError(0);
  return ok ? S_OK : E_FAIL;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() { return mark("registered"); }
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllUnregisterServer() { return mark("unregistered"); }
