// Run script: the set-up before the first command, the step loop, and the
// post-run that keeps what a later maintenance run needs.
#include <windows.h>

#include <algorithm>

#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/dialogs/win/pool_template.h"
#include "engine/media/media_commands.h"
#include "engine/msi/win/apply_commands.h"
#include "engine/script/admin/admin_commands.h"
#include "engine/script/compiler.h"
#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/dialog_host.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/interpreter/interpreter.h"
#include "engine/script/interpreter/predefined_variables.h"
#include "engine/script/interpreter/shared_state.h"
#include "engine/script/interpreter/win/run_identity.h"
#include "engine/script/interpreter/win/run_script.h"
#include "engine/script/interpreter/win/set_language.h"
#include "engine/script/interpreter/win/win_environment.h"
#include "engine/script/interpreter/win/wizard_windows.h"
#include "engine/script/script_store.h"
#include "engine/session/session_state.h"
#include "engine/session/support_folder.h"
#include "engine/session/trace_log.h"
#include "engine/session/user_language.h"
#include "engine/vars/variable_manager.h"

#ifdef KOX_HAVE_VALUE_COMMANDS
#include "engine/script/values/persistent_variables.h"
#include "engine/script/values/platform_mode.h"
#endif

namespace kox {
namespace {

// The exit code passed to TerminateProcess when the script fails to compile.
constexpr UINT kExitCompileFailed = 314;
// Message-table texts of the wizard pages.
constexpr int kMsgBytes = 6, kMsgKilobytes = 7, kMsgMegabytes = 8, kMsgCancelQuestion = 40;
constexpr int kMsgInstallComponentOnly = 113, kMsgInstallWithSubComponents = 114, kMsgComponentUnavailable = 115;
constexpr const char* kNoLanguageYet = "ZILCH";

// Takes the text up to the first LF and removes a trailing CR. A file without an LF gives its
// whole text, and an unreadable one gives an empty string.
std::string firstLine(const std::string& path) {
  const std::string text = readFileIfReadable(path).value_or(std::string());
  std::string_view line = std::string_view(text).substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line);
}

// Gives the names that match the pattern, including "." and ".." when the pattern matches them;
// callers filter those out. A search that finds nothing gives an empty list.
std::vector<std::string> folderEntries(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

// Holds one script run. run() drives every step in order. The members bound to global accessors
// (settings, package, variable store) are state shared with the rest of the engine.
class RunSetup {
 public:
  explicit RunSetup(const ScriptRunInput& input) : input_(input) {}
  int run();

 private:
  void compile();
  void defineEarlyVariables();
  bool singleInstanceBlocks();
  bool lastSetUpSteps();
  void patchRunData();
  void removeResumeEntry();
  void deactivateRecordedCommands();
  bool selectLanguage();
  void injectCommandLine();
  void postRun();
  void bootstrap();
  bool patchRun() const;

  const ScriptRunInput& input_;
  StartupSettings& settings_ = startupSettings();
  SetupPackage& package_ = setupPackage();
  TVariableManager& store_ = variableStore();
  std::unique_ptr<ScriptStore> script_;
  // Filled from the package and settings in run(), then changed by bootstrap and the patch step.
  // It is handed to the run environment.
  RunIdentity identity_;
  WriteProtection protection_;
  // Created only after compile(), because it needs the compiled script.
  std::unique_ptr<WinRunEnvironment> environment_;
  // Copied from MAINTENANCE after each bootstrap; language selection reads it.
  bool maintenance_ = false;
};

// True when a .msp sits beside the database under the same base name: "C:\Pkg\setup.msi" looks for
// "C:\Pkg\setup.msp". A path without a dot just gets ".msp" appended.
bool RunSetup::patchRun() const {
  const std::string& database = identity_.databasePath;
  return fileExists(database.substr(0, database.find_last_of('.')) + ".msp");
}

void RunSetup::bootstrap() {
  trace("    <BootStrap>");
  runBootstrap(identity_, store_, protection_);
  // Bootstrap can also run through the environment's callback, so the mode is read again each
  // time.
  maintenance_ = TextToBool(store_.Get("MAINTENANCE"));
  trace("    </BootStrap>");
}

// Step 2: a script that does not compile is not run, and nothing is cleaned up.
void RunSetup::compile() {
  trace("    <CompileScript>");
  ScriptLists lists;
  lists.commandNames = input_.commandNames;
  lists.commandIds = input_.commandIds;
  lists.disabledFlags = input_.disabledFlags;
  // Only the first parameter store reaches the compiler.
  if (!input_.parameterStores.empty()) lists.parameters = input_.parameterStores.front();
  lists.commandHeaders = package_.commandHeaders;
  lists.buildConstants = package_.buildConstants;
  script_ = std::make_unique<ScriptStore>(std::move(lists));
  // TerminateProcess ends the process at once, so neither postRun nor any destructor runs.
  if (!compileScript(*script_, store_).succeeded()) TerminateProcess(GetCurrentProcess(), kExitCompileFailed);
  trace("    </CompileScript>");
}

// Step 3.
void RunSetup::defineEarlyVariables() {
  // The store is emptied and the components reset before anything is defined. The progress
  // variables take the current tick count.
  store_.Clear();
  componentModel().clearComponents();
  defineProgressVariables(store_, GetTickCount());
  RunFacts facts;
  facts.productTitle = identity_.productTitle;
  facts.administrator = isAdministrator();
  definePreInitializationVariables(store_, protection_, facts);
}

// Step 7.
bool RunSetup::singleInstanceBlocks() {
  // Only a build constant of exactly "TRUE" turns the check on.
  if (script_->expandBuildConstants("#SINGLEINSTANCE#") != "TRUE") return false;
  const std::string marker = environment_->singleInstanceMarker();
  // An existing marker blocks this run, and run() then returns 0 without running the script.
  if (fileExists(marker)) return true;
  // CREATE_NEW makes the marker only when it is absent. The handle closes when this scope ends and
  // leaves the empty file in place. The environment is then told that single-instance mode is on.
  win::UniqueHandle file(CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  environment_->setSingleInstance(true);
  return false;
}

// Step 9: a patch takes the installed product's data from its cache folder,
// named after the folder that holds its uninstaller.
void RunSetup::patchRunData() {
  if (!patchRun()) return;
  // The uninstall entry is looked up by the TITLE variable, per user first, then machine-wide.
  // Quotes are removed from the command.
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + store_.Get("TITLE");
  std::string uninstaller = readRegistryText(HKEY_CURRENT_USER, key, "UninstallString").value_or("");
  if (uninstaller.empty()) uninstaller = readRegistryText(HKEY_LOCAL_MACHINE, key, "UninstallString").value_or("");
  std::erase(uninstaller, '"');
  // "C:\Cache\ABC\setup.exe" gives the folder "C:\Cache\ABC" and the name "ABC". An empty
  // uninstall string gives an empty name, and the step ends there.
  std::string folder = uninstaller.substr(0, uninstaller.find_last_of('\\'));
  const std::string name = folder.substr(folder.find_last_of('\\') + 1);
  if (name.empty()) return;
  identity_.patchCacheName = name;
  // The revision code is swapped for the folder name only while the cache path is built and the
  // files are read, then restored. postRun later uses patchCacheName to reach the same folder.
  const std::string revision = identity_.revisionCode;
  identity_.revisionCode = name;
  const std::string cache = engineCacheFolder(store_, identity_, TextToBool(store_.Get("ALLUSERS")));
  ComponentModel& model = componentModel();
  // Loads the same files as bootstrap's maintenance path, in the same order, from the installed
  // product's cache.
  loadComponentStateFile(
      cache + identity_.databaseBaseName + ".dat", model,
      [&](const std::string& n, const std::string& v) { WriteVariable(store_, n, v, kLoadComponentsContext, protection_); },
      LoadOptions{});
  pushSharedState(model);
  model.installedSizeBaseline = model.selectedSize();
  const std::string base = cache + identity_.databaseBaseName;
  if (fileExists(base + ".lnk")) installerProperties().previousPins = readTextLines(base + ".lnk");
  if (fileExists(base + ".par")) installerProperties().runProperties = readTextLines(base + ".par");
  identity_.revisionCode = revision;
}

// Step 10.
void RunSetup::removeResumeEntry() {
  const std::string& code = identity_.productCode;
  // The value name is the first eight characters of the product code after an opening brace:
  // "{1A2B3C4D-...}" gives "1A2B3C4D".
  const std::string valueName = code.substr(code.empty() || code.front() != '{' ? 0 : 1, 8);
  // The value is deleted under both roots. A key that will not open for writing is skipped, and a
  // failed delete is ignored.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY raw = nullptr;
    if (RegOpenKeyExA(root, kRunOnceKey, 0, KEY_SET_VALUE, &raw) != ERROR_SUCCESS) continue;
    win::UniqueRegKey key(raw);
    RegDeleteValueA(raw, valueName.c_str());
  }
}

// Step 11: every recorded command starts switched off in the database.
void RunSetup::deactivateRecordedCommands() {
  kox::deactivateRecordedCommands(package_.commandHeaders, installerProperties());
}

// Step 12. False when the user cancels the language window.
bool RunSetup::selectLanguage() {
  std::string current;
  const std::string& support = settings_.supportFolder;
  std::vector<std::string> languages;
  // Languages are offered only when the product's .mtx file exists in the support folder. Each
  // translations file adds the part after the dot ("translations.de" adds "de"), except Map,
  // Original and any name containing "shared".
  if (fileExists(support + identity_.productTitle + ".mtx")) {
    for (const std::string& name : folderEntries(support + "translations.*")) {
      if (equalsIgnoreCase(name, "translations.Map") || equalsIgnoreCase(name, "translations.Original")) continue;
      if (findIgnoreCase(name, "shared") != std::string::npos) continue;
      const std::string language = name.substr(std::string("translations.").size());
      languages.push_back(language);
      // The package's default language is the current choice unless the user picks another.
      if (equalsIgnoreCase(language, package_.defaultLanguage)) current = language;
    }
  }
  // The window can appear only outside maintenance and patch runs, and only when languages were
  // found and the package offers a selection.
  if (!languages.empty() && offersLanguageSelection(package_) && !maintenance_ && !patchRun()) {
    const std::string userLanguage = userLanguageName();
    auto position = [&](const std::string& wanted) {
      return std::find_if(languages.begin(), languages.end(),
                          [&](const std::string& l) { return equalsIgnoreCase(l, wanted); });
    };
    auto preselected = position(userLanguage);
    if (preselected == languages.end()) preselected = position(package_.defaultLanguage);
    // The preselection is the user's language, else the package default, else the first entry.
    const size_t index = preselected == languages.end() ? 0 : static_cast<size_t>(preselected - languages.begin());
    // A silent run keeps the default-language match, or leaves LANGUAGE empty when the default is
    // not among the files.
    if (!protection_.silent) {
      auto chosen = TSetLanguage::choose(environment_->title(), languages, index);
      if (!chosen) return false;
      current = *chosen;
    }
  } else if (maintenance_ || patchRun()) {
    const std::string cache = engineCacheFolder(store_, identity_, TextToBool(store_.Get("ALLUSERS")));
    const std::string saved = cache + identity_.databaseBaseName + ".lan";
    if (fileExists(saved)) current = firstLine(saved);
  }
  WriteVariable(store_, "LANGUAGE", current, "Initialization", protection_);
  return true;
}

// Step 13.
void RunSetup::injectCommandLine() {
  const std::vector<std::string>& pairs = settings_.commandLine.variables;
  // Values come as name and value pairs, and names are upper-cased. The i + 1 bound drops a
  // trailing name that has no value.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2)
    WriteVariable(store_, toUpperAscii(pairs[i]), pairs[i + 1], kInjectOverrideContext, protection_);
}

// Steps 8 (after its trace line) to 13, inside the interpreter's error guard.
bool RunSetup::lastSetUpSteps() {
  componentModel().selectPredefinedComponent();
  RunFacts facts;
  facts.productTitle = identity_.productTitle;
  facts.company = package_.productInfo.publisher;
  facts.version = package_.productInfo.version;
  facts.executablePath = settings_.executablePath;
  facts.executableFolder = settings_.executableFolder;
  facts.silent = settings_.commandLine.silent;
  facts.logPath = settings_.commandLine.logPath;
  facts.commandLineTail = settings_.commandLine.tail;
  facts.outerPackagePath = settings_.commandLine.outerPackagePath;
  facts.policyPath = settings_.commandLine.policyPath;
  const char* ownerKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\";
  // Owner name and organization are read machine-wide; missing values become empty strings.
  facts.userName = readRegistryText(HKEY_LOCAL_MACHINE, ownerKey, "RegisteredOwner").value_or("");
  facts.userCompany = readRegistryText(HKEY_LOCAL_MACHINE, ownerKey, "RegisteredOrganization").value_or("");
  // The clock is refreshed first, so DATE and TIME hold the current moment.
  environment_->refreshClock(store_);
  facts.date = store_.Get("DATE");
  facts.time = store_.Get("TIME");
  facts.tempFolder = settings_.tempFolder;
  facts.supportFolder = settings_.supportFolder;
  facts.databasePath = identity_.databasePath;
  defineInitializationVariables(store_, protection_, facts);
  // The patch data, language and command line follow the initialization variables. Command-line
  // values are written last of all set-up values, over whatever came before.
  patchRunData();
  removeResumeEntry();
  deactivateRecordedCommands();
  if (!selectLanguage()) return false;
  injectCommandLine();
  return true;
}

// After the interpreter: web sources removed when asked, the component state
// file written or refreshed in the engine cache.
void RunSetup::postRun() {
  // A patch run writes to the installed product's cache folder, named by patchCacheName; other
  // runs use the revision code.
  const std::string cacheName = identity_.patchCacheName.empty() ? identity_.revisionCode : identity_.patchCacheName;
  const std::string stateFile = identity_.databaseBaseName + ".dat";
  // In build mode 2 with CACHESOURCES "FALSE" in any case, every subfolder of the cache folder
  // except OFFLINE is emptied and removed. The cache root follows the current ALLUSERS value.
  if (identity_.buildMode == 2 && equalsIgnoreCase(script_->expandBuildConstants("#CACHESOURCES#"), "FALSE")) {
    const std::string cache = cacheRoot(store_, identity_, TextToBool(store_.Get("ALLUSERS"))) + cacheName + "\\";
    for (const std::string& name : folderEntries(cache + "*")) {
      const std::string path = cache + name;
      if (name == "." || name == ".." || equalsIgnoreCase(name, "OFFLINE") || !folderExists(path)) continue;
      // The contents are deleted up to three times before the folder itself is removed.
      // RemoveDirectoryA fails if anything is left.
      for (int pass = 0; pass < 3; ++pass) deleteFolderContents(path);
      RemoveDirectoryA(path.c_str());
    }
  }
  const InstallerProperties& applied = installerProperties();
  // When the product was removed, no state file is written.
  if (applied.productRemoved) return;
  const std::string userCache = cacheRoot(store_, identity_, false) + cacheName + "\\";
  // The per-user cache is used when it already holds the state file; otherwise the all-users one
  // is used.
  const std::string folder =
      fileExists(userCache + stateFile) ? userCache : cacheRoot(store_, identity_, true) + cacheName + "\\";
  const bool compressed = TextToBool(store_.Get("KELD_COMPRESS_INSTALLER_CACHE"));
  SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_HIDDEN);
  msi::setFolderCompression(folder, compressed);
  ComponentModel& model = componentModel();
  pullSharedState(model);
  // Nothing is written when there are no persistent variables.
  if (model.persistentVariables.empty()) return;
  // Creates every ancestor and, since the folder ends in a backslash, the folder itself. Failures
  // for folders that already exist are ignored.
  for (size_t slash = folder.find('\\'); slash != std::string::npos; slash = folder.find('\\', slash + 1))
    CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
  msi::setFolderCompression(folder, compressed);
  // After "Apply Changes" wrote the cache the file is written in full;
  // otherwise the variables are refreshed.
  try {
    if (applied.cacheWritten) {
      StateFileFolders folders;
      char shortData[MAX_PATH + 1] = {};
      const std::string& data = identity_.mediaDataFolder;
      // Stores the short form of the media data folder. It falls back to the long path when
      // GetShortPathNameA returns zero.
      folders.mediaDataFolderShort = GetShortPathNameA(data.c_str(), shortData, MAX_PATH) ? shortData : data;
      writeComponentStateFile(folder + stateFile, model, store_, folders);
    } else {
      refreshComponentStateFile(folder + stateFile, model, store_);
    }
  } catch (const std::exception&) {
    // A cache that cannot be written leaves the earlier state file as it was.
  }
}

int RunSetup::run() {
  // The identity starts from the package and startup settings; bootstrap and the patch step change
  // it later.
  identity_.productCode = package_.productCode;
  identity_.revisionCode = package_.revisionCode;
  identity_.productTitle = package_.productTitle;
  identity_.databasePath = input_.databasePath;
  identity_.databaseBaseName = settings_.executableBaseName;
  identity_.executableFolder = settings_.executableFolder;
  identity_.executableName = settings_.executablePath.substr(settings_.executablePath.find_last_of('\\') + 1);
  identity_.mediaDataFolder = settings_.mediaDataFolder;
  identity_.buildMode = package_.buildMode;
  protection_.silent = settings_.commandLine.silent;
  protection_.commandLineVariables = settings_.commandLine.variables;

  // 1
  trace("    <Variables>");
  // The component model and installer properties are reset before anything else, and so, when
  // built in, are the persistent variables and platform mode.
  componentModel() = ComponentModel{};
  installerProperties().clear();
#ifdef KOX_HAVE_VALUE_COMMANDS
  ClearPersistentVariables();
  ResetPlatformMode();
#endif
  trace("    </Variables>");
  compile();  // 2
  defineEarlyVariables();  // 3
  // Read after compile, which the build constants need, and before bootstrap, which decides from
  // it whether old data is loaded.
  identity_.loadOldData = script_->expandBuildConstants("#LOADOLDDATA#") == "TRUE";
  // Bootstrap and postRun are handed to the environment as callbacks, so they can run through it
  // as well as here.
  environment_ = std::make_unique<WinRunEnvironment>(
      identity_, *script_, protection_, [this] { bootstrap(); }, [this] { postRun(); });
  bootstrap();  // 4
  script_->fillLabelTable();  // 5

  // 6
  const std::string& database = identity_.databasePath;
  // Without the database, a run that is not a patch ends with 0 before the interpreter exists, and
  // postRun never runs.
  if (!fileExists(database) && !patchRun()) return 0;
  if (singleInstanceBlocks()) return 0;  // 7

  RunSettings run;
  run.productCode = identity_.productCode;
  run.executablePath = settings_.executablePath;
  run.executableFolder = settings_.executableFolder;
  run.supportFolder = settings_.supportFolder;
  run.mediaDataFolder = identity_.mediaDataFolder;
  run.outerPackagePath = settings_.commandLine.outerPackagePath;
  run.commandLineTail = settings_.commandLine.tail;
  run.pluginCommands = package_.pluginCommands;
  run.commandMediaFolders = input_.commandMediaFolders;
  run.buildMode = identity_.buildMode;
  run.webMediaPasswords = package_.webMediaPasswords;
  run.sourceLineMap = package_.sourceLineMap;
  run.runtimeErrorText = messageTable().text(kMsgRuntimeErrorInScript);
  run.protection = protection_;
  // Interactive runs show their pages; a silent run keeps the silent host.
  Interpreter* running = nullptr;
  std::unique_ptr<TPoolTemplate> wizard;
  if (!protection_.silent) {
    WizardSettings pages;
    pages.silent = [&running] { return running && running->settings().protection.silent; };
    pages.supportFolder = settings_.supportFolder;
    pages.productTitle = identity_.productTitle;
    pages.windowTitle = [this] { return environment_->title(); };
    const MessageTable& messages = messageTable();
    pages.cancelQuestion = messages.text(kMsgCancelQuestion);
    pages.sizeUnits = {messages.text(kMsgBytes), messages.text(kMsgKilobytes), messages.text(kMsgMegabytes)};
    pages.popupCaptions = {messages.text(kMsgInstallComponentOnly), messages.text(kMsgInstallWithSubComponents),
                           messages.text(kMsgComponentUnavailable)};
    wizard = std::make_unique<TPoolTemplate>(dialogEngine(), std::move(pages));
  }
  // Commands reach the watchdogs, the tray and message boxes through it.
  std::unique_ptr<WizardWindows> windows;
  if (wizard)
    windows = std::make_unique<WizardWindows>(*wizard, [this] { return environment_->title(); }, identity_.productTitle);
  // Commands use the wizard as dialog host when there is one, and the engine's own host otherwise.
  DialogHost& dialogs = wizard ? static_cast<DialogHost&>(*wizard) : engineDialogHost();
  // The run settings are moved in with protection as it stood before lastSetUpSteps, so the
  // callback below replaces that copy.
  Interpreter interpreter(*script_, store_, *environment_, dialogs, engineCommandTable(), std::move(run));
  running = &interpreter;

  trace("    <keld>");  // 8
  // lastSetUpSteps returns false when the language window is cancelled, and that result goes back
  // to the interpreter.
  interpreter.run([this, &interpreter] {
    const bool go = lastSetUpSteps();
    // The injected names are the ones the silent run keeps.
    interpreter.settings().protection = protection_;
    return go;
  });
  // postRun runs whatever the interpreter's outcome, including a cancelled language window.
  postRun();
  return interpreter.exitCode();
}

}  // namespace

int runScript(const ScriptRunInput& input) {
  // The media commands belong to the Windows engine, not the script engine:
  // they join the dispatch table here, once, before anything runs. So do the
  // share, security, web-server and .NET tool commands, which read the
  // installer database through the engine's msi.dll binding.
  static const bool mediaCommandsAdded = [] {
    // C++ runs this initializer on the first call only, so later calls go straight to the setup.
    addEngineCommands(mediaCommands());
    addEngineCommands(msi::applyCommands());
    addEngineCommands(adminCommands());
    return true;
  }();
  (void)mediaCommandsAdded;
  // Each call builds a fresh RunSetup. The global stores it binds are reset at the start of run().
  RunSetup setup(input);
  return setup.run();
}

}  // namespace kox
