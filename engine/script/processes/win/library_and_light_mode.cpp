/*
 * Carries out "Register Library" and "Run Light Mode Setup" with file-system redirection off.
 * Registration picks its route by extension: type libraries go through the OLE automation calls,
 * programs are started with /regserver or /unregserver, and anything else is loaded and its own
 * entry point is called. All of these run inside a scope that restores OLE and the current folder.
 * The light-mode run prepares the file, runs it with the long-operation wait, then always removes
 * what it added and moves the original back.
 */
#include "engine/script/processes/win/library_and_light_mode.h"

#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <span>
#include <vector>

#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/base/win/wide_text.h"
#include "engine/package/package.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/processes/process_rules.h"
#include "engine/script/processes/win/program_run.h"
#include "engine/script/values/win/redirection.h"

namespace kox {
namespace {

// The trailing backslash is kept so a file name can be appended to the result. A path with no
// backslash gives the empty folder.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A dot before the last backslash belongs to a folder name, so "C:\a.b\file" has no extension. The
// result includes the dot and is upper-cased, for example ".TLB".
std::string extensionOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('\\');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return toUpperAscii(path.substr(dot));
}

// OLE and the current folder for the registration, both given back after it.
class RegistrationScope {
 public:
  // OleUninitialize is called later only if this initialisation succeeded.
  explicit RegistrationScope(const std::string& folder) : ole_(SUCCEEDED(OleInitialize(nullptr))) {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
    // A zero length means the call failed, and a length of the buffer size or more means the
    // folder did not fit. In either case nothing is kept, so nothing is restored.
    if (length > 0 && length < sizeof(buffer)) previous_.assign(buffer, length);
    // An empty folder, from a bare file name, leaves the current folder as it is.
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  }
  ~RegistrationScope() {
    if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
    if (ole_) OleUninitialize();
  }
  RegistrationScope(const RegistrationScope&) = delete;
  RegistrationScope& operator=(const RegistrationScope&) = delete;

 private:
  bool ole_;
  std::string previous_;
};

bool registerTypeLibrary(const std::string& file, bool registering) {
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  const std::wstring wide = win::toWide(file);
  ITypeLib* raw = nullptr;
  if (FAILED(LoadTypeLib(wide.c_str(), &raw)) || raw == nullptr) return false;
  // The holder releases the library on every return below, including a failed attribute read.
  std::unique_ptr<ITypeLib, void (*)(ITypeLib*)> library(raw, [](ITypeLib* l) { l->Release(); });
  if (registering) {
    // The help folder is the folder of the library's own documentation path.
    BSTR help = nullptr;
    // Index -1 asks for the library's own documentation, and the last argument receives its
    // help-file path. That path is cut at its last backslash, so a path with no backslash gives no
    // help folder.
    raw->GetDocumentation(-1, nullptr, nullptr, nullptr, &help);
    std::wstring helpFolder = help ? std::wstring(help) : std::wstring();
    if (help) SysFreeString(help);
    const size_t slash = helpFolder.find_last_of(L'\\');
    helpFolder = slash == std::wstring::npos ? std::wstring() : helpFolder.substr(0, slash);
    return SUCCEEDED(RegisterTypeLib(raw, const_cast<wchar_t*>(wide.c_str()),
                                     helpFolder.empty() ? nullptr : const_cast<wchar_t*>(helpFolder.c_str())));
  }
  using UnRegisterTypeLibFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  // UnRegisterTypeLib is looked up by name in oleaut32.dll. If it is not found, the unregistration
  // reports failure.
  auto unregister = reinterpret_cast<UnRegisterTypeLibFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("oleaut32.dll"), "UnRegisterTypeLib")));
  if (unregister == nullptr) return false;
  TLIBATTR* attributes = nullptr;
  if (FAILED(raw->GetLibAttr(&attributes))) return false;
  // The library is unregistered by its GUID, version numbers, locale and system kind, read from
  // its attributes. The attributes are given back before returning.
  const HRESULT result = unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                    attributes->lcid, attributes->syskind);
  raw->ReleaseTLibAttr(attributes);
  return SUCCEEDED(result);
}

bool registerServerProgram(const std::string& file, bool registering) {
  // Success here means only that the program started. It is not waited for, and its exit code is
  // not read.
  std::string commandLine = file + (registering ? " /regserver" : " /unregserver");
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool registerServerLibrary(const std::string& file, bool registering) {
  win::UniqueModule library(LoadLibraryA(file.c_str()));
  if (!library) return false;
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  auto entry = reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(
      GetProcAddress(library.get(), registering ? "DllRegisterServer" : "DllUnregisterServer")));
  // A missing entry point or any result other than S_OK, S_FALSE included, counts as failure.
  if (entry == nullptr || entry() != S_OK) return false;
  // Called a second time after a success, as libraries registered by this
  // engine have always been.
  entry();
  return true;
}

}  // namespace

// P1 file, P2 register (false: unregister), P3 result.
void registerLibraryCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  const std::string file = context.pathValue(1);
  const bool registering = context.flag(2);
  const std::string resultName = plainName(context.parameter(3));
  bool done = false;
  {
    // The scope closes before the result is written, so the current folder and OLE are restored by
    // then.
    RegistrationScope scope(folderOf(file));
    try {
      const std::string extension = extensionOf(file);
      if (extension == ".TLB")
        done = registerTypeLibrary(file, registering);
      else if (extension == ".EXE")
        done = registerServerProgram(file, registering);
      else
        done = registerServerLibrary(file, registering);
    } catch (const std::exception&) {
      // Only std::exception is caught here. Any other exception passes out of the command.
      done = false;
    }
  }
  context.writeResult(resultName, done ? "TRUE" : "FALSE");
}

namespace {

// An unreadable file reads as empty.
std::string readWhole(const std::string& path) { return readFileIfReadable(path).value_or(std::string()); }

std::string ownExecutable() {
  char buffer[MAX_PATH * 4] = {};
  // The returned length bounds the copy. A failed call gives 0 and so an empty path, whose empty
  // contents make the preparation refuse.
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
  return std::string(buffer, length);
}

// Step 1: the engine's own image followed by the light-mode file replaces
// the file (kept as ".nox"), and kox.lib goes beside it.
bool prepareLightModeSetup(const std::string& file, const std::string& engineFolder) {
  const std::string engine = readWhole(ownExecutable());
  const std::string content = readWhole(file);
  // An empty engine image or a missing file stops the preparation before anything is written.
  if (engine.empty() || GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  uint64_t imageEnd = 0;
  try {
    // Only the engine file's bytes up to the offset peImageEnd returns are kept. If it throws, the
    // preparation fails.
    imageEnd = peImageEnd(std::span(reinterpret_cast<const uint8_t*>(engine.data()), engine.size()));
  } catch (const std::exception&) {
    return false;
  }
  // The new file is written under the ".to" name first, so the original is untouched if the write
  // fails.
  if (writeFileBytes(file + ".to", engine.substr(0, static_cast<size_t>(imageEnd)) + content) != FileWrite::kWritten)
    return false;
  // The original moves aside to ".nox" before the new file takes its name. If that second move
  // fails, the original is moved back.
  if (!MoveFileExA(file.c_str(), (file + ".nox").c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  if (!MoveFileA((file + ".to").c_str(), file.c_str())) {
    MoveFileA((file + ".nox").c_str(), file.c_str());
    return false;
  }
  // FALSE lets the copy overwrite a kox.lib already in the file's folder.
  return CopyFileA((engineFolder + "kox.lib").c_str(), (folderOf(file) + "kox.lib").c_str(), FALSE) != FALSE;
}

}  // namespace

// P1 light-mode setup file, P2 result, P3 arguments, P4 wait.
void runLightModeSetupCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  const std::string file = context.pathValue(1);
  const std::string resultName = plainName(context.parameter(2));
  // If preparation fails, the result is -1 and nothing is run.
  if (!prepareLightModeSetup(file, context.executableFolder())) {
    context.writeResult(resultName, "-1");
    return;
  }
  TRunApp worker({file, context.expanded(3), false, context.flag(4)});
  LongOperation operation{"Cancel at Light-Mode Time", WatchdogKind::RunApp, true, false, {}};
  std::string exitCode;
  operation.settle = [&](bool cancelled) {
    // A cancel reports kExitCancelled, -314, instead of the program's exit code.
    exitCode = std::to_string(cancelled ? kExitCancelled : worker.exitCode());
  };
  // Step 3 also after a cancel that ends the script.
  auto cleanUp = [&] {
    // Removes kox.lib and the prepared file, then moves the original back from ".nox".
    DeleteFileA((folderOf(file) + "kox.lib").c_str());
    DeleteFileA(file.c_str());
    MoveFileA((file + ".nox").c_str(), file.c_str());
  };
  // On any throw, including a cancel that ends the script, the files are put back before the
  // rethrow. On a normal return they are put back before the result is written.
  try {
    runLongOperation(context, worker, operation);
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  context.writeResult(resultName, exitCode);
}

}  // namespace kox
