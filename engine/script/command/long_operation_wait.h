// The long-operation wait: how a command keeps the interface alive while its
// worker thread does the work, and how it settles the user's cancel.
//
//   1. The delegated-progress flag is set (the visible page shows the
//      progress variables) and the worker started.
//   2. Until the worker has finished: commands that start programs report
//      PROGRESS and PROGRESSTEXT on every pass (range 0 to 100); one wait
//      step runs (one window message; a silent run only waits on the
//      worker). When "KELD_IsCancelled" is true the first time, the worker is
//      asked to stop and the watchdog of its kind is started (so a worker that
//      ignores the request is ended all the same).
//   3. The watchdog stops; the command settles its result. After a cancel,
//      unless ABORTEDONERROR is already true, "Setup cancelled" is shown once
//      (task bar in its error state meanwhile); then with ABORTONERROR true
//      the script ends, otherwise ABORTEDONERROR becomes "TRUE" with the
//      command's abort context. The delegated-progress flag is cleared.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/script/command/engine_windows.h"

namespace kox {

class CommandContext;

// Thrown by a command to end the script the way an ending command does (no
// runtime error message): a cancelled wait with ABORTONERROR true.
struct ScriptEndRequest {};

// A worker that the wait can start, wait for and stop.
class LongOperationWorker {
 public:
  virtual ~LongOperationWorker() = default;
  virtual void start() = 0;
  // True once the work has ended (or the worker was ended); waits up to
  // timeout for that.
  virtual bool waitFinished(std::chrono::milliseconds timeout) = 0;
  // Asks the work to stop early; it still finishes and signals as usual.
  virtual void terminate() = 0;
  // The watchdog's end: the thread is ended however it stands and the worker
  // counts as finished. What the thread held is not released.
  virtual void forceEnd() = 0;
};

struct LongOperation {
  std::string abortContext;  // "Cancel at Run-Program Time" ...
  WatchdogKind watchdog = WatchdogKind::RunApp;
  // Programs report the progress variables on each pass; workers that report
  // themselves do not.
  bool reportEachPass = false;
  // Searches and extractions give the watchdog its measure from the cancel:
  // the last-delegate tick is copied to the last-active tick before the stop.
  bool restartWatchdogMeasure = false;
  // Called once the worker has ended, before a cancel is settled: the command
  // writes its result (cancelled: whether the user cancelled).
  std::function<void(bool cancelled)> settle;
};

inline constexpr const char* kSetupCancelledText = "Setup cancelled";

// Runs worker through the wait. Returns true when the user did not cancel;
// false after a cancel with ABORTONERROR false. Throws ScriptEndRequest after
// a cancel with ABORTONERROR true.
bool runLongOperation(CommandContext& context, LongOperationWorker& worker, const LongOperation& operation);

// Ends a std::thread at once (Windows: TerminateThread). The thread object
// stays joinable and joins at once afterwards.
void endThreadForcibly(std::thread& thread);
// Ends the calling thread at once, without unwinding it (Windows: ExitThread);
// for a worker whose foreign code raised an exception it did not handle.
[[noreturn]] void endCurrentThread();

}  // namespace kox
