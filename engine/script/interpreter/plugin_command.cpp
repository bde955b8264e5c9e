#include "engine/script/interpreter/plugin_command.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/package/package.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/context_rules.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/session/session_state.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_list.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

constexpr int kMsgSourcesRequired = 18, kMsgGeneralFailure = 19;
constexpr int kPluginProgressMinimum = 1, kPluginProgressMaximum = 100;

std::string fileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The store as the library reads it: C text, in which a zero byte inside a
// value would end the whole snapshot there, and every variable after it would
// be lost when the library hands the text back. Such a value travels up to
// its zero byte.
std::string snapshotOf(const TVariableManager& store) {
  std::vector<std::string> items;
  store.Enumerate(items);
  for (std::string& item : items) item.erase(std::find(item.begin(), item.end(), '\0'), item.end());
  return formatVariableList(items);
}

bool abortedOnError(const CommandContext& context) { return TextToBool(context.readVariable("ABORTEDONERROR")); }

// Step 1b: the command's web media. A failure is shown with its own message;
// the script ends or goes on as ABORTONERROR says.
void fetchWebMedia(CommandContext& context, const PluginCommandRun& run) {
  if (abortedOnError(context) || run.webMediaBlock == nullptr || !run.fetchWebMedia) return;
  try {
    run.fetchWebMedia(context, run.mediaFolder, *run.webMediaBlock);
  } catch (const EngineError& error) {
    EngineWindows& windows = engineWindows();
    windows.setTaskbarAttention(true, true);
    windows.messageBox(error.what(), "", message_box::kOk | message_box::kIconError);
    windows.setTaskbarAttention(false, false);
    if (AbortOnError(context.variables())) throw ScriptEndRequest{};
    context.writeVariable("ABORTEDONERROR", "TRUE", kWebMediaAbortContext);
  }
}

}  // namespace

std::string locatePluginLibrary(CommandContext& context, PluginHost& host, const PluginCommandRun& run) {
  const std::string written = context.parameter(2);
  if (run.mediaFolder.empty()) return context.supportFolder() + fileNamePart(written);  // 1a
  if (run.buildMode == kBuildModeWeb) {
    fetchWebMedia(context, run);  // 1b
    return host.mediaRoot() + run.mediaFolder + written;
  }
  std::string library = host.mediaRoot() + run.mediaFolder + written;  // 1c
  if (host.fileExists(library)) return library;
  if (run.buildMode == kBuildModePatch) {
    // An installed product whose sources cannot be found leaves the media
    // root as it was, rather than making every later path relative.
    const std::string previous = withBackslash(host.previousSourceFolder());
    if (!previous.empty()) {
      host.setMediaRoot(previous);
      library = previous + run.mediaFolder + written;
      if (host.fileExists(library)) return library;
    }
  }
  // 1d: the user points at the setup sources.
  if (host.locateSetupSources(context)) return host.mediaRoot() + run.mediaFolder + written;
  if (AbortOnError(context.variables())) throw EngineError(messageTable().text(kMsgSourcesRequired));
  return library;
}

void runPluginCommand(CommandContext& context, PluginHost& host, const PluginCommandRun& run) {
  const std::string library = locatePluginLibrary(context, host, run);  // 1

  PluginLibraryCall call;  // 2
  call.libraryPath = library;
  call.snapshot = snapshotOf(context.variables());
  call.parameterText = context.parameter(1);
  call.parentWindow = run.parentWindow;

  if (!host.fileExists(library)) {  // 3: shown in silent runs too
    EngineWindows& windows = engineWindows();
    windows.setTaskbarAttention(true, false);
    windows.messageBox(kPluginMissingText, "", message_box::kOk | message_box::kIconError);
    windows.setTaskbarAttention(false, false);
    return;
  }

  // 4 and 5: the call on its worker, through the one long-operation wait.
  int32_t unusedContext = 0;
  int32_t& contextValue = run.contextValue != nullptr ? *run.contextValue : unusedContext;
  PluginLibraryOutcome outcome;
  // Set by the worker once outcome is whole: a worker that the watchdog ended
  // left nothing to read.
  std::atomic<bool> returned{false};
  std::unique_ptr<TScriptThread> worker;
  call.progress = [&context, &worker](int32_t percent, const std::string& text) {
    context.reportProgress(text, kPluginProgressMinimum, kPluginProgressMaximum, percent);
    return !worker->terminateRequested();
  };
  call.raised = [&](bool firstCall) {
    // A first call that raised counts as -1; a second one leaves no result.
    outcome.failed = firstCall;
    outcome.result = firstCall ? call.snapshot : std::string();
    returned = true;
    worker->endFromWithin();
  };
  worker = std::make_unique<TScriptThread>(host.workerHooks(), [&] {
    PluginLibraryOutcome given = host.callLibrary(call, contextValue);
    if (given.failed) given.result = call.snapshot;  // nothing changes
    outcome = std::move(given);
    returned = true;
  });
  bool cancelled = false;
  {
    const std::shared_ptr<void> redirection = host.redirectionOffForCall();
    LongOperation operation{kPluginCancelContext, WatchdogKind::Plugin, false, true, {}};
    cancelled = !runLongOperation(context, *worker, operation);  // 6: the cancel is settled there
  }  // 7
  worker->join();
  const std::string result = returned ? outcome.result : std::string();

  if (result.empty()) {  // 8: a failure, which a script that goes on can see
    context.fail(messageTable().text(kMsgGeneralFailure));
    return;
  }
  ImportVariables(context.variables(), result);  // 9: the whole store, predefined variables too
  if (cancelled) {
    // The library answers from the snapshot taken before the user cancelled:
    // the cancel and its settlement stay, or the next long operation would
    // run as if nothing had happened and report the cancel a second time.
    context.writeVariable("KELD_IsCancelled", "TRUE", kPluginCancelContext);
    context.writeVariable("ABORTEDONERROR", "TRUE", kPluginCancelContext);
  }
}

}  // namespace kox
