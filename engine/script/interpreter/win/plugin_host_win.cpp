#include "engine/script/interpreter/win/plugin_host_win.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/win/handle.h"
#include "engine/msi/win/apply_commands.h"
#include "engine/script/values/win/redirection.h"
#include "engine/session/session_state.h"

namespace kox {
namespace {

// The contract of plugins/kox_plugin.h: standard Windows calling convention,
// six 32-bit arguments on i686 (pointer-sized on x86_64), a 32-bit result.
using PluginProgressFn = int32_t(__stdcall*)(int32_t percent, const char* text);
using RunTimeExecuteFn = int32_t(__stdcall*)(HWND parent, const char* variables, const char* parameters,
                                              PluginProgressFn progress, int32_t* context, char* buffer);

// The call whose library may report now. The library's callback carries no
// pointer of ours, so the one call in flight is found here; plug-in calls
// never overlap (the interpreter waits for each).
std::atomic<const PluginLibraryCall*>& activeCall() {
  static std::atomic<const PluginLibraryCall*> call{nullptr};
  return call;
}

int32_t __stdcall reportPluginProgress(int32_t percent, const char* text) {
  const PluginLibraryCall* call = activeCall().load();
  if (call == nullptr || !call->progress) return 0;
  try {
    return call->progress(percent, text ? text : "") ? 1 : 0;
  } catch (...) {
    return 0;  // nothing of ours may unwind through the library
  }
}

class ActiveCallScope {
 public:
  explicit ActiveCallScope(const PluginLibraryCall& call) { activeCall() = &call; }
  ~ActiveCallScope() { activeCall() = nullptr; }
  ActiveCallScope(const ActiveCallScope&) = delete;
  ActiveCallScope& operator=(const ActiveCallScope&) = delete;
};

}  // namespace

PluginLibraryOutcome callPluginLibrary(const PluginLibraryCall& call, int32_t& contextValue) {
  PluginLibraryOutcome outcome;
  outcome.failed = true;
  // The library's own folder is searched for the libraries it needs.
  win::UniqueModule library(LoadLibraryExA(call.libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return outcome;
  auto entry = reinterpret_cast<RunTimeExecuteFn>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "RunTimeExecute")));
  if (entry == nullptr) return outcome;
  const HWND parent = reinterpret_cast<HWND>(call.parentWindow);
  ActiveCallScope active(call);
  const int32_t length =
      entry(parent, call.snapshot.c_str(), call.parameterText.c_str(), reportPluginProgress, &contextValue, nullptr);
  // Any negative length is a failure: there is no buffer of that size.
  if (length < 0) return outcome;
  outcome.failed = false;
  std::vector<char> buffer;
  try {
    buffer.assign(static_cast<size_t>(length) + 1, '\0');
  } catch (const std::bad_alloc&) {
    return outcome;  // a length no buffer can hold: no result
  }
  entry(parent, call.snapshot.c_str(), call.parameterText.c_str(), reportPluginProgress, &contextValue,
        buffer.data());
  // Up to the terminating zero, and never past the buffer when the library
  // left it out.
  outcome.result.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
  return outcome;
}

WinPluginHost::WinPluginHost(RunIdentity& identity, const TVariableManager& store)
    : identity_(identity), store_(store), mainThread_(GetCurrentThreadId()) {}

bool WinPluginHost::fileExists(const std::string& path) const {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A web build keeps its media in the engine cache; other builds take it from
// the media data folder, which "Apply Changes" may have moved to the sources
// the user pointed at.
std::string WinPluginHost::mediaRoot() const {
  return identity_.buildMode == kBuildModeWeb ? identity_.mediaDataFolder : startupSettings().mediaDataFolder;
}

void WinPluginHost::setMediaRoot(const std::string& folder) {
  startupSettings().mediaDataFolder = folder;
  identity_.mediaDataFolder = folder;
}

std::string WinPluginHost::previousSourceFolder() {
  std::string previous = msi::findPreviousSourceFolder(store_);
  const std::string& data = startupSettings().mediaDataFolder;
  if (msi::holdsSetupSources(data)) previous = data;
  return previous;
}

bool WinPluginHost::locateSetupSources(CommandContext& context) {
  if (!msi::locateSetupSources(context)) return false;
  identity_.mediaDataFolder = startupSettings().mediaDataFolder;
  return true;
}

std::shared_ptr<void> WinPluginHost::redirectionOffForCall() {
  return std::make_shared<win::FileSystemRedirectionOff>();
}

TWorkerThread::Hooks WinPluginHost::workerHooks() {
  // The switch is per thread: the worker turns its own off and on.
  auto redirection = std::make_shared<std::unique_ptr<win::FileSystemRedirectionOff>>();
  TWorkerThread::Hooks hooks;
  hooks.begin = [redirection] { *redirection = std::make_unique<win::FileSystemRedirectionOff>(); };
  hooks.end = [redirection] { redirection->reset(); };
  hooks.wake = [thread = mainThread_] { PostThreadMessageA(thread, WM_NULL, 0, 0); };
  return hooks;
}

PluginLibraryOutcome WinPluginHost::callLibrary(const PluginLibraryCall& call, int32_t& contextValue) {
  return callPluginLibrary(call, contextValue);
}

}  // namespace kox
