#include "engine/script/processes/process_commands.h"

#include <windows.h>

#include <tlhelp32.h>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/processes/process_rules.h"
#include "engine/script/processes/win/library_and_light_mode.h"
#include "engine/script/processes/win/program_run.h"
#include "engine/script/processes/win/task_scheduler.h"
#include "engine/script/processes/win/user_interaction.h"
#include "engine/script/values/win/redirection.h"

namespace kox {
namespace {

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process's current folder changed for a command and restored after it.
class CurrentFolderScope {
 public:
  explicit CurrentFolderScope(const std::string& folder) {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
    if (length == 0 || length >= sizeof(buffer) || folder.empty()) return;
    previous_.assign(buffer, length);
    if (!SetCurrentDirectoryA(folder.c_str())) previous_.clear();
  }
  ~CurrentFolderScope() {
    if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
  }
  CurrentFolderScope(const CurrentFolderScope&) = delete;
  CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

 private:
  std::string previous_;
};

// Waits for a program worker; the exit code (or -314 after a cancel) goes to
// the result variable when one is named.
void waitForProgram(CommandContext& context, TProgramWorker& worker, const char* abortContext, WatchdogKind watchdog,
                    const std::string& resultName) {
  LongOperation operation{abortContext, watchdog, true, false, {}};
  operation.settle = [&](bool cancelled) {
    context.writeResult(resultName, std::to_string(cancelled ? kExitCancelled : worker.exitCode()));
  };
  runLongOperation(context, worker, operation);
}

// "Run Program": P1 program, P2 hidden, P3 arguments, P4 wait, P5 result.
void runProgramCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  const std::string program = context.pathValue(1);
  const std::string resultName = plainName(context.parameter(5));
  CurrentFolderScope folder(folderOf(program));
  TRunApp worker({program, context.expanded(3), context.flag(2), context.flag(4)});
  waitForProgram(context, worker, "Cancel at Run-Program Time", WatchdogKind::RunApp, resultName);
}

// "Run Program As": P1 program, P2 working folder, P3 arguments, P4 show
// mode, P5 user, P6 password, P7 domain, P8 result, P9 wait, P10 environment.
void runProgramAsCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  RunAsSettings settings;
  settings.commandLine = "\"" + context.pathValue(1) + "\" " + context.expanded(3);
  const std::string folder = context.pathValue(2);
  settings.showCommand = showCommandFor(context.expanded(4));
  settings.user = context.expanded(5);
  settings.password = context.expanded(6);
  settings.domain = context.expanded(7);
  const std::string resultName = plainName(context.parameter(8));
  settings.wait = context.flag(9);
  settings.environment = environmentBlock(context.pathValue(10));
  CurrentFolderScope scope(folder);
  TRunAs worker(std::move(settings));
  waitForProgram(context, worker, "Cancel at Run-As Time", WatchdogKind::RunAs, resultName);
}

// "Check Process": P1 executable file name, P2 result.
void checkProcessCommand(CommandContext& context) {
  const std::string wanted = context.expanded(1);
  const std::string resultName = plainName(context.parameter(2));
  bool found = false;
  win::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot) {
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot.get(), &entry); more && !found;
         more = Process32Next(snapshot.get(), &entry))
      found = equalsIgnoreCase(fileNameOf(entry.szExeFile), wanted);
  }
  context.writeResult(resultName, found ? "TRUE" : "FALSE");
}

std::string windowText(HWND window) {
  char buffer[1024] = {};
  const int length = GetWindowTextA(window, buffer, sizeof(buffer));
  return std::string(buffer, length > 0 ? length : 0);
}

std::string className(HWND window) {
  char buffer[256] = {};
  const int length = GetClassNameA(window, buffer, sizeof(buffer));
  return std::string(buffer, length > 0 ? length : 0);
}

// "Terminate Program": P1 window title part, P2 window class part.
void terminateProgramCommand(CommandContext& context) {
  const std::string title = context.pathValue(1);
  const std::string windowClass = context.pathValue(2);
  if (title.empty() && windowClass.empty()) return;
  // Ten close requests at most: a program with several matching windows
  // receives them one after the other.
  for (int round = 0; round < 10; ++round) {
    for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
      if (className(window).find(windowClass) == std::string::npos) continue;
      if (windowText(window).find(title) == std::string::npos) continue;
      PostMessageA(window, WM_CANCELMODE, 0, 0);
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    }
  }
}

// "Check Service": P1 service, P2 computer (empty: local), P3 result.
void checkServiceCommand(CommandContext& context) {
  const std::string service = context.expanded(1);
  const std::string computer = context.expanded(2);
  const std::string resultName = plainName(context.parameter(3));
  uint32_t state = 0;
  if (SC_HANDLE manager = OpenSCManagerA(computer.empty() ? nullptr : computer.c_str(), nullptr, SC_MANAGER_CONNECT)) {
    if (SC_HANDLE handle = OpenServiceA(manager, service.c_str(), SERVICE_QUERY_STATUS)) {
      SERVICE_STATUS status{};
      if (QueryServiceStatus(handle, &status)) state = status.dwCurrentState;
      CloseServiceHandle(handle);
    }
    CloseServiceHandle(manager);
  }
  context.writeResult(resultName, serviceStateName(state));
}

// "Schedule Task": P1 task name, P2 computer, P3 at system start, P4 at
// log-on, P5 weekly, P6 day names, P7 start time, P8 only when connected to
// the Internet, P9 interactive|logged-on, P10 working folder, P11 program,
// P12 arguments, P13 account, P14 password.
void scheduleTaskCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  if (!TaskScheduler::serviceAvailable()) return;
  ScheduledTaskSettings settings;
  settings.workingFolder = context.pathValue(10);
  settings.program = context.pathValue(11);
  settings.arguments = context.expanded(12);
  settings.flags = scheduledTaskFlags(context.expanded(9), context.expanded(8));
  settings.trigger = scheduledTaskTrigger(context.expanded(3), context.expanded(4), context.expanded(5),
                                          context.expanded(6), context.expanded(7));
  settings.account = context.expanded(13);
  settings.password = context.expanded(14);
  try {
    TaskScheduler scheduler(taskComputerName(context.expanded(2)));
    scheduler.save(context.translated(1, 1), settings);
  } catch (const EngineError& error) {
    context.fail(error.what());
  }
}

// "Delete Scheduled Task": P1 task name, P2 computer.
void deleteScheduledTaskCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  if (!TaskScheduler::serviceAvailable()) return;
  try {
    TaskScheduler scheduler(taskComputerName(context.expanded(2)));
    scheduler.remove(context.translated(1, 1));
  } catch (const EngineError& error) {
    context.fail(error.what());
  }
}

constexpr CommandEntry kProcessCommands[] = {
    {"Schedule Task", scheduleTaskCommand},
    {"Delete Scheduled Task", deleteScheduledTaskCommand},
    {"Run Program", runProgramCommand},
    {"Run Program As", runProgramAsCommand},
    {"Run Light Mode Setup", runLightModeSetupCommand},
    {"Register Library", registerLibraryCommand},
    {"Check Process", checkProcessCommand},
    {"Terminate Program", terminateProgramCommand},
    {"Check Service", checkServiceCommand},
    {"MessageBox", messageBoxCommand},
    {"MessageBalloon", messageBalloonCommand},
    {"System Tray", systemTrayCommand},
};

}  // namespace

std::span<const CommandEntry> processCommands() { return kProcessCommands; }

}  // namespace kox
