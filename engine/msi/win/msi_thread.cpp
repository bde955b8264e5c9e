/*
 * Runs Windows Installer on a worker thread for one install, advertise, removal or patch run.
 * runInstaller, on the calling thread, resets the finished and cancelled variables, starts a
 * TMSIThread and polls it, runs any work the worker hands over through MainThreadCalls, and turns
 * a user cancel into the cancelled variable. The worker derives the run's folders, writes a
 * hand-over file and a log header, prepares the database, installs installerMessage as the
 * external UI handler and calls msi.dll. The handler's state is a single HandlerState shared under
 * its mutex, and the result goes into the worker's outcome. Pin steps before and after the
 * installer call run on the main thread.
 */
#include "engine/msi/win/msi_thread.h"

#include <windows.h>

#include <msi.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/msi/database_edits.h"
#include "engine/msi/run/installer_command_line.h"
#include "engine/msi/run/installer_log_header.h"
#include "engine/msi/run/installer_messages.h"
#include "engine/msi/run/installer_progress.h"
#include "engine/msi/run/property_handover.h"
#include "engine/msi/win/database_preparation.h"
#include "engine/msi/shortcut_pins.h"
#include "engine/msi/win/msi_library.h"
#include "engine/msi/win/shell_pins.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/context_extensions.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/interpreter/progress.h"
#include "engine/script/interpreter/worker_thread.h"
#include "engine/script/values/platform_mode.h"
#include "engine/session/session_state.h"
#include "engine/session/trace_log.h"
#include "engine/session/window_title.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox::msi {
namespace {

// Entry of the message table whose text is passed to finishMessage at the end of every run.
constexpr int kMsgGeneralFailure = 19;
constexpr DWORD kLogMode = 16351;        // every kind but files-in-use, verbose and extra debug
constexpr DWORD kLogAttributes = 3;      // append, flush every line
constexpr INSTALLUILEVEL kInternalUi = static_cast<INSTALLUILEVEL>(258);  // none, source resolution only
constexpr DWORD kMessageFilter = 32735;  // fatal exit to show dialog, files-in-use left out
// Pause between retries while another installation keeps Windows Installer busy.
constexpr DWORD kAnotherInstallWaitMs = 3141;
// Context name under which the run's finished and cancelled variables are written.
constexpr const char* kWorkerContext = "TMSIThread";
constexpr const char* kTempPackagesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\TempPackages";

// Case-insensitive suffix test; the size check keeps substr within the text.
bool endsWithIgnoreCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && equalsIgnoreCase(std::string_view(text).substr(text.size() - end.size()), end);
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
bool isFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Folder part with its trailing backslash, e.g. "C:\a\b.msi" gives "C:\a\"; empty when the path
// has no backslash.
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The short form of a folder, and whether it has to be quoted on the command
// line (no short form, or a blank in it).
std::string shortForm(const std::string& folder, bool& quoting) {
  char buffer[MAX_PATH + 1] = {};
  const DWORD length = GetShortPathNameA(folder.c_str(), buffer, MAX_PATH);
  // A length of zero means failure, and a length above MAX_PATH is the size the buffer would need;
  // in both cases the long form is kept and marked for quoting.
  if (length == 0 || length > MAX_PATH) {
    quoting = true;
    return folder;
  }
  std::string result = withBackslash(buffer);
  if (result.find(' ') != std::string::npos) quoting = true;
  return result;
}

void createFolders(const std::string& folder) {
  // The search starts at index 3 to pass a drive root such as "C:\", and each ancestor is created
  // in turn, e.g. "C:\a\b\" creates "C:\a" and then "C:\a\b". Only segments followed by a
  // backslash are created, and failures such as an existing folder are ignored.
  for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
    CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
}

std::string systemMessage(unsigned code) {
  char* text = nullptr;
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // FormatMessageA allocates the text itself, so it is freed with LocalFree; a code without a
  // system text yields an empty string.
  std::string result = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  return result;
}

// Date and time in the user's short date format and default time format, joined by a blank.
std::string dateTimeNow() {
  char date[128] = {}, time[128] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, sizeof date);
  GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, sizeof time);
  return std::string(date) + " " + time;
}

// What the message handler keeps between messages. Windows Installer calls
// it on its own threads, one message at a time.
struct HandlerState {
  // Guards every field: runInstaller, the worker and the installer's callback threads all touch
  // this state.
  std::mutex mutex;
  // Taken from SILENT before each run; it suppresses message boxes but not progress reports.
  bool silent = false;
  std::string caption;
  InstallerProgress progress;
  // The run's variable store, set by run() before the handler is installed, because
  // reportInstallerProgress dereferences it on every message.
  TVariableManager* store = nullptr;
  // Text of the latest message whose reaction is remembered; cleared by runInstaller and copied
  // into the outcome after the installer call.
  std::string lastInstallerMessage;
};

// One process-wide state, which is also the context handed to MsiSetExternalUIA.
HandlerState& handlerState() {
  static HandlerState state;
  return state;
}

// The progress report: the counters into the progress variables; false once
// the run has been cancelled.
bool reportInstallerProgress(HandlerState& state) {
  TVariableManager& store = *state.store;
  reportProgress(store, GetTickCount(), state.progress.actionText, state.progress.minimum, state.progress.total,
                 state.progress.progress);
  // Only the exact text FALSE lets the run continue.
  return store.Get(kCancelledVariable) == "FALSE";
}

// Icon flags for the message box; None adds no icon.
unsigned boxIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error: return message_box::kIconError;
    case BoxIcon::Warning: return message_box::kIconWarning;
    case BoxIcon::Question: return message_box::kIconQuestion;
    case BoxIcon::None: break;
  }
  return 0;
}

INT CALLBACK installerMessage(LPVOID context, UINT type, LPCSTR text) {
  auto& state = *static_cast<HandlerState*>(context);
  std::lock_guard lock(state.mutex);
  // The top byte of the type is the message kind, and the low three bytes carry the button and
  // icon style that goes on to the message box.
  const int kind = static_cast<int>(type >> 24);
  const std::string message = text ? text : "";
  const MessageReaction reaction = reactionTo(kind);
  int answer = reaction.answer;
  if (reaction.remembered) state.lastInstallerMessage = message;
  // Action start, action data and progress messages update the counters that
  // reportInstallerProgress publishes.
  if (kind == kKindActionStart) state.progress.applyActionStart(message);
  if (kind == kKindActionData) state.progress.applyActionData(message);
  if (kind == kKindProgress) state.progress.applyProgressMessage(message);
  if (reaction.showsBox && !state.silent) {
    EngineWindows& windows = engineWindows();
    const bool attention = reaction.taskbar != TaskbarMode::Unchanged;
    // The taskbar is flagged only while the box is showing, as an error or as plain attention
    // depending on the reaction.
    if (attention) windows.setTaskbarAttention(true, reaction.taskbar == TaskbarMode::Error);
    const std::string heading = reaction.heading ? messageTable().text(reaction.heading) : std::string();
    const unsigned style = (type & 0x00FFFFFFu) | boxIcon(reaction.icon);
    answer = windows.messageBox(boxText(heading, message), state.caption, style);
    if (attention) windows.setTaskbarAttention(false, false);
  }
  // Every message publishes progress, shown or not; after a cancel the handler answers cancel,
  // whatever the box returned.
  if (!reportInstallerProgress(state)) return kAnswerCancel;
  return answer;
}

// Deletes each value under the TempPackages key whose name contains the upper-cased product code;
// a missing key or one that cannot be opened for writing leaves everything as it is.
void deleteTemporaryPackages(const std::string& productCode) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTempPackagesKey, 0, KEY_READ | KEY_WRITE, &raw) != ERROR_SUCCESS) return;
  win::UniqueRegKey key(raw);
  DWORD count = 0;
  if (RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                       nullptr) != ERROR_SUCCESS)
    return;
  const std::string code = toUpperAscii(productCode);
  // Counts down from the last index, so deleting a value never shifts the indexes still to be
  // read.
  for (DWORD i = count; i-- > 0;) {
    char name[16384] = {};
    DWORD size = sizeof name;
    if (RegEnumValueA(raw, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) continue;
    if (std::string(name, size).find(code) != std::string::npos) RegDeleteValueA(raw, name);
  }
}

// The type is REG_EXPAND_SZ on the NT family and REG_SZ otherwise; the size includes the
// terminating null, and errors are ignored.
void writeText(HKEY key, const char* name, const std::string& value, bool ntFamily) {
  RegSetValueExA(key, name, 0, ntFamily ? REG_EXPAND_SZ : REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

// Removal runs: the product's registered sources point at this run's folders,
// so that Windows Installer finds the package where the engine put it.
void repairSourceList(const std::string& productCode, const RunPaths& paths, bool ntFamily) {
  const std::string packed = packedProductCode(productCode);
  // An empty packed code leaves the registry untouched.
  if (packed.empty()) return;
  // The per-user and the class-root product registrations are both updated where they exist.
  const std::pair<HKEY, std::string> roots[] = {{HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Installer\\Products\\"},
                                                {HKEY_CLASSES_ROOT, "Installer\\Products\\"}};
  for (const auto& [root, base] : roots) {
    const std::string sourceList = base + packed + "\\SourceList\\";
    auto open = [&](const std::string& path) {
      HKEY raw = nullptr;
      RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &raw);
      return win::UniqueRegKey(raw);
    };
    if (auto key = open(sourceList)) {
      char value[4096] = {};
      // One byte is held back, so the text read always stays null-terminated in the zeroed buffer.
      DWORD size = sizeof value - 1;
      std::string last;
      if (RegQueryValueExA(key.get(), "LastUsedSource", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS)
        last = value;
      const size_t semicolon = last.find_last_of(';');
      // Keeps everything up to the last semicolon and appends the installer folder, e.g.
      // "n;1;C:\old\" becomes "n;1;" plus the folder; a value without a semicolon is replaced by
      // the folder alone.
      last = (semicolon == std::string::npos ? std::string() : last.substr(0, semicolon + 1)) + paths.installerFolder;
      writeText(key.get(), "LastUsedSource", last, ntFamily);
    }
    if (auto key = open(sourceList + "Media\\")) {
      // MediaPackage is rewritten only if it already exists.
      if (RegQueryValueExA(key.get(), "MediaPackage", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        writeText(key.get(), "MediaPackage", paths.mediaPackagePath, ntFamily);
    }
    if (auto key = open(sourceList + "Net\\")) {
      // Net sources are numbered values, and the two new ones take the numbers after the largest
      // numeric name, e.g. names 1 and 3 give 4 for the installer folder and 5 for the data
      // folder; names that are not wholly numeric are ignored.
      long largest = 0;
      for (DWORD i = 0;; ++i) {
        char name[256] = {};
        DWORD size = sizeof name;
        if (RegEnumValueA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        char* end = nullptr;
        const long number = std::strtol(name, &end, 10);
        if (size && end && *end == '\0' && number > largest) largest = number;
      }
      const long next = largest + 1;
      writeText(key.get(), std::to_string(next).c_str(), paths.installerFolder, ntFamily);
      writeText(key.get(), std::to_string(next + 1).c_str(), paths.dataFolder, ntFamily);
    }
  }
}

// The user a patch source is registered for: DOMAIN\account of the process
// token on Windows NT, the logon name on Windows 9x (which has no tokens).
std::string processUserName(bool ntFamily) {
  if (!ntFamily) {
    char name[256] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
  }
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  win::UniqueHandle token(raw);
  DWORD size = 0;
  // The first call only reports the buffer size needed, and the second fills the buffer.
  GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (!GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) return {};
  char name[256] = {}, domain[256] = {};
  DWORD nameSize = sizeof name, domainSize = sizeof domain;
  SID_NAME_USE use{};
  // If the lookup fails, for instance because a name does not fit the buffers, the name comes back
  // empty and callInstaller adds no per-user source.
  if (!LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, name, &nameSize, domain,
                         &domainSize, &use))
    return {};
  return std::string(domain) + "\\" + name;
}

// Work the installer thread hands to the main thread and waits for (the
// shell's pin verbs belong to the thread that runs the windows).
class MainThreadCalls {
 public:
  // Publishes the work, wakes the main thread and blocks until runPending clears it. The work is
  // held by pointer, not copied, and it stays valid because this call does not return before it
  // has run.
  void call(const std::function<void()>& work, const std::function<void()>& wake) {
    std::unique_lock lock(mutex_);
    pending_ = &work;
    if (wake) wake();
    done_.wait(lock, [this] { return pending_ == nullptr; });
  }
  // On the main thread, between two looks at the worker.
  void runPending() {
    // The work runs without the lock held, and pending_ is cleared only after it finishes, which
    // is what releases the waiting worker.
    const std::function<void()>* work = nullptr;
    {
      std::lock_guard lock(mutex_);
      work = pending_;
    }
    if (!work) return;
    try {
      (*work)();
    } catch (...) {
      // Pins are a convenience; a failure never stops the installation.
    }
    {
      std::lock_guard lock(mutex_);
      pending_ = nullptr;
    }
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  const std::function<void()>* pending_ = nullptr;
};

// The worker of one run. execute() runs run() and turns a thrown error into a failed outcome.
// runInstaller reads outcome after the thread has finished and calls mainThread.runPending while
// it polls.
class TMSIThread final : public TWorkerThread {
 public:
  TMSIThread(Hooks hooks, const InstallerRunRequest& request, TVariableManager& store)
      : TWorkerThread(hooks), request_(request), store_(store), wake_(hooks.wake) {}
  // Joining in the destructor keeps the thread from outliving request_ and store_, which are
  // references.
  ~TMSIThread() override { join(); }

  RunOutcome outcome;
  MainThreadCalls mainThread;

 protected:
  void execute() override;

 private:
  void progress(const std::string& text, int64_t position, int64_t maximum) {
    reportProgress(store_, GetTickCount(), text, 0, maximum, position);
  }
  // Only the exact text TRUE counts as cancelled here.
  bool cancelled() const { return store_.Get(kCancelledVariable) == "TRUE"; }
  void run();
  void derivePaths();
  void writeHandOverFile();
  void writeLogHeader();
  unsigned callInstaller(MsiLibrary& library, const std::string& commandLine);
  unsigned removeThroughOpenedPackage(MsiLibrary& library);
  unsigned whileAnotherInstallRuns(const std::function<unsigned()>& call);

  // Pins (pin true) or unpins the entries of a pin list on the main thread;
  // flaggedOnly skips entries without pin places.
  void pinStep(const std::vector<std::string>& entries, bool pin, bool flaggedOnly);

  // Owned by the caller; runInstaller keeps both alive for the whole life of the worker.
  const InstallerRunRequest& request_;
  TVariableManager& store_;
  std::function<void()> wake_;
  RunPaths paths_;
  std::string handOverPath_;
  std::vector<std::string> variables_;
};

// The installer folder is the database's folder in short form. For a package, the data folder is
// created if it is missing. For a .msp patch, the patch source folder is recorded instead, in
// short form when it exists. The data folder is shortened only if it exists, and the media package
// path is derived from its final form.
void TMSIThread::derivePaths() {
  paths_.installerFolder = shortForm(folderOf(request_.databasePath), paths_.installerQuoting);
  std::string data = withBackslash(request_.dataFolder);
  if (!endsWithIgnoreCase(request_.databasePath, ".msp")) {
    if (!isFolder(data)) createFolders(data);
  } else if (isFolder(request_.patchSourceFolder)) {
    paths_.patchSourceFolder = shortForm(withBackslash(request_.patchSourceFolder), paths_.dataQuoting);
  } else {
    paths_.patchSourceFolder = withBackslash(request_.patchSourceFolder);
  }
  if (isFolder(data)) data = shortForm(data, paths_.dataQuoting);
  paths_.dataFolder = data;
  paths_.mediaPackagePath = mediaPackagePathOf(paths_.dataFolder);
}

void TMSIThread::writeHandOverFile() {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(MAX_PATH, temp);
  // The hand-over file sits in the temp folder under the product code, and execute() deletes it
  // once the run ends.
  handOverPath_ = withBackslash(temp) + request_.productCode;
  HandOverInput input;
  input.mode = request_.patch ? RunMode::Patch : request_.install ? RunMode::Install : RunMode::Remove;
  input.paths = paths_;
  input.properties = request_.properties;
  input.variables = request_.variables;
  HandOverServices services;
  services.expand = [this](std::string_view text) { return ExpandText(store_, text); };
  services.exists = [](const std::string& path) { return exists(path); };
  services.isReserved = [](std::string_view name) { return isReservedProperty(name); };
  {
    // The handler's silent flag and caption are set before the handler is installed, so every
    // message sees this run's values.
    HandlerState& state = handlerState();
    std::lock_guard lock(state.mutex);
    state.silent = toUpperAscii(store_.Get("SILENT")) == "TRUE";
    state.caption = store_.Get("TITLE");
  }
  writeFileBytes(handOverPath_, handOverText(input, services));
}

void TMSIThread::writeLogHeader() {
  const std::string path = startupSettings().commandLine.logPath;
  // Without a log path on the command line no header is written; otherwise the log's folders are
  // created first.
  if (path.empty()) return;
  createFolders(folderOf(path));
  LogHeaderInput header;
  header.wizardTitle = windowTitle(store_.Get("TITLE"), logoFlag(store_.Get("KELD_LOGO")));
  header.dateTime = dateTimeNow();
  header.variables = commaText(request_.variables);
  header.properties = commaText(request_.properties);
  header.databasePath = request_.databasePath;
  header.productCode = request_.productCode;
  header.dataFolder = paths_.dataFolder;
  header.mediaPackagePath = paths_.mediaPackagePath;
  header.installerFolder = paths_.installerFolder;
  traceLog().block(path, logHeaderLines(header), request_.ntFamily);
}

void TMSIThread::pinStep(const std::vector<std::string>& entries, bool pin, bool flaggedOnly) {
  if (entries.empty()) return;
  // The work captures entries by reference, which holds because mainThread.call blocks until the
  // main thread has run it.
  const std::function<void()> work = [&] {
    for (const std::string& text : entries) {
      const PinEntry entry = parsePinEntry(text);
      if (flaggedOnly && entry.flags.empty()) continue;
      applyShortcutPins(entry, pin, [](const std::string& line) { trace(line); });
    }
  };
  mainThread.call(work, wake_);
}

unsigned TMSIThread::whileAnotherInstallRuns(const std::function<unsigned()>& call) {
  std::string dots;
  for (;;) {
    const unsigned result = call();
    if (result != kInstallAnotherInProgress) return result;
    // The busy text cycles through one to three dots, e.g. ".", "..", "...", then "." again; a
    // cancel during the wait returns the busy result.
    dots = dots.size() >= 3 ? "." : dots + ".";
    progress("Windows Installer" + dots, 100, 100);
    Sleep(kAnotherInstallWaitMs);
    if (cancelled()) return result;
  }
}

unsigned TMSIThread::callInstaller(MsiLibrary& library, const std::string& commandLine) {
  // Set before any branch, so the outcome records the call even when it fails.
  outcome.installerCalled = true;
  if (request_.patch) {
    const std::string source = paths_.patchSourceFolder;
    // A patch first registers its source folder for the product, once with no user name and once
    // for the process's user when one is found, and then unpins the previous entries that carry
    // pin places.
    MSI_CALL(library, MsiSourceListAddSourceA)(request_.productCode.c_str(), nullptr, 0, source.c_str());
    const std::string user = processUserName(request_.ntFamily);
    if (!user.empty())
      MSI_CALL(library, MsiSourceListAddSourceA)(request_.productCode.c_str(), user.c_str(), 0, source.c_str());
    pinStep(installerProperties().previousPins, false, true);
    // The patch is applied once, without the busy retry that package runs get.
    return MSI_CALL(library, MsiApplyPatchA)(request_.databasePath.c_str(), nullptr, INSTALLTYPE_DEFAULT,
                                             commandLine.c_str());
  }
  const bool removal = !request_.install && !request_.advertise;
  // A removal outside the NT family goes through an opened package instead of MsiInstallProductA.
  if (removal && !request_.ntFamily) return removeThroughOpenedPackage(library);
  pinStep(installerProperties().previousPins, false, true);
  return whileAnotherInstallRuns([&] {
    return MSI_CALL(library, MsiInstallProductA)(request_.databasePath.c_str(), commandLine.c_str());
  });
}

// Windows 9x: the removal runs in a package opened here, with its properties
// set one by one. A property that does not take ends the run before anything
// is done: without REMOVE the package would install instead.
unsigned TMSIThread::removeThroughOpenedPackage(MsiLibrary& library) {
  // The package handle is closed when the function returns, after the reboot modes have been read.
  MsiHandle package(library);
  const unsigned opened = MSI_CALL(library, MsiOpenPackageA)(request_.databasePath.c_str(), package.out());
  if (opened != ERROR_SUCCESS) return opened;
  for (const auto& [name, value] : windows9xRemovalProperties(store_.Get("ALLUSERS"), paths_)) {
    const unsigned set = MSI_CALL(library, MsiSetPropertyA)(package.get(), name.c_str(), value.c_str());
    if (set != ERROR_SUCCESS) return set;
  }
  pinStep(installerProperties().previousPins, false, true);
  const unsigned result =
      whileAnotherInstallRuns([&] { return MSI_CALL(library, MsiDoActionA)(package.get(), "INSTALL"); });
  // The reboot flags are read from the still-open package, and only after a success.
  if (result == kInstallSuccess) {
    auto mode = MSI_CALL(library, MsiGetMode);
    recordRunModeReboot(outcome, result, mode(package.get(), static_cast<MSIRUNMODE>(kRunModeRebootAtEnd)),
                        mode(package.get(), static_cast<MSIRUNMODE>(kRunModeRebootNow)));
  }
  return result;
}

// Any std::exception from run() becomes a failed outcome with its text, and the hand-over file is
// deleted whenever its path was set.
void TMSIThread::execute() {
  try {
    run();
  } catch (const std::exception& error) {
    // msi.dll or one of its functions missing: the run failed with that text.
    outcome.error = true;
    outcome.message = error.what();
  }
  if (!handOverPath_.empty()) DeleteFileA(handOverPath_.c_str());  // 16
}

void TMSIThread::run() {
  MsiLibrary& library = msiLibrary();
  deleteTemporaryPackages(request_.productCode);  // 1
  derivePaths();  // 2
  progress("Windows Installer", 0, 100);  // 3
  // A hand-over file that cannot be written does not stop the run.
  try {
    writeHandOverFile();  // 4
  } catch (const std::exception&) {
    // The product's custom actions go without it.
  }
  progress("Windows Installer", 50, 100);  // 5, 6
  // Patches only get the platform and the word count; packages get the full preparation, with the
  // setup package's codes as the instance identity.
  if (!request_.patch) {
    DatabasePreparation preparation;
    preparation.languageSelected = request_.languageSelected;
    preparation.platformMode = PlatformMode();
    const SetupPackage& package = setupPackage();
    preparation.identity = {package.productCode, package.revisionCode};
    prepareInstallerDatabase(library, request_.databasePath, installerProperties(), preparation);
    progress("Windows Installer", 100, 100);
  } else {
    matchDatabasePlatform(library, request_.databasePath, PlatformMode());
    setWordCount(library, request_.databasePath);
  }
  constexpr INSTALLSTATE kInstalled = INSTALLSTATE_DEFAULT;  // 7
  // Read before the call, so the command line knows whether the product was already installed.
  const bool installed = MSI_CALL(library, MsiQueryProductStateA)(request_.productCode.c_str()) == kInstalled;
  // A cancel before this point skips the installer call and the pin steps, but the outcome still
  // gets its final message.
  if (!cancelled()) {  // 8
    writeLogHeader();  // 9
    const std::string log = startupSettings().commandLine.logPath;
    if (!log.empty()) MSI_CALL(library, MsiEnableLogA)(kLogMode, log.c_str(), kLogAttributes);
    MSI_CALL(library, MsiSetInternalUI)(kInternalUi, nullptr);  // 10
    {
      HandlerState& state = handlerState();
      std::lock_guard lock(state.mutex);
      // The store is set before the handler is installed, because every message reports progress
      // through it.
      state.store = &store_;
    }
    // From here, Windows Installer's messages go to installerMessage with the shared state as
    // context, until the handler is removed right after the call.
    MSI_CALL(library, MsiSetExternalUIA)(installerMessage, kMessageFilter, &handlerState());
    const bool removal = !request_.install && !request_.advertise && !request_.patch;
    if (removal) repairSourceList(request_.productCode, paths_, request_.ntFamily);  // 11
    CommandLineInput input;  // 12
    // Advertise runs are built as install command lines; only a run that neither installs,
    // advertises nor patches is a removal.
    input.mode = request_.patch ? RunMode::Patch : (request_.install || request_.advertise) ? RunMode::Install
                                                                                            : RunMode::Remove;
    input.advertise = request_.advertise;
    input.productInstalled = installed;
    input.advertisedMarker = isFolder(request_.advertisedMarker);
    input.allUsers = store_.Get("ALLUSERS");
    input.disableRollback = store_.Get("KELD_DISABLE_ROLLBACK");
    input.disableRestartManager = store_.Get("KELD_DISABLE_VISTA_RESTART_MANAGER");
    input.installLocation = request_.installLocation;
    input.paths = paths_;
    const unsigned result = callInstaller(library, installerCommandLine(input));
    MSI_CALL(library, MsiSetExternalUIA)(nullptr, 0, nullptr);
    recordInstallerResult(outcome, result, systemMessage(result));  // 13
    // A required or started reboot still counts as success.
    const bool succeeded =
        result == kInstallSuccess || result == kInstallRebootRequired || result == kInstallRebootInitiated;
    // A successful install or patch pins the new entries, and a failed removal re-pins the
    // previous ones, which were unpinned before the call.
    if (succeeded && !removal)  // 14
      pinStep(installerProperties().newPins, true, false);
    else if (!succeeded && removal)
      pinStep(installerProperties().previousPins, true, false);
    {
      HandlerState& state = handlerState();
      std::lock_guard lock(state.mutex);
      outcome.lastInstallerMessage = state.lastInstallerMessage;
    }
  }
  finishMessage(outcome, messageTable().text(kMsgGeneralFailure));  // 15
}

}  // namespace

// Joins entries with commas and quotes any entry that holds a control character, a blank, a comma
// or a quote, doubling its quotes, e.g. a, b c and x"y give a,"b c","x""y"; an empty entry stays
// empty between commas.
std::string commaText(const std::vector<std::string>& entries) {
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (i) text += ',';
    bool quote = false;
    for (unsigned char c : entry)
      if (c <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      text += entry;
      continue;
    }
    text += '"';
    for (char c : entry) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

// Runs one installer pass on a worker and blocks the calling thread until it ends, keeping the
// pages and the main-thread calls going meanwhile.
InstallerRunResult runInstaller(CommandContext& context, const InstallerRunRequest& request) {
  TVariableManager& store = context.variables();
  // 1: the progress page's folder is the current one while the installer runs.
  struct CurrentFolder {
    char previous[MAX_PATH + 1] = {};
    CurrentFolder() { GetCurrentDirectoryA(MAX_PATH, previous); }
    // Restores the previous current folder on every exit, exceptions included.
    ~CurrentFolder() { SetCurrentDirectoryA(previous); }  // 5
  } currentFolder;
  if (!request.dialogFilePath.empty()) SetCurrentDirectoryA(folderOf(request.dialogFilePath).c_str());
  // 3
  context.writeVariable(kFinishedVariable, "FALSE", kWorkerContext);
  context.writeVariable(kCancelledVariable, "FALSE", kWorkerContext);
  {
    HandlerState& state = handlerState();
    std::lock_guard lock(state.mutex);
    state.lastInstallerMessage.clear();
  }
  reportProgress(store, GetTickCount(), "", 0, 0, -1);
  DelegatedProgressScope delegated(context);
  // 4
  const bool silent = context.silent();
  const DWORD mainThread = GetCurrentThreadId();
  TWorkerThread::Hooks hooks;
  // Puts a WM_NULL into the main thread's queue, so that a wait on that queue returns and the loop
  // reaches runPending.
  hooks.wake = [mainThread] { PostThreadMessageA(mainThread, WM_NULL, 0, 0); };
  TMSIThread worker(std::move(hooks), request, store);
  // A page's timer copies the user's cancel into KELD_thCancelled; a run
  // without one (silent) gets it copied here, a cancel that came before the
  // run included.
  bool cancelSeen = false;
  // Acts on a user cancel only once: it sets the cancelled variable and terminates the worker, and
  // cancelSeen keeps later polls from repeating this.
  auto lookAtCancel = [&] {
    if (cancelSeen || !TextToBool(store.Get(kIsCancelledVariable))) return;
    cancelSeen = true;
    context.writeVariable(kCancelledVariable, "TRUE", kWorkerContext);
    worker.terminate();
  };
  lookAtCancel();
  worker.start();
  // A silent run polls every 50 ms. Otherwise each poll waits 1 ms and lets waitStep serve the
  // pages. Each poll then runs any pending main-thread call, since a worker inside pinStep waits
  // for it.
  while (!worker.waitFinished(std::chrono::milliseconds(silent ? 50 : 1))) {
    if (!silent) context.waitStep();
    worker.mainThread.runPending();
    lookAtCancel();
  }
  worker.join();
  context.writeVariable(kFinishedVariable, "TRUE", kWorkerContext);
  // 6
  InstallerRunResult result;
  // The result combines the worker's outcome with whether the run ended cancelled.
  result.result = runResult(worker.outcome, store.Get(kCancelledVariable) == "TRUE");
  result.message = worker.outcome.message;
  return result;
}

}  // namespace kox::msi
