// The workers of the commands that start programs: TRunApp ("Run Program",
// "Run Light Mode Setup") starts the program through the shell, TRunAs ("Run
// Program As") creates the process itself. Both wait for the program when
// asked to (handling the thread's messages, in slices of a second), read its
// exit code and wake the waiting interpreter. Neither looks at terminate():
// after a cancel the immediate watchdog ends the thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/base/win/handle.h"
#include "engine/script/command/long_operation_wait.h"

namespace kox {

class TProgramWorker : public LongOperationWorker {
 public:
  ~TProgramWorker() override;
  TProgramWorker(const TProgramWorker&) = delete;
  TProgramWorker& operator=(const TProgramWorker&) = delete;

  void start() override;
  bool waitFinished(std::chrono::milliseconds timeout) override;
  void terminate() override {}
  void forceEnd() override;

  // After the worker has finished: the exit code as the commands report it.
  int exitCode() const { return exitCode_; }
  // The process id of the started program, 0 when none was started.
  DWORD processId() const { return processId_; }

 protected:
  explicit TProgramWorker(bool wait);
  // Starts the program: its process handle, or null with the failure's exit
  // code in failureCode.
  virtual win::UniqueHandle launch(int& failureCode) = 0;

 private:
  void body();
  void markFinished();

  const bool wait_;
  const DWORD starterThread_;
  std::mutex mutex_;
  std::condition_variable finishedChanged_;
  bool finished_ = false;
  std::atomic<int> exitCode_{0};
  std::atomic<DWORD> processId_{0};
  std::thread thread_;
};

struct RunAppSettings {
  std::string program;
  std::string arguments;
  bool hidden = false;
  bool wait = true;
  std::string workingFolder;  // "" runs the program in its own folder
};

class TRunApp final : public TProgramWorker {
 public:
  explicit TRunApp(RunAppSettings settings) : TProgramWorker(settings.wait), settings_(std::move(settings)) {}
  ~TRunApp() override;

 protected:
  win::UniqueHandle launch(int& failureCode) override;

 private:
  const RunAppSettings settings_;
};

struct RunAsSettings {
  std::string commandLine;
  std::string user, password, domain;
  std::string environment;  // the block, "" to inherit
  int showCommand = SW_SHOW;
  bool wait = true;
};

class TRunAs final : public TProgramWorker {
 public:
  explicit TRunAs(RunAsSettings settings) : TProgramWorker(settings.wait), settings_(std::move(settings)) {}
  ~TRunAs() override;

 protected:
  win::UniqueHandle launch(int& failureCode) override;

 private:
  const RunAsSettings settings_;
};

}  // namespace kox
