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

// The call in flight: the library's callback carries no pointer of ours, and
// an exception the library leaves unhandled reaches only the process's
// top-level filter, so both find the call here. Plug-in calls never overlap
// (the interpreter waits for each).
struct CallInFlight {
  std::atomic<const PluginLibraryCall*> call{nullptr};
  std::atomic<DWORD> thread{0};
  std::atomic<HMODULE> library{nullptr};
  std::atomic<int> stage{0};  // 1 first call, 2 second call, 0 ours
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
};

CallInFlight& inFlight() {
  static CallInFlight flight;
  return flight;
}

int32_t __stdcall reportPluginProgress(int32_t percent, const char* text) {
  const PluginLibraryCall* call = inFlight().call.load();
  if (call == nullptr || !call->progress) return 0;
  try {
    return call->progress(percent, text ? text : "") ? 1 : 0;
  } catch (...) {
    return 0;  // nothing of ours may unwind through the library
  }
}

// An exception that the library raised and did not handle: the library is
// unloaded and the worker ends as after the call, with the call counted as
// failed (first call) or without result (second call). Other threads'
// exceptions go on to the filter that was there before.
LONG WINAPI pluginExceptionFilter(EXCEPTION_POINTERS* exception) {
  CallInFlight& flight = inFlight();
  const PluginLibraryCall* call = flight.call.load();
  const int stage = flight.stage.load();
  if (call != nullptr && call->raised && stage != 0 && GetCurrentThreadId() == flight.thread.load()) {
    flight.call = nullptr;
    SetUnhandledExceptionFilter(flight.previousFilter);
    if (HMODULE library = flight.library.exchange(nullptr)) FreeLibrary(library);
    call->raised(stage == 1);  // does not return
  }
  return flight.previousFilter != nullptr ? flight.previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

class CallInFlightScope {
 public:
  CallInFlightScope(const PluginLibraryCall& call, HMODULE library) {
    CallInFlight& flight = inFlight();
    flight.thread = GetCurrentThreadId();
    flight.library = library;
    flight.stage = 0;
    flight.call = &call;
    flight.previousFilter = SetUnhandledExceptionFilter(pluginExceptionFilter);
  }
  ~CallInFlightScope() {
    CallInFlight& flight = inFlight();
    SetUnhandledExceptionFilter(flight.previousFilter);
    flight.call = nullptr;
    flight.library = nullptr;
    flight.stage = 0;
  }
  void enter(int stage) { inFlight().stage = stage; }
  CallInFlightScope(const CallInFlightScope&) = delete;
  CallInFlightScope& operator=(const CallInFlightScope&) = delete;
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
  CallInFlightScope flight(call, library.get());
  flight.enter(1);
  const int32_t length =
      entry(parent, call.snapshot.c_str(), call.parameterText.c_str(), reportPluginProgress, &contextValue, nullptr);
  flight.enter(0);
  // Any negative length is a failure: there is no buffer of that size.
  if (length < 0) return outcome;
  outcome.failed = false;
  std::vector<char> buffer;
  try {
    buffer.assign(static_cast<size_t>(length) + 1, '\0');
  } catch (const std::bad_alloc&) {
    return outcome;  // a length no buffer can hold: no result
  }
  flight.enter(2);
  entry(parent, call.snapshot.c_str(), call.parameterText.c_str(), reportPluginProgress, &contextValue,
        buffer.data());
  flight.enter(0);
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
// SEAM (web media): a web build's media root is the run identity's media data
// folder, the web media folder bootstrap chose in the engine cache (cache root
// + revision code). The run's web media fetch (RunEnvironment::fetchWebMedia,
// which plug-in commands call before they look for the library) is the one to
// keep it current when a change of ALLUSERS moves the fetched blocks.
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
