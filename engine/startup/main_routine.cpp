/*
 * Runs the setup start-up as a fixed series of steps on one MainRoutine. It derives paths from the
 * executable's own location, reads the command line and trace log path, and may show splash and
 * progress windows. It then reads the package behind the executable, fills a fresh support folder
 * from the ".res" archive and the database copy, preloads dialogs and runs the script. A step
 * returning an ExitCode ends the run with that code after a message box unless silent; an
 * exception gives 11 and is followed by removal of the support folder.
 */
#include "engine/startup/main_routine.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/startup/engine_seams.h"
#include "engine/session/session_state.h"
#include "engine/startup/startup_windows.h"
#include "engine/session/support_folder.h"
#include "engine/session/trace_log.h"
#include "engine/session/user_language.h"
#include "engine/session/window_title.h"

extern "C" {
// The C runtime's already split arguments.
extern int __argc;
extern char** __argv;
}

namespace kox {
namespace {

using ExitCode = std::optional<int>;  // a value ends the run early with that code

// Codes returned by run: 11 for any exception, each of the others for one step's early stop.
constexpr int kExitException = 11;
constexpr int kExitNoPackage = 13;
constexpr int kExitNoArchive = 14;
constexpr int kExitExtractionFailed = 15;
constexpr int kExitNoDatabase = 16;

// A folder of the same name does not count as a file.
bool fileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Starts at MAX_PATH and doubles while the name fills the whole buffer, since a truncated name
// returns the buffer size; a 300-character path is read at 260, then at 520. A zero result throws.
std::string moduleFileName(HMODULE module) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    DWORD length = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw EngineError("Unable to find the program's own path: " + win::systemErrorText());
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Keeps the state the steps share: the process-wide settings, the two startup windows and whether
// they exist. run calls the steps in order, and later steps use fields earlier ones set, such as
// tempFolder before the support folder is created and supportFolder before extraction.
class MainRoutine {
 public:
  int run();

 private:
  void adjustOperatingSystem();
  void restrictToFirstProcessor();
  void establishFolders();
  void applyLibraryLanguageFile();
  void readCommandLine();
  void createStartupWindows();
  ExitCode readPackage();
  void createSupportFolderStep();
  ExitCode extractArchive();
  ExitCode checkDatabase();
  void copyDatabase();
  void preloadDialogs();
  void destroyStartupWindows();
  int runTheScript();
  void removeSupportFolder();

  ExitCode fail(int code, const std::string& message);
  int reportUnexpected(const std::string& what);
  // The title here never uses the logo flag.
  std::string title() const { return windowTitle(setupPackage().productTitle, false); }
  bool silent() const { return settings_.commandLine.silent; }
  bool windowsExist() const { return windowsCreated_; }

  // Bound to the process-wide settings, so every step fills startupSettings directly.
  StartupSettings& settings_ = startupSettings();
  TSetupSplash splash_;
  TSetupInit init_;
  bool windowsCreated_ = false;
};

// Step 1: registry adjustments for Windows 7 and Vista; failures are ignored.
void MainRoutine::adjustOperatingSystem() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // On failure the registry is left untouched.
  if (!GetVersionExA(&info)) return;
#pragma GCC diagnostic pop
  std::string exePath;
  try {
    exePath = moduleFileName(nullptr);
  } catch (const EngineError&) {
    return;
  }
  // npos + 1 wraps to 0, so a path without a backslash keeps the whole name.
  const std::string exeName = exePath.substr(exePath.find_last_of('\\') + 1);
  // Version 6.1 and above counts as Windows 7 or later and exactly 6.0 as Vista; older versions
  // change nothing.
  const bool seven = info.dwMajorVersion > 6 || (info.dwMajorVersion == 6 && info.dwMinorVersion >= 1);
  const bool vista = info.dwMajorVersion == 6 && info.dwMinorVersion == 0;
  HKEY raw = nullptr;
  if (seven) {
    // Keeps the setup program off the taskbar's jump lists.
    std::string key = "Applications\\" + exeName;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) ==
        ERROR_SUCCESS) {
      win::UniqueRegKey owned(raw);
      // Writes an empty string; the size 1 covers its terminating zero.
      RegSetValueExA(raw, "IsHostApp", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    }
  } else if (vista) {
    // Keeps the Program Compatibility Assistant from asking about the setup.
    const char* key = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &raw, nullptr) == ERROR_SUCCESS) {
      win::UniqueRegKey owned(raw);
      DWORD value = 32;
      // The value is named by the executable's full path.
      RegSetValueExA(raw, exePath.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    }
  }
}

// Step 2: only when the kernel has the function.
void MainRoutine::restrictToFirstProcessor() {
  using SetAffinity = BOOL(WINAPI*)(HANDLE, DWORD_PTR);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return;
  auto setAffinity = reinterpret_cast<SetAffinity>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessAffinityMask")));
  // Mask 1 allows only the first processor.
  if (setAffinity) setAffinity(GetCurrentProcess(), 1);
}

// Step 3.
void MainRoutine::establishFolders() {
  // Cleared first, so a support folder name is set only by step 8.
  settings_.supportFolder.clear();
  settings_.executablePath = moduleFileName(nullptr);
  const size_t slash = settings_.executablePath.find_last_of('\\');
  settings_.executableFolder = settings_.executablePath.substr(0, slash + 1);
  std::string fileName = settings_.executablePath.substr(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  // Only the last dot is cut, so a.b.exe gives a.b; a name without a dot is kept whole.
  settings_.executableBaseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  char temp[MAX_PATH + 1] = {};
  // A length above MAX_PATH means the buffer was too small, and zero means failure; both are taken
  // as no path.
  DWORD length = GetTempPathA(MAX_PATH, temp);
  settings_.tempFolder = withBackslash(std::string(temp, length <= MAX_PATH ? length : 0));
  // The folder is created in case it is missing; an empty name is not.
  if (!settings_.tempFolder.empty()) CreateDirectoryA(settings_.tempFolder.c_str(), nullptr);
}

// Step 4: a language text appended behind the archive library's image.
void MainRoutine::applyLibraryLanguageFile() {
  // The library is optional; without it the English texts stay.
  win::UniqueModule library(LoadLibraryA((settings_.executableFolder + "kox.lib").c_str()));
  if (!library) return;
  try {
    // The data behind the library's image is copied to lang.loc in the temporary folder and read
    // back from there.
    ImageTailReader languageFile(moduleFileName(library.get()), settings_.tempFolder + "lang.loc");
    if (!languageFile.measure()) return;
    languageFile.copyOut();
    messageTable().applyLanguageFile(languageFile.readCopy(), userLanguageName());
  } catch (const EngineError&) {
    // A library we cannot read simply leaves the English texts in place.
  }
}

// Step 5.
void MainRoutine::readCommandLine() {
  // Set before parsing, so the command line cannot change it.
  settings_.archivePath = settings_.executableFolder + settings_.executableBaseName + ".res";
  std::vector<std::string> args;
  // Index 0, the program's own name, is skipped.
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  settings_.commandLine = parseCommandLine(GetCommandLineA(), args);
  // An empty log path leaves tracing off.
  traceLog().setPath(settings_.commandLine.logPath);
}

// Step 6.
void MainRoutine::createStartupWindows() {
  // These tags are written even in silent mode, before the window check.
  trace("<Velmora>");
  trace("  <SetupSplash>");
  if (silent() || settings_.commandLine.noStartupWindows) return;
  init_.create(messageTable().text(kMsgInitCaption), messageTable().text(kMsgInitLabel));
  // Set once the progress window exists, even if the splash then fails to load.
  windowsCreated_ = true;
  const std::string bitmap = settings_.executableFolder + "setup.bmp";
  // Without a loadable setup.bmp beside the executable, the progress window is centred on its own.
  if (fileExists(bitmap) && splash_.load(bitmap)) {
    splash_.showCentred();
    init_.placeBesideSplash(splash_.bounds());
  } else {
    init_.centre();
  }
  init_.show();
}

ExitCode MainRoutine::fail(int code, const std::string& message) {
  // A silent run shows nothing and only returns the code.
  if (!silent()) MessageBoxA(init_.handle(), message.c_str(), title().c_str(), MB_OK | MB_ICONERROR);
  return code;
}

// Step 7: measure the image, copy the package to "kox.tmp", read its sections.
ExitCode MainRoutine::readPackage() {
  SetupPackageReader reader(settings_.executablePath, settings_.tempFolder);
  trace("    <StubSize>");
  // An executable with no package behind its image stops with 13.
  if (!reader.measure()) return fail(kExitNoPackage, "For internal use only");
  trace("    </StubSize>");

  trace("    <StubData>");
  reader.copyOut();
  trace("    </StubData>");

  trace("    <GlobalLists>");
  // Replaces the process-wide package that later steps read.
  setupPackage() = reader.read();
  trace("    </GlobalLists>");
  return std::nullopt;
}

// Step 8.
void MainRoutine::createSupportFolderStep() {
  trace("    <SupportDir>");
  // Throws when no folder can be made, which run turns into 11.
  settings_.supportFolder = createSupportFolder(settings_.tempFolder);
  trace("    </SupportDir>");
}

// Step 9.
ExitCode MainRoutine::extractArchive() {
  trace("    <ExtractArchive>");
  // The archive must sit beside the executable: a missing archive gives 14, a failed extraction
  // 15; the library's error text is not shown.
  if (!fileExists(settings_.archivePath)) return fail(kExitNoArchive, messageTable().text(kMsgResourceNotFound));
  std::string error;
  if (!extractSetupArchive(settings_.archivePath, settings_.supportFolder, error))
    return fail(kExitExtractionFailed, messageTable().text(kMsgDecompressionFailure));
  trace("    </ExtractArchive>");
  return std::nullopt;
}

// Step 10.
ExitCode MainRoutine::checkDatabase() {
  trace("    <ExtractResource>");
  const std::string base = settings_.executableFolder + settings_.executableBaseName;
  // Either a .msi or a .msp with the executable's base name is enough; neither gives 16.
  if (!fileExists(base + ".msi") && !fileExists(base + ".msp"))
    return fail(kExitNoDatabase, messageTable().text(kMsgDatabaseNotFound));
  trace("    </ExtractResource>");
  return std::nullopt;
}

// Step 11: the database and the patch go into the support folder, writable.
void MainRoutine::copyDatabase() {
  trace("    <ResourcePath>");
  // Each of the two files that exists is copied, and a failed copy throws.
  for (const char* extension : {".msi", ".msp"}) {
    const std::string name = settings_.executableBaseName + extension;
    const std::string source = settings_.executableFolder + name;
    if (!fileExists(source)) continue;
    const std::string target = settings_.supportFolder + name;
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE))
      throw EngineError("Unable to copy " + source + " to " + target + ": " + win::systemErrorText());
    // Drops attributes such as read-only that the copy took from the source.
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  trace("    </ResourcePath>");
  // Set only once the copies have succeeded.
  settings_.mediaDataFolder = settings_.executableFolder + "data\\";
}

// Step 12.
void MainRoutine::preloadDialogs() {
  trace("    <Dialogs>");
  const SetupPackage& package = setupPackage();
  // A command counts when it is named "Display Dialog" and not flagged "C"; a command with no flag
  // entry counts as enabled.
  auto enabledDialog = [&](size_t i) {
    return package.commandNames[i] == "Display Dialog" && (i >= package.disabledFlags.size() || package.disabledFlags[i] != "C");
  };
  // Counted first so the progress range matches the steps taken below.
  int count = 0;
  for (size_t i = 0; i < package.commandNames.size(); ++i)
    if (enabledDialog(i)) ++count;
  if (windowsExist()) {
    init_.setRange(count, 1);
    init_.repaint();
  }
  initDialogEngine(settings_.supportFolder);
  for (size_t i = 0; i < package.commandNames.size(); ++i) {
    if (!enabledDialog(i)) continue;
    // The dialog's name is the command's first parameter: the line after its identifier.
    std::string name;
    // A command without an identifier searches for an empty one.
    const std::string& id = i < package.commandIds.size() ? package.commandIds[i] : std::string();
    // Finds the first line equal to the identifier, ignoring case, and takes the line after it;
    // the bound line + 1 < size leaves room for that line. With no match the name stays empty and
    // the form file is just ".dfm" in the support folder.
    for (size_t line = 0; line + 1 < package.parameters.size(); ++line) {
      if (equalsIgnoreCase(package.parameters[line], id)) {
        name = package.parameters[line + 1];
        break;
      }
    }
    // The key is the command's index in decimal, such as "3" for the fourth command.
    preloadDialog(std::to_string(i), settings_.supportFolder + name + ".dfm");
    if (windowsExist()) {
      init_.step();
      init_.repaint();
      if (splash_.visible()) splash_.repaint();
    }
  }
  trace("    </Dialogs>");
}

// Step 13.
void MainRoutine::destroyStartupWindows() {
  if (windowsExist()) {
    init_.destroy();
    if (splash_.visible()) splash_.destroy();
    // Reset, so a second call leaves the windows alone.
    windowsCreated_ = false;
  }
  trace("  </SetupSplash>");
}

// Step 14.
int MainRoutine::runTheScript() {
  SetupPackage& package = setupPackage();
  trace("  <RunScript>");
  std::vector<std::vector<std::string>> parameterStores;
  // The parameters move into the store the script reads; the package's own list is left valid but
  // unspecified.
  parameterStores.push_back(std::move(package.parameters));
  ScriptRunInput input{package.commandNames, package.commandIds, package.disabledFlags, parameterStores,
                       package.commandMediaFolders,
                       settings_.supportFolder + settings_.executableBaseName + ".msi"};
  const int exitCode = runScript(input);
  trace("  </RunScript>");
  trace("  <Free>");
  // Frees the parameters; swapping each list with an empty vector then releases its memory, which
  // clear alone would keep.
  parameterStores.clear();
  for (auto* list : {&package.commandNames, &package.commandIds, &package.disabledFlags, &package.commandMediaFolders,
                     &package.pluginCommands}) {
    std::vector<std::string>().swap(*list);
  }
  trace("  </Free>");
  return exitCode;
}

// Step 16.
void MainRoutine::removeSupportFolder() {
  trace("  <CachedSupportDir>");
  // An empty supportFolder, as when an exception came before step 8, removes nothing.
  removeFolderTree(settings_.supportFolder);
  trace("  </CachedSupportDir>");
  trace("</Velmora>");
}

// Any error, from the first step on, ends the run with 11 and its message;
// once the support folder exists it still goes.
int MainRoutine::run() {
  int exitCode = 0;
  try {
    adjustOperatingSystem();
    restrictToFirstProcessor();
    establishFolders();
    applyLibraryLanguageFile();
    readCommandLine();
    createStartupWindows();
    if (ExitCode early = readPackage()) return *early;
    createSupportFolderStep();
    if (ExitCode early = extractArchive()) return *early;
    if (ExitCode early = checkDatabase()) return *early;
    copyDatabase();
    preloadDialogs();
    destroyStartupWindows();
    exitCode = runTheScript();
  } catch (const std::exception& e) {
    // Exceptions derived from std::exception report their own text; any other type reports
    // "unknown error".
    exitCode = reportUnexpected(e.what());
  } catch (...) {
    exitCode = reportUnexpected("unknown error");
  }
  // Runs after the script and after a caught exception alike.
  removeSupportFolder();
  return exitCode;
}

int MainRoutine::reportUnexpected(const std::string& what) {
  // The message table's runtime-error text is followed directly by the exception text, with no
  // owner window.
  if (!silent())
    MessageBoxA(nullptr, (messageTable().text(kMsgRuntimeErrorInInstall) + what).c_str(), title().c_str(),
                MB_OK | MB_ICONERROR);
  return kExitException;
}

}  // namespace

// Each call builds a fresh MainRoutine, while the settings and package it fills are process-wide.
int runEngine() {
  MainRoutine routine;
  return routine.run();
}

}  // namespace kox
