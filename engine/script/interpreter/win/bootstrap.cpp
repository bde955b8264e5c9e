/*
 * Decides, before the script runs, which product and revision this run belongs to and whether it
 * is a first installation, a maintenance run or an upgrade. runBootstrap may take another identity
 * from an instance.dat beside the engine. It writes the identity, cache and mode variables, and
 * asks Windows Installer, loaded from msi.dll only for these queries, whether the product is
 * installed and under which package code. Maintenance and upgrade runs then reload the component
 * state, pin list and run properties that a cache folder keeps. The registry, shell-folder and
 * file helpers here also serve the run script.
 */
#include <shlobj.h>

#include <vector>

#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/script/interpreter/component_state.h"
#include "engine/script/interpreter/installer_properties.h"
#include "engine/script/interpreter/shared_state.h"
#include "engine/script/interpreter/win/run_identity.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

constexpr const char* kBootstrapContext = "Bootstrap";
constexpr int kProductStateInstalled = 5;  // INSTALLSTATE_DEFAULT

// Windows Installer, bound by function name when the run needs it.
class InstallerLibrary {
 public:
  // The module is loaded once per object. When msi.dll cannot be loaded, module_ stays empty and
  // function() yields null, so the queries below answer -1 or an empty string instead of failing.
  InstallerLibrary() : module_(LoadLibraryA("msi.dll")) {}

  // Returns the raw product state, or -1 when the export is missing; callers only compare it with
  // kProductStateInstalled.
  int productState(const std::string& productCode) const {
    using QueryState = int(WINAPI*)(const char*);
    auto query = function<QueryState>("MsiQueryProductStateA");
    return query ? query(productCode.c_str()) : -1;
  }
  std::string productInfo(const std::string& productCode, const char* property) const {
    using GetInfo = UINT(WINAPI*)(const char*, const char*, char*, DWORD*);
    auto get = function<GetInfo>("MsiGetProductInfoA");
    if (!get) return {};
    std::string buffer(512, '\0');
    // The size goes in as the buffer's capacity and comes back as the count of characters written,
    // so the resize trims the padding. Any result other than ERROR_SUCCESS, including a value
    // longer than 512 characters, gives an empty string.
    DWORD size = static_cast<DWORD>(buffer.size());
    if (get(productCode.c_str(), property, buffer.data(), &size) != ERROR_SUCCESS) return {};
    buffer.resize(size);
    return buffer;
  }

 private:
  // Looks the export up by name and casts it to F through void*. F must match the export's real
  // signature, because nothing checks it.
  template <typename F>
  F function(const char* name) const {
    if (!module_) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
  }
  win::UniqueModule module_;
};

// The installed product is another revision: its package code is not ours.
bool needsUpgrade(const RunIdentity& identity) {
  InstallerLibrary msi;
  // A product in any state other than installed is never an upgrade.
  if (msi.productState(identity.productCode) != kProductStateInstalled) return false;
  const std::string packageCode = msi.productInfo(identity.productCode, "PackageCode");
  // An empty package code, as when the query fails, counts as no upgrade. The comparison with the
  // revision code ignores case.
  return !packageCode.empty() && !equalsIgnoreCase(packageCode, identity.revisionCode);
}

bool productInstalled(const RunIdentity& identity) {
  // Loads msi.dll anew for this one query.
  return InstallerLibrary().productState(identity.productCode) == kProductStateInstalled;
}

// Component state, pin list and run property list of a cache folder.
void loadRunFiles(const std::string& folder, const RunIdentity& identity, TVariableManager& store,
                  const WriteProtection& protection, const std::string& baseName) {
  ComponentModel& model = componentModel();
  // Each name and value in the state file is written as a variable under the component-loading
  // context, through the run's write protection.
  loadComponentStateFile(
      folder + baseName + ".dat", model,
      [&](const std::string& name, const std::string& value) {
        WriteVariable(store, name, value, kLoadComponentsContext, protection);
      },
      LoadOptions{});
  pushSharedState(model);
  // Records the size that the loaded state selects as the installed baseline.
  model.installedSizeBaseline = model.selectedSize();
  // Each list is replaced only when its file exists. A missing .lnk or .par keeps whatever the
  // list already held.
  if (fileExists(folder + baseName + ".lnk")) installerProperties().previousPins = readTextLines(folder + baseName + ".lnk");
  if (fileExists(folder + baseName + ".par")) installerProperties().runProperties = readTextLines(folder + baseName + ".par");
  (void)identity;
}

// The folder and base name of the previous installation's data, when the
// identity cache names one.
std::optional<std::pair<std::string, std::string>> previousInstallation(const RunIdentity& identity) {
  // The identity cache entry is found by product code, machine-wide first and then per user,
  // reading the key's default value.
  const std::string key = std::string(kIdentCacheKey) + identity.productCode;
  std::optional<std::string> folder = readRegistryText(HKEY_LOCAL_MACHINE, key, nullptr);
  if (!folder) folder = readRegistryText(HKEY_CURRENT_USER, key, nullptr);
  // A key with no usable default value reads as an empty string, which folderExists rejects, so
  // that case also ends here.
  if (!folder || !folderExists(*folder)) return std::nullopt;
  const std::string root = withBackslash(*folder);
  std::vector<std::string> candidates;
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((root + "*.dat").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  do {
    // Every .dat file in the folder is a candidate except the instance file.
    if (!equalsIgnoreCase(found.cFileName, "instance.dat")) candidates.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Strips the four characters of ".dat": "setup.dat" gives "setup".
  auto baseOf = [](const std::string& name) { return name.substr(0, name.size() - 4); };
  // A single candidate is taken as it stands. Among several, the first whose .exe, .res, .msi and
  // .par companions all exist wins. With none, the result is empty.
  if (candidates.size() == 1) return std::make_pair(root, baseOf(candidates[0]));
  for (const auto& candidate : candidates) {
    const std::string base = root + baseOf(candidate);
    if (fileExists(base + ".exe") && fileExists(base + ".res") && fileExists(base + ".msi") && fileExists(base + ".par"))
      return std::make_pair(root, baseOf(candidate));
  }
  return std::nullopt;
}

}  // namespace

// Returns nullopt only when the key cannot be opened. A missing value, a type other than REG_SZ or
// REG_EXPAND_SZ, or a failed read gives an empty string, so callers can tell a missing key from a
// missing value. owned closes the key on every return.
std::optional<std::string> readRegistryText(HKEY root, const std::string& key, const char* value) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return std::nullopt;
  win::UniqueRegKey owned(raw);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(raw, value, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::string();
  if (type != REG_SZ && type != REG_EXPAND_SZ) return std::string();
  std::string text(size, '\0');
  if (RegQueryValueExA(raw, value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return std::string();
  // The size from the first query counts the terminator, so the zeros at the end are dropped and
  // the text ends at its last real character.
  text.resize(size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

bool isAdministrator() { return IsUserAnAdmin() != FALSE; }

std::string shellFolder(int folderId) {
  char path[MAX_PATH] = {};
  // withBackslash adds the trailing backslash. A failed call or an empty path gives an empty
  // string.
  if (SHGetSpecialFolderPathA(nullptr, path, folderId, FALSE) && path[0] != '\0') return withBackslash(path);
  return {};
}

// A directory at the path counts as no file; folderExists tests the reverse.
bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> readTextLines(const std::string& path) {
  const std::string text = readFileIfReadable(path).value_or(std::string());
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(text)) lines.emplace_back(line);
  // A CR ends the last line too when no LF follows it.
  if (!text.empty() && text.back() == '\r') lines.back().pop_back();
  return lines;
}

std::string cacheRoot(const TVariableManager& store, const RunIdentity& identity, bool allUsers) {
  // A non-empty OVERRIDECACHE variable is returned as it stands, before any registry or shell
  // lookup.
  const std::string override = store.Get("OVERRIDECACHE");
  if (!override.empty()) return override;
  const std::string key = std::string(kIdentCacheKey) + identity.productCode;
  std::optional<std::string> cached = readRegistryText(HKEY_LOCAL_MACHINE, key, nullptr);
  if (!cached) cached = readRegistryText(HKEY_CURRENT_USER, key, nullptr);
  // A cached folder whose last component is the revision code yields its parent. With revision
  // REV1, "C:\Data\Cache\REV1\" loses its trailing backslashes, splits at the last one and gives
  // "C:\Data\Cache\". Any other cached folder is ignored.
  if (cached && !cached->empty()) {
    std::string folder = *cached;
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const size_t slash = folder.find_last_of('\\');
    if (slash != std::string::npos && equalsIgnoreCase(folder.substr(slash + 1), identity.revisionCode))
      return folder.substr(0, slash + 1);
  }
  // All users take the common application data folder. The current user takes the local one, then
  // the roaming one.
  std::string root = allUsers ? shellFolder(CSIDL_COMMON_APPDATA) : shellFolder(CSIDL_LOCAL_APPDATA);
  if (root.empty() && !allUsers) root = shellFolder(CSIDL_APPDATA);
  // As a last resort the desktop's parent gets "Application Data\": "C:\Users\x\Desktop\" gives
  // "C:\Users\x\Application Data\". With no desktop either, the result is the bare relative
  // "Application Data\".
  if (root.empty()) {
    std::string desktop = shellFolder(CSIDL_DESKTOP);
    if (!desktop.empty()) desktop.pop_back();
    const size_t slash = desktop.find_last_of('\\');
    root = (slash == std::string::npos ? std::string() : desktop.substr(0, slash + 1)) + "Application Data\\";
  }
  return root;
}

std::string engineCacheFolder(const TVariableManager& store, const RunIdentity& identity, bool allUsers) {
  return cacheRoot(store, identity, allUsers) + identity.revisionCode + "\\";
}

void runBootstrap(RunIdentity& identity, TVariableManager& store, const WriteProtection& protection) {
  auto define = [&](const char* name, const std::string& value, const char* context = kBootstrapContext) {
    WriteVariable(store, name, value, context, protection);
  };
  // 1: an instance file beside the engine gives this setup another identity.
  const std::string instanceFile = identity.executableFolder + "instance.dat";
  const bool hasInstanceFile = fileExists(instanceFile);
  if (hasInstanceFile) {
    const std::vector<std::string> lines = readTextLines(instanceFile);
    // The first three lines replace product code, revision code and title in that order. A shorter
    // file leaves the later fields as they were.
    if (lines.size() > 0) identity.productCode = lines[0];
    if (lines.size() > 1) identity.revisionCode = lines[1];
    if (lines.size() > 2) identity.productTitle = lines[2];
  }
  // 2
  define("PRODUCTCODE", identity.productCode);
  define("REVISIONCODE", identity.revisionCode);
  const bool administrator = isAdministrator();
  std::string programs = shellFolder(CSIDL_PROGRAM_FILES);
  // Administrators get Program Files as the default parent. Others get the parent of their
  // documents folder, so "C:\Users\x\Documents\" gives "C:\Users\x\". With no documents folder the
  // prefix is empty and the target is just the title.
  if (!administrator) {
    std::string documents = shellFolder(CSIDL_PERSONAL);
    if (!documents.empty()) documents.pop_back();
    programs = documents.substr(0, documents.find_last_of('\\') + 1);
  }
  const std::string defaultTarget = programs + identity.productTitle + "\\";
  // 3
  const std::string cacheFolder = engineCacheFolder(store, identity, administrator);
  define("UNINSTALLLINK", cacheFolder + identity.executableName);
  define("ENGINECACHE", cacheFolder);
  // 4
  if (identity.buildMode == 2) identity.mediaDataFolder = cacheFolder;
  define("DATADIR", identity.mediaDataFolder);
  // 5, 6
  const bool upgrade = needsUpgrade(identity);
  const bool maintenance = !upgrade && productInstalled(identity);
  define("NEEDSUPGRADE", BoolToText(upgrade));
  define("MAINTENANCE", BoolToText(maintenance));
  ComponentModel& model = componentModel();
  if (maintenance) {  // 7
    loadRunFiles(cacheFolder, identity, store, protection, identity.databaseBaseName);
  } else {  // 8
    // Outside maintenance, the components and run properties start from their defaults, and the
    // default target, start menu and ALLUSERS are written. A state file already in the engine
    // cache is then loaded over them.
    model.clearComponents();
    model.selectPredefinedComponent();
    installerProperties().runProperties.clear();
    define("TARGETDIR", defaultTarget);
    define("STARTMENU", identity.productTitle);
    define("ALLUSERS", BoolToText(administrator));
    if (fileExists(cacheFolder + identity.databaseBaseName + ".dat"))
      loadRunFiles(cacheFolder, identity, store, protection, identity.databaseBaseName);
  }
  // 9: the data of an earlier installation of this product, for an upgrade.
  if (upgrade && identity.loadOldData) {
    // These files load after everything above, on top of the state the engine cache gave.
    if (auto previous = previousInstallation(identity))
      loadRunFiles(previous->first, identity, store, protection, previous->second);
  }
  // 10
  const bool newInstance = !hasInstanceFile && (maintenance || upgrade);
  define("NEWINSTANCE", BoolToText(newInstance), "Initialization");
}

}  // namespace kox
