// A small wrapper of Task Scheduler 1.0 (ITaskScheduler, ITask) with the
// operations "Schedule Task" and "Delete Scheduled Task" use: availability,
// target computer, find or create, delete, program, arguments, working
// folder, flags, the one trigger, account and save. Failures throw
// EngineError naming the call and its HRESULT.
#pragma once

#include <windows.h>

#include <mstask.h>

#include <string>

#include "engine/script/processes/process_rules.h"

namespace kox {

struct ScheduledTaskSettings {
  std::string program, arguments, workingFolder;
  uint32_t flags = 0;
  TaskTrigger trigger;
  std::string account, password;
};

class TaskScheduler {
 public:
  // Whether the scheduler service runs on the local computer.
  static bool serviceAvailable();

  // Connects to computer ("" local; "\\name" otherwise).
  explicit TaskScheduler(const std::string& computer);
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Finds the task or creates it, sets everything and saves it.
  void save(const std::string& name, const ScheduledTaskSettings& settings);
  void remove(const std::string& name);

  // What a saved task holds (for checks): program, arguments, flags, first trigger.
  struct Saved {
    std::string program, arguments, workingFolder;
    DWORD flags = 0;
    TASK_TRIGGER trigger{};
  };
  Saved read(const std::string& name);
  bool exists(const std::string& name);

 private:
  bool comInitialised_ = false;
  ITaskScheduler* scheduler_ = nullptr;
};

}  // namespace kox
