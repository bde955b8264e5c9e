// What the installer tests read back from the machine after a run: registry
// texts, whole files, and the system's text for a result as the engine
// reports it; and one argument quoted for a command line.
#pragma once

#include <windows.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kox::msi::test_support {

inline std::optional<std::string> registryText(HKEY root, const std::string& key, const char* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  char buffer[2048] = {};
  DWORD size = sizeof buffer - 1;
  const LONG result = RegQueryValueExA(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One argument in double quotes; a trailing backslash is doubled so that it
// does not escape the closing quote.
inline std::string quoted(const std::string& argument) {
  return "\"" + argument + (!argument.empty() && argument.back() == '\\' ? "\\" : "") + "\"";
}

// The system's text for a Windows Installer result, as the engine reports
// it: without trailing blanks, control characters and periods.
inline std::string trimmedSystemText(DWORD code) {
  char text[1024] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  std::string result = text;
  while (!result.empty() && (static_cast<unsigned char>(result.back()) <= ' ' || result.back() == '.'))
    result.pop_back();
  return result;
}

}  // namespace kox::msi::test_support
