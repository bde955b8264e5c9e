// The long-operation wait over a worker of our own that can be held, ignore
// its terminate request, and be ended by the watchdog.
#include "engine/script/command/long_operation_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"

namespace kox {
namespace {

using testing::RecordingEngineWindows;
using testing::TestCommandContext;

// Runs until released, or (when it heeds terminate) until told to stop.
class HeldWorker : public LongOperationWorker {
 public:
  // With heedsTerminate false, terminate() only sets the mark, and the thread ends only through
  // release(), which forceEnd() and the destructor call.
  explicit HeldWorker(bool heedsTerminate) : heedsTerminate_(heedsTerminate) {}
  // Releasing first lets a thread that is still held end, so the join cannot block forever; a
  // worker that was never started has no joinable thread.
  ~HeldWorker() override {
    release();
    if (thread_.joinable()) thread_.join();
  }
  void start() override {
    started = true;
    // The thread waits on the flags the mutex guards; it sets finished_ under the lock and
    // announces it, so a waitFinished caller sees it.
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return released_ || (heedsTerminate_ && terminated_); });
      finished_ = true;
      changed_.notify_all();
    });
  }
  bool waitFinished(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // The predicate makes a finish that came before the call return true at once; the result is
    // false only when the timeout passes with the worker unfinished.
    return changed_.wait_for(lock, timeout, [this] { return finished_; });
  }
  void terminate() override {
    std::lock_guard lock(mutex_);
    terminated_ = true;
    changed_.notify_all();
  }
  // Stands in for the forcible end: the thread is let go, the mark set.
  void forceEnd() override {
    // The count lets a test check that the end came exactly once.
    ++forcedEnds;
    release();
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool terminated() {
    std::lock_guard lock(mutex_);
    return terminated_;
  }
  std::atomic<bool> started{false};
  std::atomic<int> forcedEnds{0};

 private:
  const bool heedsTerminate_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false, terminated_ = false, finished_ = false;
  std::thread thread_;
};

// The fields in order are the abort context, the RunApp watchdog, progress on each pass, no
// watchdog measure restart, and no settle callback, which the wait skips when it is empty.
LongOperation programRun() {
  return {"Cancel at Run-Program Time", WatchdogKind::RunApp, true, false, {}};
}

TEST(LongOperationWait, RunsToTheEndWithProgressEachPassAndTheDelegatedFlag) {
  TestCommandContext context("Run Program");
  RecordingEngineWindows windows;
  context.variables().Put("PROGRESS", "42");
  context.variables().Put("PROGRESSTEXT", "Running the tool");
  HeldWorker worker(true);
  int steps = 0;
  // Each pass reports progress before its wait step, so the release at the third step gives at
  // least three reports; passes run until the thread ends may add more.
  context.onWaitStep = [&] {
    if (++steps == 3) worker.release();
  };
  std::vector<bool> settled;
  LongOperation operation = programRun();
  operation.settle = [&](bool cancelled) {
    settled.push_back(cancelled);
    // settle runs after the delegated-progress scope has closed.
    EXPECT_FALSE(context.delegatedProgress());  // cleared before the result is written
  };
  EXPECT_TRUE(runLongOperation(context, worker, operation));
  EXPECT_TRUE(worker.started);
  EXPECT_EQ(settled, std::vector<bool>{false});
  auto progress = context.progress();
  ASSERT_GE(progress.size(), 3u);
  for (const auto& report : progress) {
    EXPECT_EQ(report.text, "Running the tool");
    EXPECT_EQ(report.position, 42);
    EXPECT_EQ(report.maximum, 100);
    EXPECT_TRUE(report.delegated);
  }
  // There is no cancel, so no watchdog, task bar or message call is made, and ABORTEDONERROR is
  // never written.
  EXPECT_TRUE(windows.calls.empty());
  EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "");
}

TEST(LongOperationWait, WorkersThatReportThemselvesAreNotReportedFor) {
  TestCommandContext context("Find All Files");
  RecordingEngineWindows windows;
  HeldWorker worker(true);
  context.onWaitStep = [&] { worker.release(); };
  // With reportEachPass false the loop passes still run, but nothing is reported for the worker.
  EXPECT_TRUE(runLongOperation(context, worker, {"Cancel at Find-Files Time", WatchdogKind::FindAllFiles, false, false, {}}));
  EXPECT_TRUE(context.progress().empty());
}

// A cancel as the page's cancel button makes it: the flag, during the wait.
struct CancelCase {
  bool abortOnError;
  bool alreadyAborted;
  bool silent;
};

TEST(LongOperationWait, CancelStopsTheWorkerAndSettlesTheScriptsWay) {
  // The cases are a plain cancel, a cancel that ends the script, a cancel after an earlier abort
  // (no message), and a silent cancel (no message).
  for (const CancelCase& c : {CancelCase{false, false, false}, CancelCase{true, false, false},
                              CancelCase{false, true, false}, CancelCase{false, false, true}}) {
    SCOPED_TRACE(::testing::Message() << "abort " << c.abortOnError << " aborted " << c.alreadyAborted << " silent "
                                      << c.silent);
    TestCommandContext context("Find All Files");
    RecordingEngineWindows windows;
    context.protection.silent = c.silent;
    context.variables().Put("ABORTONERROR", c.abortOnError ? "TRUE" : "FALSE");
    if (c.alreadyAborted) context.variables().Put("ABORTEDONERROR", "TRUE");
    context.variables().Put("KELD_LastDelegateTick", "777");
    HeldWorker worker(true);
    // A silent run makes no wait steps, so the flag is set beforehand and seen once the first 50
    // ms slice runs out; otherwise the first wait step sets it.
    if (c.silent)
      context.variables().Put("KELD_IsCancelled", "TRUE");
    else
      context.onWaitStep = [&] { context.variables().Put("KELD_IsCancelled", "TRUE"); };
    std::vector<bool> settled;
    // With restartWatchdogMeasure true, the last-delegate tick 777 must be copied into the
    // last-active tick before the stop.
    LongOperation operation{"Cancel at Find-Files Time", WatchdogKind::FindAllFiles, false, true,
                            [&](bool cancelled) { settled.push_back(cancelled); }};
    if (c.abortOnError) {
      EXPECT_THROW(runLongOperation(context, worker, operation), ScriptEndRequest);
    } else {
      EXPECT_FALSE(runLongOperation(context, worker, operation));
      EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "TRUE");
      if (!c.alreadyAborted) {
        EXPECT_EQ(context.lastContext("ABORTEDONERROR"), "Cancel at Find-Files Time");
      }
    }
    // This worker heeds terminate, so it finishes without the watchdog ever firing, though the
    // watchdog is still started and stopped.
    EXPECT_TRUE(worker.terminated());
    EXPECT_EQ(settled, std::vector<bool>{true});
    EXPECT_EQ(context.readVariable("KELD_LastActiveTick"), "777");
    EXPECT_FALSE(windows.watchdogRunning(WatchdogKind::FindAllFiles));
    // Watchdog start and stop both come inside the wait, before the message sequence that only a
    // non-silent first abort adds.
    std::vector<std::string> expected{"start watchdog", "stop watchdog"};
    if (!c.alreadyAborted && !c.silent) {
      expected.insert(expected.end(), {"taskbar error", "message", "taskbar restored"});
      ASSERT_EQ(windows.messages.size(), 1u);
      EXPECT_EQ(windows.messages[0].text, "Setup cancelled");
      EXPECT_EQ(windows.messages[0].style, message_box::kOk | message_box::kIconError);
    }
    EXPECT_EQ(windows.calls, expected);
  }
}

TEST(LongOperationWait, ProgramRunsKeepTheLastActiveTick) {
  TestCommandContext context("Run Program");
  RecordingEngineWindows windows;
  context.variables().Put("ABORTONERROR", "FALSE");
  context.variables().Put("KELD_LastDelegateTick", "777");
  context.variables().Put("KELD_LastActiveTick", "5");
  HeldWorker worker(true);
  context.onWaitStep = [&] { context.variables().Put("KELD_IsCancelled", "TRUE"); };
  // programRun leaves restartWatchdogMeasure false, so the tick written before the run stays 5
  // rather than becoming 777.
  EXPECT_FALSE(runLongOperation(context, worker, programRun()));
  EXPECT_EQ(context.readVariable("KELD_LastActiveTick"), "5");
}

TEST(LongOperationWait, TheWatchdogEndsAWorkerThatIgnoresItsTerminateRequest) {
  TestCommandContext context("Run Program");
  RecordingEngineWindows windows;
  context.variables().Put("ABORTONERROR", "FALSE");
  HeldWorker worker(false);
  int steps = 0;
  context.onWaitStep = [&] {
    ++steps;
    // The cancel at step 2 starts the watchdog once; later passes skip the cancel branch because
    // stopping is already set.
    if (steps == 2) context.variables().Put("KELD_IsCancelled", "TRUE");
    // Told to stop, the worker goes on; the watchdog's tick ends it.
    if (steps == 20) {
      // True shows the watchdog is still registered at step 20; its callback calls forceEnd, which
      // releases the thread.
      EXPECT_TRUE(windows.fireWatchdog(WatchdogKind::RunApp));
    }
  };
  EXPECT_FALSE(runLongOperation(context, worker, programRun()));
  EXPECT_GE(steps, 20);
  EXPECT_TRUE(worker.terminated());
  EXPECT_EQ(worker.forcedEnds.load(), 1);
  EXPECT_FALSE(windows.watchdogRunning(WatchdogKind::RunApp));
}

}  // namespace
}  // namespace kox
