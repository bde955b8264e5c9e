/*
 * Runs a program on a worker thread and reports its exit code. TProgramWorker owns that thread:
 * body() calls the subclass's launch(), may wait for the process while pumping messages, stores
 * the exit code, and then calls markFinished(). TRunApp starts the program through
 * ShellExecuteExA. TRunAs picks one of three ways: plain CreateProcessA, CreateProcessWithLogonW
 * for a named user, or CreateProcessWithTokenW with a stripped copy of the desktop shell's token.
 * Callers call start() and then waitFinished() or forceEnd(). finished_ is shared under mutex_,
 * and a WM_NULL posted to the constructing thread wakes it when the run ends.
 */
#include "engine/script/processes/win/program_run.h"

#include <objbase.h>
#include <shellapi.h>

#include <array>
#include <vector>

#include "engine/base/win/wide_text.h"
#include "engine/script/processes/process_rules.h"
#include "engine/script/values/win/redirection.h"

namespace kox {
namespace {

// When nothing arrives, the wait returns WAIT_TIMEOUT after one slice and the loop simply waits
// again, so the slice length changes nothing but how often the loop turns.
constexpr DWORD kWaitSliceMs = 1000;

// Handles the worker thread's own messages while it waits (the shell may
// have created hidden windows on it).
void waitForProcess(HANDLE process) {
  // The loop ends when the process handle is signalled or the wait itself fails. Queued input or a
  // timeout only drains the thread's queue and waits again.
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSliceMs, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) return;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

// Unlike a trailing-slash variant, this keeps no final backslash, and it gives an empty string
// when there is none: "C:\Tools\app.exe" gives "C:\Tools".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

// The constructing thread's id is kept so markFinished can post its wake-up message there.
// Construct the worker on the thread that will wait for it.
TProgramWorker::TProgramWorker(bool wait) : wait_(wait), starterThread_(GetCurrentThreadId()) {}

// Joining here means the destructor blocks until body has returned.
TProgramWorker::~TProgramWorker() {
  if (thread_.joinable()) thread_.join();
}

// Call start once only: assigning to a std::thread that is still joinable calls std::terminate.
void TProgramWorker::start() { thread_ = std::thread([this] { body(); }); }

// The predicate form ignores spurious wake-ups and returns true at once if the run has already
// finished. It returns false only when the timeout runs out first.
bool TProgramWorker::waitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return finishedChanged_.wait_for(lock, timeout, [this] { return finished_; });
}

// A forcibly ended thread never reaches the markFinished call at the end of body, so the flag is
// set here instead.
void TProgramWorker::forceEnd() {
  endThreadForcibly(thread_);
  markFinished();
}

// finished_ is set under mutex_, which pairs with the predicate in waitFinished. exitCode_ is
// written before this call, so a waiter that sees true also sees the code.
void TProgramWorker::markFinished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    finishedChanged_.notify_all();
  }
  // Ends the interpreter's wait for a window message.
  PostThreadMessageA(starterThread_, WM_NULL, 0, 0);
}

// The inner braces destroy the redirection guard and undo COM before markFinished, so a waiter
// sees the run as finished only after that cleanup. COM is started because ShellExecuteExA may
// need it, and it is undone only if it started. Without wait_, GetExitCodeProcess returns
// STILL_ACTIVE (259), as the tests expect.
void TProgramWorker::body() {
  {
    win::FileSystemRedirectionOff redirection;  // per thread: the worker's own switch
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int failure = kExitNotCreated;
    win::UniqueHandle process = launch(failure);
    if (!process) {
      exitCode_ = failure;
    } else {
      processId_ = GetProcessId(process.get());
      if (wait_) waitForProcess(process.get());
      DWORD code = 0;
      // A DWORD code above INT_MAX becomes negative: an exit of -5, reported as 0xFFFFFFFB, is
      // stored as -5.
      exitCode_ = GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : kExitStartFailed;
    }
    if (SUCCEEDED(com)) CoUninitialize();
  }
  markFinished();
}

TRunApp::~TRunApp() = default;

win::UniqueHandle TRunApp::launch(int& failureCode) {
  // With no working folder, the program's own folder is used. For a program path without a
  // backslash this is an empty string.
  const std::string folder = settings_.workingFolder.empty() ? folderOf(settings_.program) : settings_.workingFolder;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  // NOCLOSEPROCESS makes the shell return hProcess for the wait. FLAG_NO_UI keeps the shell from
  // showing its own error dialogs.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = "open";
  info.lpFile = settings_.program.c_str();
  info.lpParameters = settings_.arguments.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = settings_.hidden ? SW_HIDE : SW_SHOW;
  // Some file types have no "open" verb: the default one then.
  if (!ShellExecuteExA(&info)) {
    info.lpVerb = nullptr;
    if (!ShellExecuteExA(&info)) {
      failureCode = kExitStartFailed;
      return {};
    }
  }
  // A null handle is still wrapped and returned, so body takes its failure branch with the code
  // set here.
  if (info.hProcess == nullptr) failureCode = kExitStartFailed;  // a document handed to a running program
  return win::UniqueHandle(info.hProcess);
}

namespace {

using CreateProcessWithTokenWFunction = BOOL(WINAPI*)(HANDLE, DWORD, LPCWSTR, LPWSTR, DWORD, LPVOID, LPCWSTR,
                                                      LPSTARTUPINFOW, LPPROCESS_INFORMATION);
using CreateProcessWithLogonWFunction = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, DWORD, LPCWSTR, LPWSTR, DWORD,
                                                      LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION);

// The export is looked up at run time, so a system without it gives nullptr instead of a load
// failure. The cast goes through void* to turn FARPROC into the wanted signature.
template <typename Function>
Function advapiFunction(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), name)));
}

// These are the standard mandatory-label RIDs for medium and high integrity.
constexpr DWORD kMediumIntegrity = 0x2000, kHighIntegrity = 0x3000;

// The integrity level (RID) of a process token; 0 when unknown.
DWORD integrityLevel(HANDLE token) {
  DWORD size = 0;
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return 0;
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return 0;
  PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  return *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1);
}

// The UniqueHandle closes the token after integrityLevel has read it through raw.
DWORD processIntegrity(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return 0;
  win::UniqueHandle token(raw);
  return integrityLevel(raw);
}

// AdjustTokenPrivileges also returns TRUE when the token lacks the privilege, and then sets
// ERROR_NOT_ALL_ASSIGNED, so the last-error check is what proves it was enabled. The debug
// privilege is what lets launch open the shell process with full access.
bool enableDebugPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return false;
  win::UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) return false;
  return AdjustTokenPrivileges(raw, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

// Privileges a de-elevated program must not keep.
constexpr std::array<const char*, 18> kRemovedPrivileges{
    "SeCreateGlobalPrivilege",        "SeBackupPrivilege",        "SeCreatePagefilePrivilege",
    "SeCreateSymbolicLinkPrivilege",  "SeDebugPrivilege",         "SeImpersonatePrivilege",
    "SeIncreaseBasePriorityPrivilege", "SeIncreaseQuotaPrivilege", "SeLoadDriverPrivilege",
    "SeManageVolumePrivilege",        "SeProfileSingleProcessPrivilege", "SeRemoteShutdownPrivilege",
    "SeRestorePrivilege",             "SeSecurityPrivilege",      "SeSystemEnvironmentPrivilege",
    "SeSystemProfilePrivilege",       "SeSystemtimePrivilege",    "SeTakeOwnershipPrivilege"};

// The buffer has room for all 18 entries. Names this system does not know are skipped, so count
// can be smaller. Only the return value is checked, so privileges the token never held do not fail
// the launch.
bool removePrivileges(HANDLE token) {
  std::vector<BYTE> buffer(sizeof(TOKEN_PRIVILEGES) + kRemovedPrivileges.size() * sizeof(LUID_AND_ATTRIBUTES));
  auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer.data());
  DWORD count = 0;
  for (const char* name : kRemovedPrivileges) {
    LUID luid{};
    if (!LookupPrivilegeValueA(nullptr, name, &luid)) continue;  // unknown on this system
    privileges->Privileges[count].Luid = luid;
    privileges->Privileges[count].Attributes = SE_PRIVILEGE_REMOVED;
    ++count;
  }
  privileges->PrivilegeCount = count;
  return AdjustTokenPrivileges(token, FALSE, privileges, 0, nullptr, nullptr) != FALSE;
}

bool windowsVistaOrLater() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExA(&version) && version.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
}

// STARTF_USESHOWWINDOW is required for the child to honour wShowWindow.
STARTUPINFOW wideStartup(int showCommand) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  return startup;
}

}  // namespace

TRunAs::~TRunAs() = default;

// failureCode is preset, so every later return without its own code, such as a failed create call,
// reports kExitNotCreated. An empty environment text passes nullptr, so the child inherits the
// engine's environment. Otherwise the ANSI block is passed without CREATE_UNICODE_ENVIRONMENT. The
// W functions need a writable command line, hence wideCommand.
win::UniqueHandle TRunAs::launch(int& failureCode) {
  failureCode = kExitNotCreated;
  void* environment = settings_.environment.empty() ? nullptr : const_cast<char*>(settings_.environment.data());
  std::wstring wideCommand = win::toWide(settings_.commandLine);
  PROCESS_INFORMATION process{};

  // De-elevation is tried only for "$KELD_UAC$" on Vista or later from a high-integrity process.
  // If the shell checks below fail, or the engine is not elevated, control falls through to plain
  // CreateProcessA. Any other non-empty user logs on as that user, and an empty user also starts
  // plainly.
  if (settings_.user == "$KELD_UAC$" && windowsVistaOrLater() &&
      processIntegrity(GetCurrentProcess()) == kHighIntegrity) {
    DWORD shellId = 0;
    // Progman is the desktop shell's window; its process supplies the medium-integrity token to
    // copy.
    if (HWND progman = FindWindowA("Progman", nullptr)) GetWindowThreadProcessId(progman, &shellId);
    win::UniqueHandle shell(shellId ? OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, shellId) : nullptr);
    // The shell is first opened with query rights only, to read its integrity. It is reopened with
    // full access only after the medium check passes and the debug privilege is enabled.
    if (shell && processIntegrity(shell.get()) == kMediumIntegrity && enableDebugPrivilege()) {
      // The program runs as the desktop user, without the elevation.
      win::UniqueHandle shellProcess(OpenProcess(PROCESS_ALL_ACCESS, FALSE, shellId));
      if (!shellProcess) {
        // Each failing step of the token copy returns its own code, and a missing
        // CreateProcessWithTokenW returns 0, so the step that failed can be told apart in the
        // result.
        failureCode = -7;
        return {};
      }
      HANDLE raw = nullptr;
      if (!OpenProcessToken(shellProcess.get(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw)) {
        failureCode = -8;
        return {};
      }
      win::UniqueHandle shellToken(raw);
      HANDLE duplicate = nullptr;
      // Process creation needs a primary token, so the shell's token is duplicated as TokenPrimary
      // before its privileges are removed.
      if (!DuplicateTokenEx(raw, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &duplicate)) {
        failureCode = -9;
        return {};
      }
      win::UniqueHandle token(duplicate);
      if (!removePrivileges(duplicate)) {
        failureCode = -10;
        return {};
      }
      auto createWithToken = advapiFunction<CreateProcessWithTokenWFunction>("CreateProcessWithTokenW");
      if (createWithToken == nullptr) {
        failureCode = 0;
        return {};
      }
      STARTUPINFOW startup = wideStartup(settings_.showCommand);
      if (!createWithToken(duplicate, 0, nullptr, wideCommand.data(), CREATE_NEW_CONSOLE, environment, nullptr,
                           &startup, &process))
        return {};
      // Only the process handle is returned, owned by the UniqueHandle, so the thread handle is
      // closed here.
      CloseHandle(process.hThread);
      return win::UniqueHandle(process.hProcess);
    }
  } else if (!settings_.user.empty() && settings_.user != "$KELD_UAC$") {
    // LOGON_WITH_PROFILE loads the named user's profile for the child. A missing export gives
    // kExitStartFailed rather than kExitNotCreated.
    auto createWithLogon = advapiFunction<CreateProcessWithLogonWFunction>("CreateProcessWithLogonW");
    if (createWithLogon == nullptr) {
      failureCode = kExitStartFailed;
      return {};
    }
    STARTUPINFOW startup = wideStartup(settings_.showCommand);
    if (!createWithLogon(win::toWide(settings_.user).c_str(), win::toWide(settings_.domain).c_str(),
                         win::toWide(settings_.password).c_str(), LOGON_WITH_PROFILE, nullptr, wideCommand.data(),
                         CREATE_NEW_CONSOLE, environment, nullptr, &startup, &process))
      return {};
    CloseHandle(process.hThread);
    return win::UniqueHandle(process.hProcess);
  }

  // CreateProcessA may write into its command-line buffer, so it gets a copy and settings_ is left
  // unchanged.
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(settings_.showCommand);
  std::string commandLine = settings_.commandLine;
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, environment, nullptr,
                      &startup, &process))
    return {};
  CloseHandle(process.hThread);
  return win::UniqueHandle(process.hProcess);
}

}  // namespace kox
