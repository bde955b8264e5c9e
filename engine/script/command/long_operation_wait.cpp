#include "engine/script/command/long_operation_wait.h"

#include <charconv>

#include "engine/script/command/command_context.h"
#include "engine/script/command/context_extensions.h"
#include "engine/script/command/context_rules.h"
#include "engine/vars/script_variables.h"

namespace kox {
namespace {

// A silent run blocks on the worker; the slice only bounds how late a
// cancel written by another thread is seen.
constexpr std::chrono::milliseconds kSilentSlice{50};
// With windows the wait step sleeps in the message queue; the short look at
// the worker keeps a context without messages from spinning.
constexpr std::chrono::milliseconds kLookAtWorker{1};

bool cancelRequested(const CommandContext& context) { return TextToBool(context.readVariable("KELD_IsCancelled")); }

int64_t progressPosition(const CommandContext& context) {
  const std::string text = context.readVariable("PROGRESS");
  int64_t position = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), position);
  return error == std::errc() && end == text.data() + text.size() ? position : 0;
}

}  // namespace

bool runLongOperation(CommandContext& context, LongOperationWorker& worker, const LongOperation& operation) {
  EngineWindows& windows = engineWindows();
  const bool silent = context.silent();
  bool stopping = false;
  {
    DelegatedProgressScope delegated(context);
    worker.start();
    while (!worker.waitFinished(silent ? kSilentSlice : kLookAtWorker)) {
      if (operation.reportEachPass)
        context.reportProgress(context.readVariable("PROGRESSTEXT"), 0, 100, progressPosition(context));
      if (!silent) context.waitStep();
      if (!stopping && cancelRequested(context)) {
        stopping = true;
        if (operation.restartWatchdogMeasure)
          context.writeVariable("KELD_LastActiveTick", context.readVariable("KELD_LastDelegateTick"),
                                operation.abortContext);
        worker.terminate();
        windows.startWatchdog(operation.watchdog, [&worker] { worker.forceEnd(); });
      }
    }
    if (stopping) windows.stopWatchdog(operation.watchdog);
  }
  const bool cancelled = cancelRequested(context);
  if (operation.settle) operation.settle(cancelled);
  if (!cancelled) return true;
  // One message per run of failures: a later cancelled wait stays quiet.
  if (!TextToBool(context.readVariable("ABORTEDONERROR")) && !silent) {
    windows.setTaskbarAttention(true, true);
    windows.messageBox(kSetupCancelledText, "", message_box::kOk | message_box::kIconError);
    windows.setTaskbarAttention(false, false);
  }
  if (AbortOnError(context.variables())) throw ScriptEndRequest{};
  context.writeVariable("ABORTEDONERROR", "TRUE", operation.abortContext);
  return false;
}

}  // namespace kox
