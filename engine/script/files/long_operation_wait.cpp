/*
 * Waits for a worker while the script keeps running, polling in 50 ms slices when silent and in 1
 * ms slices with a wait step otherwise. A cancel request stops the worker once. After the worker
 * ends, a pending cancel either throws or marks the run aborted and returns false.
 */
#include "engine/script/files/long_operation_wait.h"

#include <chrono>
#include <string>

#include "engine/base/error.h"
#include "engine/script/command/context_rules.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox {

namespace {

constexpr std::chrono::milliseconds kSilentSlice{50};
constexpr std::chrono::milliseconds kLookAtWorker{1};

bool cancelRequested(const CommandContext& context) { return TextToBool(context.readVariable("KELD_IsCancelled")); }

}  // namespace

bool waitForWorker(CommandContext& context, LongOperationWorker& worker, std::string_view abortContext) {
  bool stopping = false;
  const bool silent = context.silent();
  while (!worker.waitFinished(silent ? kSilentSlice : kLookAtWorker)) {
    if (!silent) context.waitStep();
    if (!stopping && cancelRequested(context)) {
      context.writeVariable("KELD_LastActiveTick", context.readVariable("KELD_LastDelegateTick"), abortContext);
      worker.terminate();
      // Set so that later polls skip the cancel branch, so terminate() and the tick copy happen at
      // most once per wait.
      stopping = true;
    }
  }
  if (!cancelRequested(context)) return true;
  if (AbortOnError(context.variables())) throw EngineError("Setup cancelled");
  context.writeVariable("ABORTEDONERROR", "TRUE", abortContext);
  return false;
}

}  // namespace kox
