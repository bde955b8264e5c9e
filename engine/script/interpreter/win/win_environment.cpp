/*
 * Provides the Windows side of a script run. It pumps the message queue and writes the locale date
 * and time into variables. It keeps the uninstall link and engine cache variables in step with
 * ALLUSERS and OVERRIDECACHE, and it handles cache overrides, new instances, languages, restarts,
 * resume entries, web media fetches and error boxes. Variable writes go through WriteVariable with
 * the shared WriteProtection. Changes that alter the run's identity or cache call back into the
 * bootstrap through bootstrapAgain_, and a run whose setup media vanished ends through postRun_
 * and ExitProcess.
 */
#include "engine/script/interpreter/win/win_environment.h"

#include <cstdlib>

#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/guid.h"
#include "engine/base/win/handle.h"
#include "engine/dialogs/win/dialog_engine.h"
#include "engine/media/media_environment.h"
#include "engine/media/web/win/web_media_service.h"
#include "engine/media/web/win/web_media_windows.h"
#include "engine/msi/win/apply_commands.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/files/text_file_reader.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/script_store.h"
#include "engine/session/session_state.h"
#include "engine/session/support_folder.h"
#include "engine/session/trace_log.h"
#include "engine/session/window_title.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

// Test runs set this to a file: a restart request is appended to it instead
// of restarting the machine that runs the tests.
constexpr const char* kRestartLogVariable = "KOX_TEST_RESTART_LOG";

// Returns the current date in the user's short date format, or the time in the user's default time
// format, and an empty string if the call fails.
std::string localeText(bool date) {
  char buffer[128] = {};
  const int length = date ? GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, buffer, sizeof(buffer))
                          : GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, sizeof(buffer));
  return length > 0 ? std::string(buffer) : std::string();
}

// Enables the shutdown privilege in the process token, which ExitWindowsEx needs for a reboot; any
// failing step returns without enabling it.
void enableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw)) return;
  win::UniqueHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(raw, FALSE, &privileges, 0, nullptr, nullptr);
}

// Creates a folder and its missing parents; returns the ones it created,
// outermost first. Empty optional on failure.
std::optional<std::vector<std::string>> createFolders(const std::string& folder) {
  std::vector<std::string> created;
  // The trailing backslash makes the loop also visit the full folder. For example, C:\a\b becomes
  // C:\a\b\, which gives the prefixes C: (skipped as a drive), C:\a and C:\a\b, each created if
  // absent.
  std::string path = withBackslash(folder);
  for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (part.empty() || part.back() == ':' || part == "\\" || folderExists(part)) continue;
    // A failed creation still counts as success when the folder exists afterwards.
    if (!CreateDirectoryA(part.c_str(), nullptr) && !folderExists(part)) return std::nullopt;
    created.push_back(part);
  }
  // The result counts only if the full folder exists at the end.
  return folderExists(path) ? std::optional(created) : std::nullopt;
}

}  // namespace

// The title starts from the product title without a logo; setWindowTitle replaces it later.
WinRunEnvironment::WinRunEnvironment(RunIdentity& identity, ScriptStore& script, WriteProtection& protection,
                                     std::function<void()> bootstrapAgain, std::function<void()> postRun)
    : identity_(identity),
      script_(script),
      protection_(protection),
      bootstrapAgain_(std::move(bootstrapAgain)),
      postRun_(std::move(postRun)),
      title_(windowTitle(identity.productTitle, false)),
      plugins_(identity, variableStore()) {}

// Drains every queued message without blocking.
void WinRunEnvironment::processMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Handles at most one message. If the queue is empty it blocks until one arrives, and it returns
// without dispatching when the wake-up leaves nothing to remove.
void WinRunEnvironment::waitStep() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    WaitMessage();
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

uint64_t WinRunEnvironment::tickCount() { return GetTickCount(); }

void WinRunEnvironment::trace(const std::string& line) { kox::trace(line); }

void WinRunEnvironment::setLogPath(const std::string& path) { traceLog().setPath(path); }

void WinRunEnvironment::setWindowTitle(const std::string& title, bool logo) { title_ = windowTitle(title, logo); }

void WinRunEnvironment::applyCacheOverride(TVariableManager& store, const std::string& folder) {
  const auto created = createFolders(folder);
  // On failure, OVERRIDECACHE is cleared with the context "Failed Cache Override" and the
  // bootstrap is not run again.
  if (!created) {
    WriteVariable(store, "OVERRIDECACHE", "", "Failed Cache Override", protection_);
    return;
  }
  WriteVariable(store, "OVERRIDECACHE", withBackslash(folder), kInjectOverrideContext, protection_);
  // The bootstrap runs again with the new override in place.
  bootstrapAgain_();
  // The folders only served as a test that the override can be created.
  for (auto it = created->rbegin(); it != created->rend(); ++it) RemoveDirectoryA(it->c_str());
  // Resets the remembered override so the next refreshCacheLinks call skips its early return and
  // recomputes the links.
  lastOverride_ = "\x01";
}

bool WinRunEnvironment::transformInstance() {
  const std::string& name = identity_.executableName;
  // A patch file named after the executable and placed beside it blocks the new instance: for
  // setup.exe that file is setup.msp in the executable folder.
  if (fileExists(identity_.executableFolder + name.substr(0, name.find_last_of('.')) + ".msp")) return false;
  // Fresh product and revision codes make this a new instance. It is marked as such both in the
  // identity and in the installer properties before the bootstrap runs again.
  identity_.productCode = win::newGuidText();
  identity_.revisionCode = win::newGuidText();
  identity_.newInstance = true;
  installerProperties().instance = InstanceState{true, false, {}};
  bootstrapAgain_();
  return true;
}

void WinRunEnvironment::refreshClock(TVariableManager& store) {
  // Counts seconds since boot from GetTickCount, so DATE and TIME are rewritten at most once per
  // second.
  const uint64_t second = GetTickCount() / 1000;
  if (second == lastClockSecond_) return;
  lastClockSecond_ = second;
  WriteVariable(store, "DATE", localeText(true), "Initialization", protection_);
  WriteVariable(store, "TIME", localeText(false), "Initialization", protection_);
}

void WinRunEnvironment::applyLanguage(const std::string& language) {
  const StartupSettings& settings = startupSettings();
  // The dialogs get their translations before the tables are moved into the script store, which
  // owns them afterwards.
  TranslationTables tables = TranslationTables::load(settings.supportFolder, identity_.productTitle, language);
  // The dialogs translate their texts from the same tables, by dialog and control name.
  dialogEngine().setTranslations(DialogTranslations(language, tables.dialogMap(), tables.keys(), tables.translated()));
  script_.setTranslations(std::move(tables));
  const std::string shared = settings.supportFolder + "shared.translations." + language;
  // The shared message translations are optional; without a readable file the message table is
  // left as it is.
  if (std::optional<std::string> text = readFileIfReadable(shared)) messageTable().applyLanguageFile(*text, language);
}

void WinRunEnvironment::refreshCacheLinks(TVariableManager& store) {
  const std::string allUsers = store.Get("ALLUSERS");
  const std::string override = store.Get("OVERRIDECACHE");
  const uint64_t second = GetTickCount() / 1000;
  // The registry behind the cache root changes only through the run itself.
  if (allUsers == lastAllUsers_ && override == lastOverride_ && second == lastLinksSecond_) return;
  // Remembers the inputs, so a later call in the same second with the same ALLUSERS and
  // OVERRIDECACHE is skipped.
  lastAllUsers_ = allUsers;
  lastOverride_ = override;
  lastLinksSecond_ = second;
  // With a patch cache name, the links come from the product's uninstall entry, found by TITLE in
  // the machine or user hive depending on ALLUSERS.
  if (!identity_.patchCacheName.empty()) {
    const HKEY root = TextToBool(allUsers) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::string link = readRegistryText(root,
                                        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                            store.Get("TITLE"),
                                        "UninstallString")
                           .value_or("");
    // Quotes are stripped so the folder can be cut out of the command text.
    std::erase(link, '"');
    WriteVariable(store, "UNINSTALLLINK", link, "Bootstrap", protection_);
    // The folder is everything up to and including the last backslash: C:\x\setup.exe gives C:\x\,
    // and an empty or backslash-free link gives an empty ENGINECACHE.
    WriteVariable(store, "ENGINECACHE", link.substr(0, link.find_last_of('\\') + 1), "Bootstrap", protection_);
    return;
  }
  // Otherwise both variables point into the engine cache folder, with the link being the
  // executable stored there.
  const std::string folder = engineCacheFolder(store, identity_, TextToBool(allUsers));
  WriteVariable(store, "UNINSTALLLINK", folder + identity_.executableName, "Bootstrap", protection_);
  WriteVariable(store, "ENGINECACHE", folder, "Bootstrap", protection_);
}

void WinRunEnvironment::requestRestart() {
  char logPath[MAX_PATH] = {};
  // When the test variable names a file, the request is only logged there and the machine keeps
  // running.
  if (GetEnvironmentVariableA(kRestartLogVariable, logPath, sizeof(logPath)) > 0) {
    appendFileBytes(logPath, "restart\r\n");
    return;
  }
  enableShutdownPrivilege();
  ExitWindowsEx(EWX_REBOOT, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED);
}

void WinRunEnvironment::writeResumeEntry(bool allUsers, const std::string& valueName, const std::string& command) {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kRunOnceKey, 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, &raw, nullptr) != ERROR_SUCCESS)
    return;
  win::UniqueRegKey key(raw);
  // The size counts the terminating null, which REG_SZ data includes.
  RegSetValueExA(raw, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>(command.size() + 1));
}

WinRunEnvironment::~WinRunEnvironment() = default;

void WinRunEnvironment::fetchWebMedia(CommandContext& context, const std::string& blockFolder,
                                      const WebMediaBlock& block) {
  // The service is built once, at the first fetch, and reused afterwards; its cache root reads the
  // variable store of that first fetch's context.
  if (!webMedia_) {
    media::WebMediaRun run;
    run.revisionCode = identity_.revisionCode;
    TVariableManager& store = context.variables();
    run.cacheRoot = [this, &store](bool allUsers) { return cacheRoot(store, identity_, allUsers); };
    run.extraction = media::currentMediaExtractEnvironment("");
    run.setCompression = [](const std::string& folder, bool compressed) { msi::setFolderCompression(folder, compressed); };
    // Setup media is kept only in build mode 2, and only when the build constant #CACHESOURCES#
    // expands to TRUE in any letter case.
    run.keepSetupMedia =
        identity_.buildMode == 2 && equalsIgnoreCase(script_.expandBuildConstants("#CACHESOURCES#"), "TRUE");
    webMedia_ = std::make_unique<media::WebMediaService>(std::move(run));
  }
  std::string handle = context.readVariable("WINDOWHANDLE");
  // WINDOWHANDLE holds the owner window as decimal text; text that doesn't parse gives 0, which is
  // a null owner.
  HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(handle.c_str(), nullptr, 10)));
  media::WebMediaWindows windows(owner);
  webMedia_->fetch(context, blockFolder, block, &windows);
  // After each fetch, the media data folder follows the service's folder.
  identity_.mediaDataFolder = webMedia_->mediaDataFolder();
}

void WinRunEnvironment::showMediaError(const std::string& text) {
  // Silent runs show no media error at all; otherwise the task bar is flagged while the box is up
  // and reset afterwards.
  if (protection_.silent) return;
  engineWindows().setTaskbarAttention(true, true);
  engineWindows().messageBox(text, title_, MB_OK | MB_ICONERROR);
  engineWindows().setTaskbarAttention(false, false);
}

void WinRunEnvironment::showRuntimeError(const std::string& text) {
  // Unlike showMediaError, this box has no owner and appears even in silent runs.
  MessageBoxA(nullptr, text.c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

std::string WinRunEnvironment::singleInstanceMarker() const {
  return startupSettings().tempFolder + identity_.revisionCode + ".kox";
}

void WinRunEnvironment::finishRun() {
  // The marker file is removed only when setSingleInstance(true) was called.
  if (singleInstance_) DeleteFileA(singleInstanceMarker().c_str());
  // The one text file "Read from Text File" keeps open between calls.
  closeScriptReadFile();
}

bool WinRunEnvironment::setupMediaRemoved() {
  const std::string& folder = identity_.executableFolder;
  // The first three characters are taken as the drive root, such as E:\; shorter paths count as
  // not removed.
  if (folder.size() < 3) return false;
  const std::string drive = folder.substr(0, 3);
  // The media counts as removed only when it is not on a fixed drive and the folder no longer
  // exists.
  return GetDriveTypeA(drive.c_str()) != DRIVE_FIXED && !folderExists(folder);
}

// Ends the process: it runs the post-run, writes the closing trace sections, frees the package
// lists, deletes the cached support folder and exits with exitCode.
void WinRunEnvironment::completeRemovedMediaRun(int exitCode) {
  postRun_();
  kox::trace("  </RunScript>");
  kox::trace("  <Free>");
  SetupPackage& package = setupPackage();
  for (auto* list : {&package.commandNames, &package.commandIds, &package.disabledFlags, &package.commandMediaFolders,
                     &package.pluginCommands})
    std::vector<std::string>().swap(*list);
  kox::trace("  </Free>");
  kox::trace("  <CachedSupportDir>");
  removeFolderTree(startupSettings().supportFolder);
  kox::trace("  </CachedSupportDir>");
  kox::trace("  <RemovableMediaPrematureEject>");
  kox::trace("  </RemovableMediaPrematureEject>");
  kox::trace("</Velmora>");
  ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace kox
