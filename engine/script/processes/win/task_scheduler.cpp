/*
 * Drives the Task Scheduler 1.0 COM interfaces for the scheduling commands. The constructor
 * initialises COM on the calling thread, creates the scheduler and can point it at another
 * computer, and the destructor releases it and balances that initialisation. save opens a named
 * task or creates a new work item, writes its texts, flags, one trigger and the account, then
 * persists it. read opens the same task and copies back its texts, flags and first trigger. A
 * failing HRESULT passed to check or throwCall becomes an EngineError that names the call.
 */
#include "engine/script/processes/win/task_scheduler.h"

#include <cstdio>
#include <memory>

#include "engine/base/error.h"
#include "engine/base/win/wide_text.h"

namespace kox {
namespace {

// The message is the call name followed by the HRESULT as "0x" and eight hex digits; snprintf
// truncates to the 128-byte buffer instead of overflowing it.
[[noreturn]] void throwCall(const char* call, HRESULT result) {
  char text[128];
  std::snprintf(text, sizeof(text), "%s failed: HRESULT 0x%08lX", call, static_cast<unsigned long>(result));
  throw EngineError(text);
}

void check(const char* call, HRESULT result) {
  if (FAILED(result)) throwCall(call, result);
}

// Lets std::unique_ptr hold a COM interface by calling Release once at scope exit, so an exception
// thrown by check part-way through releases the objects already obtained.
template <typename T>
struct Releaser {
  void operator()(T* object) const {
    if (object) object->Release();
  }
};
template <typename T>
using ComPtr = std::unique_ptr<T, Releaser<T>>;

// Takes ownership of a COM-allocated wide string and frees it, so the caller must not use text
// afterwards. The measuring call counts the terminator, hence length - 1 characters; a result of 1
// (empty text) or 0 (failure) gives "" and skips the second conversion.
std::string narrow(LPWSTR text) {
  if (text == nullptr) return {};
  const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), length, nullptr, nullptr);
  CoTaskMemFree(text);
  return out;
}

// Begin date is today's local date and start time is the wanted hour and minute; any member not
// set here keeps the value that GetTrigger returned.
void fillTrigger(TASK_TRIGGER& trigger, const TaskTrigger& wanted) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  trigger.wBeginYear = now.wYear;
  trigger.wBeginMonth = now.wMonth;
  trigger.wBeginDay = now.wDay;
  trigger.wStartHour = wanted.hour;
  trigger.wStartMinute = wanted.minute;
  switch (wanted.kind) {
    case TaskTrigger::Kind::Once: trigger.TriggerType = TASK_TIME_TRIGGER_ONCE; break;
    case TaskTrigger::Kind::Daily:
      trigger.TriggerType = TASK_TIME_TRIGGER_DAILY;
      trigger.Type.Daily.DaysInterval = 1;
      break;
    case TaskTrigger::Kind::Weekly:
      trigger.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
      trigger.Type.Weekly.WeeksInterval = 1;
      trigger.Type.Weekly.rgfDaysOfTheWeek = wanted.days;
      break;
    case TaskTrigger::Kind::AtLogon: trigger.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON; break;
    case TaskTrigger::Kind::AtSystemStart: trigger.TriggerType = TASK_EVENT_TRIGGER_AT_SYSTEMSTART; break;
  }
}

}  // namespace

// Gives true only when the manager opens, the "Schedule" service opens for status queries and
// reports SERVICE_RUNNING; every failure yields false, not an error.
bool TaskScheduler::serviceAvailable() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  bool running = false;
  if (SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS)) {
    SERVICE_STATUS status{};
    running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return running;
}

TaskScheduler::TaskScheduler(const std::string& computer) {
  // SUCCEEDED also covers S_FALSE, which must still be balanced by CoUninitialize, so the
  // destructor uninitialises exactly when this call counted.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  comInitialised_ = SUCCEEDED(init);
  void* raw = nullptr;
  check("CoCreateInstance(CTaskScheduler)",
        CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler, &raw));
  scheduler_ = static_cast<ITaskScheduler*>(raw);
  // An empty name keeps the local scheduler. On failure the object is unwound here because a
  // constructor that throws never runs the destructor.
  if (!computer.empty()) {
    const std::wstring wide = win::toWide(computer);
    const HRESULT target = scheduler_->SetTargetComputer(wide.c_str());
    if (FAILED(target)) {
      scheduler_->Release();
      scheduler_ = nullptr;
      if (comInitialised_) CoUninitialize();
      throwCall("ITaskScheduler::SetTargetComputer", target);
    }
  }
}

TaskScheduler::~TaskScheduler() {
  if (scheduler_) scheduler_->Release();
  if (comInitialised_) CoUninitialize();
}

void TaskScheduler::save(const std::string& name, const ScheduledTaskSettings& settings) {
  const std::wstring wideName = win::toWide(name);
  IUnknown* raw = nullptr;
  // An existing task is changed in place; a new work item is created only when activation fails.
  if (FAILED(scheduler_->Activate(wideName.c_str(), IID_ITask, &raw))) {
    const HRESULT created = scheduler_->NewWorkItem(wideName.c_str(), CLSID_CTask, IID_ITask, &raw);
    if (FAILED(created)) throw EngineError("Could not activate \"" + name + "\" task.");
  }
  ComPtr<ITask> task(static_cast<ITask*>(static_cast<void*>(raw)));
  check("ITask::SetApplicationName", task->SetApplicationName(win::toWide(settings.program).c_str()));
  check("ITask::SetParameters", task->SetParameters(win::toWide(settings.arguments).c_str()));
  check("ITask::SetWorkingDirectory", task->SetWorkingDirectory(win::toWide(settings.workingFolder).c_str()));
  check("ITask::SetFlags", task->SetFlags(settings.flags));

  // DeleteTrigger(0) runs once for each trigger the task had, before one new trigger is created
  // below.
  WORD count = 0;
  check("ITask::GetTriggerCount", task->GetTriggerCount(&count));
  while (count-- > 0) check("ITask::DeleteTrigger", task->DeleteTrigger(0));
  WORD index = 0;
  ITaskTrigger* rawTrigger = nullptr;
  check("ITask::CreateTrigger", task->CreateTrigger(&index, &rawTrigger));
  ComPtr<ITaskTrigger> trigger(rawTrigger);
  // cbTriggerSize must be set before GetTrigger. Reading the new trigger first lets fillTrigger
  // overwrite only the fields it knows.
  TASK_TRIGGER data{};
  data.cbTriggerSize = sizeof(data);
  check("ITaskTrigger::GetTrigger", trigger->GetTrigger(&data));
  fillTrigger(data, settings.trigger);
  check("ITaskTrigger::SetTrigger", trigger->SetTrigger(&data));

  const std::wstring account = win::toWide(settings.account);
  const std::wstring password = win::toWide(settings.password);
  check("ITask::SetAccountInformation",
        task->SetAccountInformation(account.c_str(), settings.account.empty() ? nullptr : password.c_str()));
  void* rawFile = nullptr;
  check("ITask::QueryInterface(IPersistFile)", task->QueryInterface(IID_IPersistFile, &rawFile));
  ComPtr<IPersistFile> file(static_cast<IPersistFile*>(rawFile));
  // A null file name saves the task to its own current file.
  check("IPersistFile::Save", file->Save(nullptr, TRUE));
}

void TaskScheduler::remove(const std::string& name) {
  check("ITaskScheduler::Delete", scheduler_->Delete(win::toWide(name).c_str()));
}

// Any activation failure counts as absent; a task that is found is released at once.
bool TaskScheduler::exists(const std::string& name) {
  IUnknown* raw = nullptr;
  if (FAILED(scheduler_->Activate(win::toWide(name).c_str(), IID_ITask, &raw))) return false;
  raw->Release();
  return true;
}

// Unlike exists, a failed activation throws here. Reusing text is possible because narrow frees
// each string before the next getter. Only trigger 0 is read.
TaskScheduler::Saved TaskScheduler::read(const std::string& name) {
  IUnknown* raw = nullptr;
  check("ITaskScheduler::Activate", scheduler_->Activate(win::toWide(name).c_str(), IID_ITask, &raw));
  ComPtr<ITask> task(static_cast<ITask*>(static_cast<void*>(raw)));
  Saved saved;
  LPWSTR text = nullptr;
  check("ITask::GetApplicationName", task->GetApplicationName(&text));
  saved.program = narrow(text);
  check("ITask::GetParameters", task->GetParameters(&text));
  saved.arguments = narrow(text);
  check("ITask::GetWorkingDirectory", task->GetWorkingDirectory(&text));
  saved.workingFolder = narrow(text);
  check("ITask::GetFlags", task->GetFlags(&saved.flags));
  ITaskTrigger* rawTrigger = nullptr;
  check("ITask::GetTrigger", task->GetTrigger(0, &rawTrigger));
  ComPtr<ITaskTrigger> trigger(rawTrigger);
  saved.trigger.cbTriggerSize = sizeof(saved.trigger);
  check("ITaskTrigger::GetTrigger", trigger->GetTrigger(&saved.trigger));
  return saved;
}

}  // namespace kox
