// The plug-in worker thread of the interpreter and its base. ("Find All
// Files" has its own worker in its family.) Commands wait for them with the
// long-operation wait.
//
// A worker's inputs are set before start() and its results read after it has
// finished. It never touches a window: it reports through the progress
// protocol, and when done it marks itself finished and wakes the main thread
// (the engine posts a null message so a wait step that sleeps in the message
// queue returns). Cancellation is cooperative: terminateRequested() is checked
// by the work between items.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/script/command/long_operation_wait.h"

namespace kox {

class TWorkerThread : public LongOperationWorker {
 public:
  // Called on the worker around its work (the engine switches file-system
  // redirection off and on there in 64-bit mode).
  struct Hooks {
    std::function<void()> begin;
    std::function<void()> end;
    std::function<void()> wake;  // wakes the waiting main thread
  };

  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  void start() override;
  bool finished() const { return finished_; }
  bool waitFinished(std::chrono::milliseconds timeout) override;
  void terminate() override { terminate_ = true; }
  void forceEnd() override;
  bool terminateRequested() const { return terminate_; }
  const std::atomic<bool>& terminateFlag() const { return terminate_; }
  // Blocks until the thread has ended.
  void join();
  // Called on the worker itself when foreign code it called raised an
  // exception nobody handled: worker end, the finished mark and the wake as
  // after a normal end, then the thread ends where it stands (what its frames
  // hold is not released).
  [[noreturn]] void endFromWithin();

 protected:
  explicit TWorkerThread(Hooks hooks) : hooks_(std::move(hooks)) {}
  virtual void execute() = 0;

 private:
  void body();
  void markFinished();

  Hooks hooks_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminate_{false};
};

// One plug-in call.
class TScriptThread final : public TWorkerThread {
 public:
  TScriptThread(Hooks hooks, std::function<void()> call) : TWorkerThread(std::move(hooks)), call_(std::move(call)) {}
  ~TScriptThread() override { join(); }

 protected:
  void execute() override { call_(); }

 private:
  std::function<void()> call_;
};

}  // namespace kox
