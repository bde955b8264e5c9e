// The process commands through the CommandContext test double, starting our
// own helper program (built beside this test) under Wine.
#include "engine/script/processes/process_commands.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/processes/win/task_scheduler.h"

namespace kox {
namespace {

namespace fs = std::filesystem;
using testing::RecordingEngineWindows;
using testing::TestCommandContext;

// Gives the test executable's folder with its trailing backslash, so a file name can be appended
// directly. The helper program and the test COM server are looked up there. With no backslash,
// npos + 1 wraps to 0 and the result is empty.
std::string ownFolder() {
  char buffer[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path = buffer;
  return path.substr(0, path.find_last_of('\\') + 1);
}

// Computed once during static initialisation and shared by every test.
const std::string kHelper = ownFolder() + "kox_process_helper.exe";

// Looks the command up by exact, case-sensitive name in the table processCommands() returns. An
// unknown name records a non-fatal test failure before returning nullptr.
CommandHandler handler(const std::string& name) {
  for (const CommandEntry& entry : processCommands())
    if (name == entry.name) return entry.handler;
  ADD_FAILURE() << "no command " << name;
  return nullptr;
}

// A file that does not exist reads as an empty string, because the stream fails and the iterator
// range is empty.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Declared here because tests above its definition use it. It is built on the Check Process
// command itself.
bool processRunning(const std::string& exeName);

class ProcessCommands : public ::testing::Test {
 protected:
  // Folder names combine the process id with a static counter, so each test in a run, and any
  // parallel test process, gets its own folder: "kox-process-test-1234-0", then "-1".
  void SetUp() override {
    static int counter = 0;
    root = fs::temp_directory_path() / ("kox-process-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        std::to_string(counter++));
    fs::create_directories(root);
  }
  // The error_code overload keeps a file that is still in use from throwing out of TearDown.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Each call builds a fresh context. ABORTONERROR is FALSE so failures reach result variables
  // instead of aborting. NEWLINE is CRLF so "$NEWLINE$" in an environment text expands to a line
  // break. The context is returned so the test can read variables afterwards.
  std::unique_ptr<TestCommandContext> run(const std::string& name, std::vector<std::string> parameters,
                                          bool silent = false) {
    auto context = std::make_unique<TestCommandContext>(name, std::move(parameters));
    context->protection.silent = silent;
    context->variables().Put("ABORTONERROR", "FALSE");
    context->variables().Put("NEWLINE", "\r\n");
    handler(name)(*context);
    return context;
  }
  fs::path root;
  // Tests set answer and read back the messages and calls recorded while commands run.
  RecordingEngineWindows windows;
};

// 305419896 needs more than the low 8 bits, and "-5" checks that the DWORD exit code is stored as
// a signed decimal.
TEST_F(ProcessCommands, RunProgramWaitsAndStoresTheFullExitCode) {
  // Codes beyond the low 8 bits, and negative ones as signed decimal.
  for (const char* code : {"0", "7", "305419896", "-5"}) {
    auto context = run("Run Program", {kHelper, "TRUE", std::string("--sleep 200 --exit ") + code, "TRUE", "Exit"});
    EXPECT_EQ(context->readVariable("EXIT"), code);
    EXPECT_FALSE(context->delegatedProgress());
  }
}

TEST_F(ProcessCommands, RunProgramHiddenOrShown) {
  for (bool hidden : {true, false}) {
    const fs::path show = root / "show.txt";
    run("Run Program", {kHelper, hidden ? "TRUE" : "FALSE", "--show " + show.string(), "TRUE", ""});
    // 0 and 5 are SW_HIDE and SW_SHOW, the nShow values TRunApp::launch picks from the hidden
    // flag.
    EXPECT_EQ(readText(show), hidden ? "0" : "5");
  }
}

TEST_F(ProcessCommands, RunProgramWithoutWaitReportsStillActive) {
  auto context = run("Run Program", {kHelper, "TRUE", "--sleep 3000", "FALSE", "Exit"});
  // 259 is STILL_ACTIVE, what GetExitCodeProcess reports for a process that has not ended. The
  // 3-second helper is left running, so the snapshot still finds it.
  EXPECT_EQ(context->readVariable("EXIT"), "259");
  EXPECT_TRUE(processRunning("kox_process_helper.exe"));
}

TEST_F(ProcessCommands, RunProgramThatCannotStart) {
  auto context = run("Run Program", {(root / "missing.exe").string(), "TRUE", "", "TRUE", "Exit"});
  // ShellExecuteExA fails with both the "open" verb and the default verb, so the start-failure
  // code reaches EXIT as -1.
  EXPECT_EQ(context->readVariable("EXIT"), "-1");
}

// onWaitStep runs on each turn of the wait. The third turn sets the cancel variable, and every
// tenth turn fires the RunApp watchdog. The expectations then check the -314 result, the abort
// variable with the context string runProgramCommand passes, and a single "Setup cancelled"
// message.
TEST_F(ProcessCommands, CancelDuringRunProgramGivesMinus314AndGoesOn) {
  TestCommandContext context("Run Program", {kHelper, "TRUE", "--sleep 20000", "TRUE", "Exit"});
  context.variables().Put("ABORTONERROR", "FALSE");
  int steps = 0;
  context.onWaitStep = [&] {
    Sleep(20);
    if (++steps == 3) context.variables().Put("KELD_IsCancelled", "TRUE");  // as the page's cancel does
    // The program run ignores the stop request; the immediate watchdog ends it.
    if (steps % 10 == 0) {
      EXPECT_TRUE(windows.fireWatchdog(WatchdogKind::RunApp));
    }
  };
  // GetTickCount subtraction is unsigned, so the elapsed time stays correct even across a counter
  // wrap.
  const DWORD started = GetTickCount();
  handler("Run Program")(context);
  EXPECT_LT(GetTickCount() - started, 10000u);  // not the program's 20 s
  EXPECT_EQ(context.readVariable("EXIT"), "-314");
  EXPECT_EQ(context.readVariable("ABORTEDONERROR"), "TRUE");
  EXPECT_EQ(context.lastContext("ABORTEDONERROR"), "Cancel at Run-Program Time");
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_EQ(windows.messages[0].text, "Setup cancelled");
  // A second cancelled run stays quiet: ABORTEDONERROR is already true.
  handler("Run Program")(context);
  EXPECT_EQ(windows.messages.size(), 1u);
}

// The user is empty, so TRunAs takes the plain CreateProcessA path with the block environmentBlock
// builds from P10. The helper writes the environment it sees to env.txt, one entry per line.
TEST_F(ProcessCommands, RunProgramAsGivesTheChildExactlyTheEnvironmentText) {
  const fs::path out = root / "env.txt";
  auto context = run("Run Program As", {kHelper, root.string(), "--env " + out.string() + " --exit 3", "1", "", "",
                                        "", "Exit", "TRUE", "KOX_ONE=1$NEWLINE$KOX_TWO=two words"});
  EXPECT_EQ(context->readVariable("EXIT"), "3");
  std::set<std::string> lines;
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  // Wine's process creation adds its WINE* entries, SystemDrive and
  // SystemRoot to every block (Windows does not); everything else is ours.
  std::set<std::string> ours;
  // rfind with position 0 matches only at the start of the line, so this acts as a prefix test.
  for (const std::string& line : lines)
    if (line.rfind("WINE", 0) != 0 && line.rfind("SystemDrive=", 0) != 0 && line.rfind("SystemRoot=", 0) != 0)
      ours.insert(line);
  EXPECT_EQ(ours, (std::set<std::string>{"KOX_ONE=1", "KOX_TWO=two words"}));
}

// An empty P10 leaves settings.environment empty, launch passes a null environment, and the child
// inherits this process's variables, including the one just set.
TEST_F(ProcessCommands, RunProgramAsInheritsWithoutEnvironmentText) {
  SetEnvironmentVariableA("KOX_INHERITED", "yes");
  const fs::path out = root / "env.txt";
  run("Run Program As", {kHelper, "", "--env " + out.string(), "1", "", "", "", "", "TRUE", ""});
  EXPECT_NE(readText(out).find("KOX_INHERITED=yes"), std::string::npos);
}

TEST_F(ProcessCommands, RunProgramAsDeElevationFromANormalEngineStartsPlainly) {
  // When the test process is not at high integrity, launch skips de-elevation for "$KELD_UAC$" and
  // starts the program with CreateProcessA, so the helper's own exit code comes back.
  auto context = run("Run Program As", {kHelper, "", "--exit 12", "1", "$KELD_UAC$", "", "", "Exit", "TRUE", ""});
  EXPECT_EQ(context->readVariable("EXIT"), "12");
}

TEST_F(ProcessCommands, RunProgramAsThatCannotStart) {
  auto context = run("Run Program As", {(root / "missing.exe").string(), "", "", "0", "", "", "", "Exit", "TRUE", ""});
  // With an empty user CreateProcessA fails, and kExitNotCreated, preset at the top of
  // TRunAs::launch, reaches EXIT as -11.
  EXPECT_EQ(context->readVariable("EXIT"), "-11");
}

// P1 is the executable name and P2 the result variable. Check Process writes TRUE only for a
// case-insensitive match of the whole file name.
bool processRunning(const std::string& exeName) {
  TestCommandContext context("Check Process", {exeName, "Found"});
  handler("Check Process")(context);
  return context.readVariable("FOUND") == "TRUE";
}

// Starts the helper with a window and returns its process.
PROCESS_INFORMATION startHelperWindow(const std::string& title) {
  // Both the path and the title are quoted so spaces survive. After WaitForInputIdle the loop
  // polls FindWindowA up to 100 times at 50 ms, about 5 s, so the window exists before a test
  // searches for it. The caller owns hProcess and must close it.
  std::string commandLine = "\"" + kHelper + "\" --window \"" + title + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  EXPECT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  CloseHandle(process.hThread);
  WaitForInputIdle(process.hProcess, 10000);
  for (int i = 0; i < 100 && FindWindowA("KoxProcessHelper", title.c_str()) == nullptr; ++i) Sleep(50);
  return process;
}

TEST_F(ProcessCommands, CheckProcessByFileNameInAnyLetterCase) {
  PROCESS_INFORMATION helper = startHelperWindow("Kox check 1");
  EXPECT_TRUE(processRunning("KOX_Process_Helper.EXE"));
  // equalsIgnoreCase compares whole names, so a name without ".exe" is not a prefix match.
  EXPECT_FALSE(processRunning("kox_process_helper"));  // the whole file name
  EXPECT_FALSE(processRunning("no_such_program.exe"));
  TerminateProcess(helper.hProcess, 0);
  CloseHandle(helper.hProcess);
}

TEST_F(ProcessCommands, TerminateProgramClosesTheWindowByTitlePart) {
  PROCESS_INFORMATION helper = startHelperWindow("Kox helper 4711 window");
  // Both parts empty: nothing is closed.
  run("Terminate Program", {"", ""});
  // Both parts empty makes the command return before searching, so the helper is still alive after
  // the 1-second wait.
  EXPECT_EQ(WaitForSingleObject(helper.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
  // A class part that does not match: nothing either.
  run("Terminate Program", {"helper 4711", "NoSuchClass"});
  EXPECT_EQ(WaitForSingleObject(helper.hProcess, 1000), static_cast<DWORD>(WAIT_TIMEOUT));
  // Matching uses case-sensitive substring search: "ProcessHelper" lies within the class
  // "KoxProcessHelper", and "helper 4711" within the title.
  run("Terminate Program", {"helper 4711", "ProcessHelper"});
  EXPECT_EQ(WaitForSingleObject(helper.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(helper.hProcess, &code);
  EXPECT_EQ(code, 0u);  // closed through its window, not killed
  CloseHandle(helper.hProcess);
}

TEST_F(ProcessCommands, CheckServiceReportsStates) {
  // Wine's Plug and Play service runs in every prefix.
  EXPECT_EQ(run("Check Service", {"PlugPlay", "", "State"})->readVariable("STATE"), "RUNNING");
  EXPECT_EQ(run("Check Service", {"KoxNoSuchService", "", "State"})->readVariable("STATE"), "NOTINSTALLED");
}

TEST_F(ProcessCommands, MessageBoxAnswersAndTaskbarState) {
  // 7 is IDNO, and 0x20 | 0x4 below is MB_ICONQUESTION | MB_YESNO. The calls show the taskbar
  // paused before the message and restored after it.
  windows.answer = 7;  // the user chose No
  auto context = run("MessageBox", {"Caption", "Go on?", "1", "4", "Answer"});
  EXPECT_EQ(context->readVariable("ANSWER"), "NO");
  ASSERT_EQ(windows.messages.size(), 1u);
  EXPECT_EQ(windows.messages[0].caption, "Caption");
  EXPECT_EQ(windows.messages[0].text, "Go on?");
  EXPECT_EQ(windows.messages[0].style, 0x20u | 0x4u);
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"taskbar paused", "message", "taskbar restored"}));

  windows.calls.clear();
  windows.answer = 1;
  // 1 is IDOK, and P3 "3" is expected to put the taskbar in its error state instead of paused.
  EXPECT_EQ(run("MessageBox", {"C", "Failed", "3", "1", "Answer"})->readVariable("ANSWER"), "OK");
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"taskbar error", "message", "taskbar restored"}));
}

TEST_F(ProcessCommands, MessageBoxInSilentRunsShowsAndStoresNothing) {
  auto context = run("MessageBox", {"C", "T", "0", "1", "Answer"}, true);
  EXPECT_FALSE(context->has("Answer"));
  EXPECT_TRUE(windows.messages.empty());
  // This run is not silent, and a P3 of 9 throws EngineError instead of storing a result.
  EXPECT_THROW(run("MessageBox", {"C", "T", "9", "1", "Answer"}), EngineError);
}

TEST_F(ProcessCommands, BalloonAndTray) {
  run("MessageBalloon", {"Title", "Text", "1", "5"});
  run("MessageBalloon", {"Title", "Text", "2", "60"});
  run("MessageBalloon", {"Title", "Text", "0", "60"}, true);
  // The expected calls show 5 raised to 10 and 60 lowered to 30 seconds. The silent balloon
  // records nothing.
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"balloon Title|Text|1|10", "balloon Title|Text|2|30"}));
  windows.calls.clear();
  run("System Tray", {"TRUE", "TRUE", "TRUE", "TRUE"});
  EXPECT_EQ(windows.calls, (std::vector<std::string>{"tray icon", "minimise to tray", "tray icon", "restore window",
                                                     "hide tray icon", "restore window"}));
  windows.calls.clear();
  // Flags are compared with "TRUE" exactly, and a silent run records no tray calls at all.
  run("System Tray", {"true", "TRUE", "", ""}, true);  // silent: no tray icon; "true" is not "TRUE"
  EXPECT_TRUE(windows.calls.empty());
}


// Reads the default value of the class's InprocServer32 key under HKCU, and gives nullopt once
// that key is gone, that is, after unregistering.
std::optional<std::string> readClassServer() {
  char value[MAX_PATH] = {};
  DWORD size = sizeof(value);
  if (RegGetValueA(HKEY_CURRENT_USER,
                   "Software\\Classes\\CLSID\\{6B6F7800-0000-4000-8000-00000000C0DE}\\InprocServer32", nullptr,
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(value);
}

// Reads a DWORD counter under HKCU\Software\KoxTest\ComServer, and returns 0 when it is missing.
DWORD registrationCalls(const char* name) {
  DWORD count = 0, size = sizeof(count);
  if (RegGetValueA(HKEY_CURRENT_USER, "Software\\KoxTest\\ComServer", name, RRF_RT_REG_DWORD, nullptr, &count,
                   &size) != ERROR_SUCCESS)
    return 0;
  return count;
}

TEST_F(ProcessCommands, RegisterLibraryRegistersAndUnregistersOurComServer) {
  // Clearing the counters first means leftovers from an earlier run cannot inflate the expected
  // counts.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\KoxTest\\ComServer");
  const std::string library = ownFolder() + "kox_test_com_server.dll";
  auto context = run("Register Library", {library, "TRUE", "Done"});
  EXPECT_EQ(context->readVariable("DONE"), "TRUE");
  const auto server = readClassServer();
  ASSERT_TRUE(server);
  EXPECT_TRUE(equalsIgnoreCase(*server, library)) << *server;
  EXPECT_EQ(registrationCalls("Register"), 2u);  // a success calls the entry a second time

  context = run("Register Library", {library, "FALSE", "Done"});
  EXPECT_EQ(context->readVariable("DONE"), "TRUE");
  EXPECT_FALSE(readClassServer());
  EXPECT_EQ(registrationCalls("Unregister"), 2u);
}

TEST_F(ProcessCommands, RegisterLibraryFailures) {
  // The folder is captured before any Register Library run so the end of the test can compare it.
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  // No such library; no such type library.
  for (const std::string& file : {(root / "missing.dll").string(), (root / "missing.tlb").string()})
    EXPECT_EQ(run("Register Library", {file, "TRUE", "Done"})->readVariable("DONE"), "FALSE") << file;
  // A server program is started with /regserver and not waited for.
  EXPECT_EQ(run("Register Library", {kHelper, "TRUE", "Done"})->readVariable("DONE"), "TRUE");
  char after[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(after, current);  // the current folder is given back
}

TEST_F(ProcessCommands, LightModeSetupThatCannotBePrepared) {
  auto context = run("Run Light Mode Setup", {(root / "missing.exe").string(), "Exit", "", "TRUE"});
  // The missing program gives -1 in EXIT.
  EXPECT_EQ(context->readVariable("EXIT"), "-1");
}

// Where Wine's Task Scheduler takes tasks: created with the trigger, flags
// and program the parameters give, found again, and deleted.
TEST_F(ProcessCommands, ScheduleTaskCreatesAndDeletesATask) {
  // Wine installs the service to start on demand; Windows runs it at boot.
  if (!TaskScheduler::serviceAvailable()) {
    // The Schedule service is started, then polled up to 50 times at 100 ms, about 5 s. The test
    // skips when it still is not available.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "Schedule", SERVICE_START | SERVICE_QUERY_STATUS) : nullptr;
    const bool started = service && StartServiceA(service, 0, nullptr);
    const DWORD error = started ? 0 : GetLastError();
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    for (int i = 0; i < 50 && started && !TaskScheduler::serviceAvailable(); ++i) Sleep(100);
    if (!TaskScheduler::serviceAvailable())
      GTEST_SKIP() << "the Schedule service does not run here (StartServiceA error " << error << ")";
  }
  const std::string name = "KoxTestTask";
  try {
    // A leftover KoxTestTask from an earlier run is removed first, so the exists check below
    // proves this run's save.
    TaskScheduler probe("");
    if (probe.exists(name)) probe.remove(name);
  } catch (const EngineError& error) {
    GTEST_SKIP() << "Task Scheduler 1.0 unusable here: " << error.what();
  }
  // P5 TRUE asks for weekly. "every Tuesday" and "9:30 PM" are expected to give TASK_TUESDAY and
  // 21:30. P8 TRUE should give RUN_IF_CONNECTED_TO_INTERNET, and "TRUE|FALSE" for P9
  // TASK_FLAG_INTERACTIVE.
  auto context = run("Schedule Task", {name, "", "FALSE", "FALSE", "TRUE", "every Tuesday", "9:30 PM", "TRUE",
                                       "TRUE|FALSE", root.string(), kHelper, "--exit 1", "", ""});
  // failures() counts context.fail calls, which scheduleTaskCommand makes when TaskScheduler
  // throws EngineError.
  if (context->failures() > 0) GTEST_SKIP() << "Wine's Task Scheduler refused: " << context->readVariable("LASTERROR");
  TaskScheduler scheduler("");
  ASSERT_TRUE(scheduler.exists(name));
  const TaskScheduler::Saved saved = scheduler.read(name);
  EXPECT_TRUE(equalsIgnoreCase(saved.program, kHelper)) << saved.program;
  EXPECT_EQ(saved.arguments, "--exit 1");
  EXPECT_EQ(saved.flags, static_cast<DWORD>(TASK_FLAG_INTERACTIVE | TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET));
  EXPECT_EQ(saved.trigger.TriggerType, TASK_TIME_TRIGGER_WEEKLY);
  EXPECT_EQ(saved.trigger.Type.Weekly.rgfDaysOfTheWeek, TASK_TUESDAY);
  EXPECT_EQ(saved.trigger.wStartHour, 21);
  EXPECT_EQ(saved.trigger.wStartMinute, 30);

  // The same name and local computer remove the task again. The test checks both that no failure
  // was recorded and that the task is gone.
  context = run("Delete Scheduled Task", {name, ""});
  EXPECT_EQ(context->failures(), 0) << context->readVariable("LASTERROR");
  EXPECT_FALSE(scheduler.exists(name));
}

}  // namespace
}  // namespace kox
