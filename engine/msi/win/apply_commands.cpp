/*
 * Implements the Apply Changes and Apply Patch commands, which run Windows Installer for the setup
 * package. Before the run, applyInstallerRun finds the previous source folder, asks for missing
 * setup sources and downloads web media. It then fills an InstallerRunRequest from startup
 * settings, recorded properties and all variables, and calls runInstaller. After a successful
 * non-patch install or advertisement, cacheSetup copies the engine, database, archive and state
 * files into the engine cache and registers the product under the uninstall key. A successful
 * removal deletes the cache unless SAVEDATA is TRUE, and always deletes the registration. Folders
 * still in use are deleted at the next restart, through MoveFileEx on NT and through wininit.ini
 * otherwise.
 */
#include "engine/msi/win/apply_commands.h"

#include <windows.h>

#include <shlobj.h>
#include <winioctl.h>

#include <charconv>
#include <iterator>

#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/msi/run/wininit_deletions.h"
#include "engine/msi/win/msi_thread.h"
#include "engine/script/command/context_rules.h"
#include "engine/script/command/engine_windows.h"
#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/interpreter/recording_services.h"
#include "engine/script/interpreter/shared_state.h"
#include "engine/script/interpreter/win/run_identity.h"
#include "engine/script/values/win/system_probe_win.h"
#include "engine/session/language_names.h"
#include "engine/session/session_state.h"
#include "engine/session/support_folder.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox::msi {
namespace {

// Indexes into messageTable(): the folder dialog's title, and the LASTERROR text when no sources
// are found.
constexpr int kMsgLocateSources = 17, kMsgSourcesRequired = 18;
// Compared with setupPackage().buildMode. A web build downloads its media and keeps a product-code
// file in the cache. A patch build looks for sources in the previous source folder.
constexpr int kWebBuild = 2, kPatchBuild = 3;
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kAdvertisedMarker = "__ad";

bool ntFamily() { return win::QueryWindowsVersion().ntFamily; }

// The folder of the installed product's cached setup; kept for later
// commands and the web media of the run.
std::string& previousSourceFolder() {
  static std::string folder;
  return folder;
}

bool allUsers(const TVariableManager& store) { return TextToBool(store.Get("ALLUSERS")); }

HKEY registrationRoot(const TVariableManager& store) {
  // Machine-wide when ALLUSERS is true or on the non-NT family, per user otherwise.
  return allUsers(store) || !ntFamily() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

RunIdentity cacheIdentity() {
  RunIdentity identity;
  identity.productCode = setupPackage().productCode;
  identity.revisionCode = setupPackage().revisionCode;
  return identity;
}

// The cache folder for this product code and revision code; ALLUSERS is passed along as well.
std::string engineCache(const TVariableManager& store) {
  return engineCacheFolder(store, cacheIdentity(), allUsers(store));
}

std::string engineFileName() {
  const std::string& path = startupSettings().executablePath;
  // With no backslash, npos + 1 wraps to 0 and the whole path is kept.
  return path.substr(path.find_last_of('\\') + 1);
}

void writeString(HKEY key, const char* name, const std::string& value) {
  // The byte count includes the terminating zero, as REG_SZ data does.
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void writeNumber(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

win::UniqueRegKey createKey(HKEY root, const std::string& path) {
  HKEY raw = nullptr;
  // On failure raw stays null, so the returned key tests false and callers skip their writes.
  RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr);
  return win::UniqueRegKey(raw);
}

// "4.01" gives 4 and 1; a missing part is 0, a part that is not a number ends
// the command.
DWORD versionPart(const std::string& version, size_t index) {
  size_t start = 0;
  for (size_t i = 0; i < index && start != std::string::npos; ++i) {
    start = version.find('.', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos || start >= version.size()) return 0;
  // For "4.01.7", index 2 moves start past two dots to 5 and takes "7". Index 3 finds no third dot
  // and returns 0, and "4." at index 1 has start at the end, also 0.
  const std::string part = version.substr(start, version.find('.', start) - start);
  DWORD value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || error != std::errc() || end != part.data() + part.size())
    throw EngineError("'" + part + "' is not a valid integer value");
  return value;
}

void registerProduct(const TVariableManager& store, const std::string& cache) {
  const HKEY root = registrationRoot(store);
  const SetupPackage& package = setupPackage();
  const ProductInfo& info = package.productInfo;
  const std::string title = store.Get("TITLE");
  const std::string engine = cache + engineFileName();
  const DWORD major = versionPart(info.version, 0), minor = versionPart(info.version, 1);
  const WindowsVersion os = win::QueryWindowsVersion();
  // The product-code key is written only on NT 5.0 and later, and holds only an UninstallString
  // pointing at the base-name executable.
  if (os.ntFamily && os.major >= 5) {
    if (auto key = createKey(root, kUninstallKey + package.productCode))
      writeString(key.get(), "UninstallString", cache + startupSettings().executableBaseName + ".exe");
  }
  // Keyed by TITLE, which findPreviousSourceFolder and unregisterProduct use to find it again.
  if (auto key = createKey(root, kUninstallKey + title)) {
    writeString(key.get(), "DisplayIcon", engine);
    writeString(key.get(), "DisplayName", title);
    writeString(key.get(), "UninstallString", "\"" + engine + "\" REMOVE=TRUE MODIFY=FALSE");
    writeString(key.get(), "ModifyPath", engine);
    writeString(key.get(), "Publisher", info.publisher);
    writeString(key.get(), "Contact", info.contact);
    writeString(key.get(), "HelpLink", info.helpLink);
    writeString(key.get(), "URLUpdateInfo", info.updateInfoLink);
    writeString(key.get(), "Comments", info.comments);
    writeString(key.get(), "DisplayVersion", info.version);
    writeNumber(key.get(), "VersionMajor", major);
    writeNumber(key.get(), "VersionMinor", minor);
    writeString(key.get(), "InstallLocation", ExpandText(store, "$TARGETDIR$"));
  }
  // A null value name writes the key's default value, which is the cache folder.
  if (auto key = createKey(root, kIdentCacheKey + package.productCode)) writeString(key.get(), nullptr, cache);
  // Product code, revision code and title, one per CR LF line.
  writeFileBytes(cache + "instance.dat", package.productCode + "\r\n" + package.revisionCode + "\r\n" + title + "\r\n");
}

void unregisterProduct(const TVariableManager& store) {
  // Both roots are tried, since the registration root depended on ALLUSERS and the Windows family
  // when the product was registered.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegDeleteKeyA(root, (kUninstallKey + store.Get("TITLE")).c_str());
    RegDeleteKeyA(root, (kIdentCacheKey + setupPackage().productCode).c_str());
  }
}

void copyOver(const std::string& from, const std::string& to) {
  if (!fileExists(from)) return;
  // Clears a read-only attribute so CopyFileA can overwrite an existing copy.
  SetFileAttributesA(to.c_str(), FILE_ATTRIBUTE_NORMAL);
  CopyFileA(from.c_str(), to.c_str(), FALSE);
}

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  writeFileBytes(path, text);
}

void createFolders(const std::string& folder) {
  // The search starts at index 3, which skips the root of "C:\". For "C:\A\B\" it creates "C:\A"
  // and then "C:\A\B", so the last folder is made only when the path ends in a backslash.
  for (size_t slash = folder.find('\\', 3); slash != std::string::npos; slash = folder.find('\\', slash + 1))
    CreateDirectoryA(folder.substr(0, slash).c_str(), nullptr);
}

// Runs after a successful install or advertisement. Registration comes last, so the registry names
// a cache that is already filled.
void cacheSetup(CommandContext& context, const std::string& cache, bool advertised) {
  TVariableManager& store = context.variables();
  const StartupSettings& settings = startupSettings();
  const SetupPackage& package = setupPackage();
  const bool compressed = TextToBool(store.Get("KELD_COMPRESS_INSTALLER_CACHE"));
  createFolders(cache);  // b
  setFolderCompression(cache, compressed);
  const std::string marker = cache + kAdvertisedMarker;  // a
  if (advertised) {
    // The marker folder is the same path applyInstallerRun hands to the installer as
    // request.advertisedMarker.
    CreateDirectoryA(marker.c_str(), nullptr);
    setFolderCompression(marker, compressed);
  } else {
    RemoveDirectoryA(marker.c_str());  // only an empty one goes
  }
  if (package.buildMode == kWebBuild) {  // c
    // An empty file named by the product code, which is what holdsSetupSources looks for.
    writeFileBytes(cache + package.productCode, "");
  }
  const std::string base = settings.executableBaseName;  // d
  InstallerProperties& recorded = installerProperties();
  copyOver(settings.executablePath, cache + engineFileName());
  const std::string& instance = recorded.instance.databasePath;
  // The recorded instance database is preferred over the .msi beside the executable.
  copyOver(!instance.empty() ? instance : settings.executableFolder + base + ".msi", cache + base + ".msi");
  copyOver(settings.archivePath, cache + base + ".res");
  copyOver(settings.executableFolder + "kox.lib", cache + "kox.lib");
  copyOver(settings.executableFolder + "setup.bmp", cache + "setup.bmp");
  ComponentModel& model = componentModel();
  pullSharedState(model);
  char shortData[MAX_PATH + 1] = {};
  StateFileFolders folders;
  // Falls back to the long name when GetShortPathNameA fails.
  if (GetShortPathNameA(settings.mediaDataFolder.c_str(), shortData, MAX_PATH))
    folders.mediaDataFolderShort = shortData;
  else
    folders.mediaDataFolderShort = settings.mediaDataFolder;
  try {
    writeComponentStateFile(cache + base + ".dat", model, store, folders);
  } catch (const EngineError&) {
    // The cache keeps what it had; the product is installed all the same.
  }
  writeLines(cache + base + ".par", latestRunProperties(recorded.runProperties));
  writeLines(cache + base + ".lnk", recorded.newPins);
  const std::string language = store.Get("LANGUAGE");
  // Without a LANGUAGE, a .lan file left by an earlier run is deleted so its language is not
  // carried over.
  if (!language.empty())
    writeLines(cache + base + ".lan", {language});
  else
    DeleteFileA((cache + base + ".lan").c_str());
  recorded.cacheWritten = true;  // e
  recorded.productRemoved = false;
  registerProduct(store, cache);  // f
}

void removeCache(const TVariableManager& store, const std::string& cache) {
  const SetupPackage& package = setupPackage();
  if (package.buildMode == kWebBuild) DeleteFileA((cache + package.productCode).c_str());
  deleteFolderContents(cache);
  RemoveDirectoryA(cache.c_str());
  if (folderExists(cache)) {
    // The engine runs from it: out of the way now, gone at the next restart.
    std::string folder = cache;
    // Drops the trailing backslash so find_last_of and MoveFileA work on the folder itself.
    folder.pop_back();
    std::string moved;
    for (int n = 0;; ++n) {
      // Tries "~0", "~1" and so on beside the cache folder until a name is free.
      moved = folder.substr(0, folder.find_last_of('\\') + 1) + "~" + std::to_string(n);
      if (!folderExists(moved)) break;
    }
    if (MoveFileA(folder.c_str(), moved.c_str()))
      deleteAtRestart({moved + "\\" + engineFileName(), moved + "\\kox.lib", moved}, ntFamily());
  }
  (void)store;
}

// Results -1, 0 and 2 get their own names; every other value, 1 included, reads COMPLETE.
std::string resultValue(int result) {
  switch (result) {
    case -1: return "ERROR";
    case 0: return "CANCEL";
    case 2: return "REBOOT";
    default: return "COMPLETE";
  }
}

void applyInstallerRun(CommandContext& context, bool patch) {
  TVariableManager& store = context.variables();
  StartupSettings& settings = startupSettings();
  const SetupPackage& package = setupPackage();
  // Apply Changes takes the result name from parameter 2, because its parameter 1 names the dialog
  // file used below.
  const std::string resultName = patch ? context.parameter(1) : context.parameter(2);
  const bool install = !patch && context.flag(3);
  const bool remove = !patch && !install && context.flag(4);
  // For Apply Changes exactly one holds: flag 3 wins over flag 4, and neither flag means
  // advertise. A patch sets none of the three.
  const bool advertise = !patch && !install && !remove;

  findPreviousSourceFolder(store);  // 1
  std::string& previous = previousSourceFolder();
  // A patch build whose recorded folder lacks the sources uses the media data folder if that one
  // holds them.
  if (package.buildMode == kPatchBuild && !holdsSetupSources(previous) && holdsSetupSources(settings.mediaDataFolder))  // 2
    previous = settings.mediaDataFolder;
  const bool missing =
      package.buildMode == kPatchBuild ? !holdsSetupSources(previous) : !holdsSetupSources(settings.mediaDataFolder);  // 3
  // Sources are asked for only in a patch or a maintenance install, and never in a web build,
  // whose media is downloaded next.
  if (missing && (patch || TextToBool(store.Get("MAINTENANCE"))) && package.buildMode != kWebBuild &&
      (patch || install)) {
    if (!locateSetupSources(context)) {
      const std::string required = messageTable().text(kMsgSourcesRequired);
      context.writeVariable("LASTERROR", required, ActionContext(context.commandName()));
      // Ends as CANCEL without starting the installer.
      if (!resultName.empty()) context.writeResult(plainOrReferenceName(resultName), "CANCEL");
      return;
    }
  }
  // Skipped once ABORTEDONERROR is TRUE. A failed download sets it, unless AbortOnError rethrows
  // the error.
  if (package.buildMode == kWebBuild && !TextToBool(store.Get("ABORTEDONERROR"))) {  // 4
    // Only a context that is RecordingServices can download; any other goes on without the media.
    if (auto* services = dynamic_cast<RecordingServices*>(&context)) {
      try {
        services->downloadMediaBlock("OFFLINE\\");
      } catch (const EngineError& error) {
        services->showMediaError(error.what());
        if (AbortOnError(store)) throw;
        context.writeVariable("ABORTEDONERROR", "TRUE", ActionContext(context.commandName()));
      }
    }
  }
  InstallerProperties& recorded = installerProperties();  // 5
  recorded.record("MSINTEMP", settings.tempFolder);

  InstallerRunRequest request;  // 6
  const std::string database = settings.supportFolder + settings.executableBaseName + ".msi";
  request.productCode = package.productCode;
  request.installLocation = ExpandText(store, "$TARGETDIR$");
  request.dataFolder = settings.mediaDataFolder;
  request.properties = latestRunProperties(recorded.runProperties);
  store.Enumerate(request.variables);
  request.advertisedMarker = engineCache(store) + kAdvertisedMarker;
  request.ntFamily = ntFamily();
  if (patch) {
    // The patch's own media folder becomes the previous source folder for later commands.
    previous = settings.mediaDataFolder;
    request.patch = true;
    // Swaps the four-character ".msi" ending for ".msp".
    request.databasePath = database.substr(0, database.size() - 4) + ".msp";
    request.install = false;
    request.patchSourceFolder = settings.mediaDataFolder;
  } else {
    const std::string language = store.Get("LANGUAGE");
    if (!language.empty()) {
      // The language name is turned into its numeric id before being queued among the pending
      // properties.
      recorded.pending.emplace_back("ProductLanguage", std::to_string(languageIdFromName(language)));
      request.languageSelected = true;
    }
    request.databasePath = database;
    // An advertisement also counts as an install for the request, with advertise set beside it.
    request.install = install || advertise;
    request.advertise = advertise;
    request.dialogFilePath = settings.supportFolder + context.expanded(1) + ".dfm";
  }
  const InstallerRunResult run = runInstaller(context, request);
  if (!run.message.empty()) context.writeVariable("LASTERROR", run.message, ActionContext(context.commandName()));  // 7
  if (!resultName.empty()) {  // 8
    context.writeResult(plainOrReferenceName(resultName), resultValue(run.result));
    // REBOOTCOMPUTER is set for result 2 only when a result name was given.
    if (run.result == 2) context.writeVariable("REBOOTCOMPUTER", "TRUE", ActionContext(context.commandName()));
  }
  // Only results 1 and 2 touch the cache, and a patch never does.
  if ((run.result != 1 && run.result != 2) || patch) return;  // 9
  const std::string cache = engineCache(store);
  if (!remove) {  // 10
    cacheSetup(context, cache, advertise);
    return;
  }
  // The cache is kept only when SAVEDATA is exactly "TRUE"; the registration is removed either
  // way.
  if (store.Get("SAVEDATA") != "TRUE") {  // 11
    removeCache(store, cache);
    recorded.productRemoved = true;
  }
  unregisterProduct(store);
}

void applyChanges(CommandContext& context) { applyInstallerRun(context, false); }
void applyPatch(CommandContext& context) { applyInstallerRun(context, true); }

constexpr CommandEntry kCommands[] = {
    {"Apply Changes", applyChanges},
    {"Apply Patch", applyPatch},
};

}  // namespace

std::string findPreviousSourceFolder(const TVariableManager& store) {
  std::string& folder = previousSourceFolder();
  // Cleared first, so with no registration and no media path it stays empty.
  folder.clear();
  std::string uninstaller =
      readRegistryText(registrationRoot(store), kUninstallKey + store.Get("TITLE"), "UninstallString").value_or("");
  const size_t first = uninstaller.find('"');
  if (first != std::string::npos) uninstaller.erase(first, 1);
  // For "\"C:\Cache\kox.exe\" REMOVE=TRUE", the first quote is erased and the rest is cut at the
  // next quote, leaving "C:\Cache\kox.exe". The last backslash then gives "C:\Cache\".
  const size_t next = uninstaller.find('"');
  if (next != std::string::npos) uninstaller.erase(next);
  const size_t slash = uninstaller.find_last_of('\\');
  if (slash != std::string::npos) folder = uninstaller.substr(0, slash + 1);
  const std::string& mediaPath = startupSettings().commandLine.mediaPath;
  // A media path from the command line overrides the registered folder.
  if (!mediaPath.empty()) folder = withBackslash(mediaPath);
  return folder;
}

bool holdsSetupSources(const std::string& folder) {
  // Sources are recognised by a file named after the product code.
  return !folder.empty() && fileExists(withBackslash(folder) + setupPackage().productCode);
}

static std::string browseForFolder(const std::string& title) {
  BROWSEINFOA info{};
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  // A cancelled dialog gives an empty string, which ends the loop in locateSetupSources.
  if (!chosen) return {};
  char path[MAX_PATH + 1] = {};
  const bool ok = SHGetPathFromIDListA(chosen, path);
  // The item list from SHBrowseForFolderA is freed by the caller.
  CoTaskMemFree(chosen);
  return ok ? withBackslash(path) : std::string();
}

// Asks for the sources until a folder holds them; false when the user (or a
// silent run) gives up.
bool locateSetupSources(CommandContext& context) {
  // A silent run cannot show the dialog, so it reports the sources as not found.
  if (context.silent()) return false;
  EngineWindows& windows = engineWindows();
  windows.setTaskbarAttention(true, false);
  bool found = false;
  for (;;) {
    const std::string folder = browseForFolder(messageTable().text(kMsgLocateSources));
    if (folder.empty()) break;
    std::string& data = startupSettings().mediaDataFolder;
    if (holdsSetupSources(folder)) {
      data = folder;
    } else if (holdsSetupSources(folder + "data\\")) {
      data = folder + "data\\";
    } else {
      // A folder without the sources, directly or in its "data\" subfolder, brings the dialog
      // back.
      continue;
    }
    found = true;
    break;
  }
  // The taskbar attention set above is cleared on every way out of the loop.
  windows.setTaskbarAttention(false, false);
  return found;
}


std::span<const CommandEntry> applyCommands() { return kCommands; }

void deleteAtRestart(const std::vector<std::string>& paths, bool ntFamily) {
  if (ntFamily) {
    // A null target tells MoveFileExA to delete the path at restart.
    for (const std::string& path : paths) MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return;
  }
  // wininit.exe runs before Windows does and knows only short names.
  std::vector<std::string> shortPaths;
  for (const std::string& path : paths) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    // A failed or over-long short name falls back to the long path.
    shortPaths.push_back(length > 0 && length <= MAX_PATH ? std::string(buffer, length) : path);
  }
  char windows[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return;
  const std::string ini = withBackslash(std::string(windows, length)) + "wininit.ini";
  FileBytes old = readFileBytes(ini);
  // A file we cannot read is not replaced by our lines alone.
  if (old.status != FileRead::kRead && old.status != FileRead::kMissing) return;
  // A missing wininit.ini is simply created; an existing one is replaced.
  const bool existed = old.status == FileRead::kRead;
  // The file may hold other programs' pending renames: the new text is
  // written whole beside it first and only then takes its place.
  const std::string fresh = ini + ".kox";
  if (writeFileBytes(fresh, withRestartDeletions(old.bytes, shortPaths)) != FileWrite::kWritten) {
    DeleteFileA(fresh.c_str());
    return;
  }
  // MoveFileA does not overwrite, so the old file must go first. If it cannot be deleted, the old
  // text stays and the new copy is dropped.
  if (existed && !DeleteFileA(ini.c_str())) {
    DeleteFileA(fresh.c_str());
    return;
  }
  MoveFileA(fresh.c_str(), ini.c_str());
}

void setFolderCompression(const std::string& folder, bool compressed) {
  // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a folder. If the folder cannot be opened, its
  // compression stays as it was.
  win::UniqueHandle handle(CreateFileA(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return;
  USHORT format = compressed ? COMPRESSION_FORMAT_LZNT1 : COMPRESSION_FORMAT_NONE;
  DWORD returned = 0;
  DeviceIoControl(handle.get(), FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
}

}  // namespace kox::msi
