// A COM server library of our own for the "Register Library" tests: its
// registration entry writes the class key of a made-up class under the
// current user's classes and counts its calls; unregistration removes the key.
#include <windows.h>

#include <string>

namespace {

constexpr const char* kClassKey = "Software\\Classes\\CLSID\\{6B6F7800-0000-4000-8000-00000000C0DE}";
constexpr const char* kCounterKey = "Software\\KoxTest\\ComServer";

HMODULE self() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&self), &module);
  return module;
}

void countCall(const char* name) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kCounterKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return;
  DWORD count = 0, size = sizeof(count);
  RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size);
  ++count;
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
  RegCloseKey(key);
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT __stdcall DllRegisterServer() {
  countCall("Register");
  char path[MAX_PATH] = {};
  GetModuleFileNameA(self(), path, MAX_PATH);
  HKEY key = nullptr;
  const std::string server = std::string(kClassKey) + "\\InprocServer32";
  if (RegCreateKeyExA(HKEY_CURRENT_USER, server.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return E_FAIL;
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), lstrlenA(path) + 1);
  RegCloseKey(key);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT __stdcall DllUnregisterServer() {
  countCall("Unregister");
  const LSTATUS status = RegDeleteTreeA(HKEY_CURRENT_USER, kClassKey);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
