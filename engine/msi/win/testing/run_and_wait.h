// What the installer tests need of the machine around them: the temporary
// folder, and a program run to its end with its whole exit code (the shell
// would see only its low 8 bits).
#pragma once

#include <windows.h>

#include <string>

namespace kox::msi::test_support {

inline std::string tempFolder() {
  char buffer[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, buffer);
  return buffer;
}

// Runs a command line and returns its whole exit code, -1 when it could not
// be started or did not end within five minutes.
inline DWORD runAndWait(const std::string& commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return static_cast<DWORD>(-1);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process.hProcess, 300000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

}  // namespace kox::msi::test_support
