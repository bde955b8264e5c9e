/*
 * Turns the texts and flags of the share, access-control, web-server and .NET tool commands into
 * plain values: folder and registry names, Win32 access masks, administration paths, ordered
 * property lists and framework tool command lines. Every function is free and keeps no state
 * between calls, so each result depends only on its arguments and the header's framework folder
 * constants. Several functions build on one another: SitePath and AppPoolsPath extend
 * WebServicePath, MetabaseFolderPath and AspNetRegistrationRun use VirtualFolderName, and
 * SplitApplicationSettings fills the fields that VirtualFolderDocumentProperties and
 * ApplicationCreateMode read.
 */
#include "engine/script/admin/admin_rules.h"

#include <charconv>

#include "engine/base/text.h"

namespace kox {

// Only the first "|" splits, so "C:\a|srv|x" gives ("C:\a", "srv|x") and the second part may still
// hold bars.
std::pair<std::string, std::string> SplitAtFirstBar(std::string_view text) {
  const size_t bar = text.find('|');
  if (bar == std::string_view::npos) return {std::string(text), std::string()};
  return {std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
}

std::string ShareFolder(std::string_view folder) {
  std::string result = toUpperAscii(folder);
  // A bare drive such as "c:" becomes "C:\" so the share names the drive's root; "c:\" has size 3
  // and is left as it is.
  if (result.size() == 2 && result[1] == ':') return result + "\\";
  // Only paths longer than three characters lose a trailing backslash, which keeps "C:\" intact
  // while "c:\data\" becomes "C:\DATA".
  if (result.size() > 3 && result.back() == '\\') result.pop_back();
  return result;
}

// Each flag is tested in turn and overwrites the kind, so the last true flag decides; with all
// five true the result is Printer, and with none it stays None.
SecuredObjectKind SelectSecuredObject(bool fileOrFolder, bool share, bool registryKey, bool service, bool printer) {
  SecuredObjectKind kind = SecuredObjectKind::None;
  if (fileOrFolder) kind = SecuredObjectKind::FileOrFolder;
  if (share) kind = SecuredObjectKind::Share;
  if (registryKey) kind = SecuredObjectKind::RegistryKey;
  if (service) kind = SecuredObjectKind::Service;
  if (printer) kind = SecuredObjectKind::Printer;
  return kind;
}

std::optional<std::string> SecurityRegistryKeyName(std::string_view key) {
  struct Root {
    const char* spelling;
    const char* securityName;
  };
  // Three spellings of each root all map to one security-API name, and the comparison ignores
  // case, so "hklm" matches as well.
  static constexpr Root kRoots[] = {
      {"HKEY_LOCAL_MACHINE", "MACHINE"}, {"HKLM", "MACHINE"},         {"MACHINE", "MACHINE"},
      {"HKEY_CURRENT_USER", "CURRENT_USER"}, {"HKCU", "CURRENT_USER"}, {"CURRENT_USER", "CURRENT_USER"},
      {"HKEY_USERS", "USERS"},           {"HKU", "USERS"},            {"USERS", "USERS"},
      {"HKEY_CLASSES_ROOT", "CLASSES_ROOT"}, {"HKCR", "CLASSES_ROOT"}, {"CLASSES_ROOT", "CLASSES_ROOT"},
  };
  // The root is the text before the first backslash and rest keeps that backslash, so
  // "HKCU\Software" becomes "CURRENT_USER" + "\Software"; a key without a backslash is all root,
  // so "HKEY_CURRENT_USER" gives "CURRENT_USER".
  const size_t slash = key.find('\\');
  const std::string_view root = key.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view() : key.substr(slash);
  for (const Root& candidate : kRoots)
    if (equalsIgnoreCase(root, candidate.spelling)) return std::string(candidate.securityName) + std::string(rest);
  // A root outside the table, such as "C:" from "C:\folder", gives nullopt.
  return std::nullopt;
}

std::vector<std::vector<AccessEntry>> AccessEntriesByAccount(bool everyone, bool currentUser, bool authenticated,
                                                             bool named, std::string_view accountName, bool lower,
                                                             bool higher) {
  // The order of this array is the order of the returned lists: Everyone, current user,
  // authenticated users, then the named account.
  const std::pair<bool, AccountKind> accounts[] = {{everyone, AccountKind::Everyone},
                                                   {currentUser, AccountKind::CurrentUser},
                                                   {authenticated, AccountKind::AuthenticatedUsers},
                                                   {named, AccountKind::Named}};
  std::vector<std::vector<AccessEntry>> result;
  for (const auto& [wanted, kind] : accounts) {
    if (!wanted) continue;
    // Only a Named entry carries accountName; the other kinds get an empty name even when a name
    // was passed.
    const std::string name = kind == AccountKind::Named ? std::string(accountName) : std::string();
    std::vector<AccessEntry> entries;
    if (lower) entries.push_back({kind, name, 0});
    if (higher) entries.push_back({kind, name, 1});
    // The inner list is pushed even when neither lower nor higher is set, so each wanted account
    // yields exactly one list, possibly empty.
    result.push_back(std::move(entries));
  }
  return result;
}

namespace {
// Win32 access masks (winnt.h, aclapi.h, winsvc.h, winspool.h).
constexpr uint32_t kDelete = 0x00010000, kReadControl = 0x00020000;
constexpr uint32_t kFileRead = 0x00120089, kFileWrite = 0x00120116, kFileExecute = 0x001200A0,
                   kFileAll = 0x001F01FF;
constexpr uint32_t kKeyRead = 0x00020019, kKeyWrite = 0x00020006, kKeyAll = 0x000F003F;
constexpr uint32_t kServiceRead = 0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0100 | kReadControl;
constexpr uint32_t kServiceControl = 0x0010 | 0x0020 | 0x0040;  // start, stop, pause and continue
constexpr uint32_t kServiceAll = 0x000F01FF;
constexpr uint32_t kPrinterUse = 0x0008, kPrinterAdminister = 0x0004, kPrinterAll = 0x000F000C;
}  // namespace

// Registry keys, services and printers have their own masks; files, folders, shares and None fall
// through to the file masks after the switch, and any level other than 0 counts as the higher one.
// File level 0 is 0x120089 | 0x1200A0 = 0x1200A9, and level 1 adds write and delete, giving
// 0x1301BF.
uint32_t AccessRights(SecuredObjectKind kind, int level) {
  switch (kind) {
    // Level 1 on a key is 0x20019 | 0x20006 | 0x10000 = 0x3001F.
    case SecuredObjectKind::RegistryKey: return level == 0 ? kKeyRead : kKeyRead | kKeyWrite | kDelete;
    case SecuredObjectKind::Service: return level == 0 ? kServiceRead : kServiceRead | kServiceControl;
    case SecuredObjectKind::Printer:
      return level == 0 ? kPrinterUse | kReadControl : kPrinterUse | kPrinterAdminister | kReadControl;
    case SecuredObjectKind::None:
    case SecuredObjectKind::FileOrFolder:
    case SecuredObjectKind::Share: break;
  }
  return level == 0 ? kFileRead | kFileExecute : kFileRead | kFileWrite | kFileExecute | kDelete;
}

// Same fall-through as AccessRights: None, files, folders and shares all get kFileAll.
uint32_t FullControlRights(SecuredObjectKind kind) {
  switch (kind) {
    case SecuredObjectKind::RegistryKey: return kKeyAll;
    case SecuredObjectKind::Service: return kServiceAll;
    case SecuredObjectKind::Printer: return kPrinterAll;
    case SecuredObjectKind::None:
    case SecuredObjectKind::FileOrFolder:
    case SecuredObjectKind::Share: break;
  }
  return kFileAll;
}

// Both sequences begin by removing explicit entries and then inheriting from the parent; sequence
// A appends the two full-control grants, so the first two operations are equal in both.
std::vector<AccessListOperation> AccessListSequence(bool sequenceA) {
  std::vector<AccessListOperation> operations{AccessListOperation::RemoveExplicitEntries,
                                              AccessListOperation::InheritFromParent};
  if (sequenceA) {
    operations.push_back(AccessListOperation::GrantAdministratorsFull);
    operations.push_back(AccessListOperation::GrantSystemFull);
  }
  return operations;
}

// The sum is formed in 64 bits so that large versions cannot wrap in 32-bit arithmetic; 7.0 gives
// 70 and selects the IIS 7 library, while 6.9 gives 69 and does not.
bool UsesIis7Library(uint32_t majorVersion, uint32_t minorVersion) {
  return static_cast<uint64_t>(majorVersion) * 10 + minorVersion > 69;
}

namespace {
// An empty host name stands for the local machine.
std::string hostOrLocal(std::string_view host) { return host.empty() ? std::string("localhost") : std::string(host); }
}  // namespace

std::string WebServicePath(std::string_view host) { return "IIS://" + hostOrLocal(host) + "/w3svc"; }
std::string SitePath(std::string_view host, int64_t site) { return WebServicePath(host) + "/" + std::to_string(site); }
std::string VirtualFolderName(std::string_view folder) {
  // The empty folder is the site root itself; a nested folder is appended as written, so
  // "shop/admin" gives "Root/shop/admin".
  return folder.empty() ? std::string("Root") : "Root/" + std::string(folder);
}
std::string AppPoolsPath(std::string_view host) { return WebServicePath(host) + "/AppPools"; }
std::string MetabaseFolderPath(int64_t site, std::string_view folder) {
  return "w3svc/" + std::to_string(site) + "/" + VirtualFolderName(folder);
}

// The whole text must be a decimal number: from_chars must succeed and consume every character, so
// "12" gives 12 while "12a" and "" give nullopt. Leading blanks or a "+" also fail, since
// from_chars accepts neither.
std::optional<int64_t> RequestedSiteNumber(std::string_view text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::vector<PropertyWrite> SiteProperties(const SiteSettings& s) {
  std::vector<PropertyWrite> writes{
      {"ServerComment", s.description},
      {"ServerBindings", s.ipAddress + ":" + s.port + ":" + s.hostHeader},
      {"SecureBindings", s.ipAddress + ":" + s.securePort + ":" + s.hostHeader},
      {"ConnectionTimeout", s.connectionTimeout},
      {"AllowKeepAlive", s.keepAlive},
  };
  // With logging on, LogType 1 is followed by DontLog false; with logging off only LogType 0 is
  // written, so the list is one write shorter (eight instead of nine).
  if (s.logVisits) {
    writes.push_back({"LogType", int64_t{1}});
    writes.push_back({"DontLog", false});
  } else {
    writes.push_back({"LogType", int64_t{0}});
  }
  // When unlimitedConnections is set, -1 is written in place of maxConnections.
  writes.push_back({"MaxConnections", s.unlimitedConnections ? int64_t{-1} : s.maxConnections});
  writes.push_back({"ServerSize", s.serverSize});
  return writes;
}

void SplitApplicationSettings(std::string_view protectionAndPool, std::string_view levelAndVersion,
                              VirtualFolderSettings& settings) {
  // A protection or script level that is not a whole number becomes 0, and a text without "|"
  // leaves the pool empty, as "0" does.
  auto [protection, pool] = SplitAtFirstBar(protectionAndPool);
  settings.applicationProtection = RequestedSiteNumber(protection).value_or(0);
  settings.applicationPool = pool;
  auto [level, version] = SplitAtFirstBar(levelAndVersion);
  settings.scriptLevel = RequestedSiteNumber(level).value_or(0);
  // An empty version code is stored as "0", the same value as the field's default.
  settings.aspNetVersion = version.empty() ? std::string("0") : version;
}

std::vector<PropertyWrite> VirtualFolderAccessProperties(const VirtualFolderSettings& s) {
  // DontLog is written as the inverse of logVisits.
  return {
      {"Path", s.physicalPath},         {"AccessSource", s.accessSource},
      {"AccessRead", s.accessRead},     {"AccessWrite", s.accessWrite},
      {"EnableDirBrowsing", s.directoryBrowsing}, {"DontLog", !s.logVisits},
      {"ContentIndexed", s.indexContent},
  };
}

std::vector<PropertyWrite> VirtualFolderDocumentProperties(const VirtualFolderSettings& s) {
  // AccessScript and AccessExecute are first written false and then written again as true for the
  // levels that allow them, so level 0 gives two writes, level 1 three and level 2 four before
  // EnableDefaultDoc.
  std::vector<PropertyWrite> writes{{"AccessScript", false}, {"AccessExecute", false}};
  if (s.scriptLevel > 0) writes.push_back({"AccessScript", true});
  if (s.scriptLevel > 1) writes.push_back({"AccessExecute", true});
  writes.push_back({"EnableDefaultDoc", s.enableDefaultDocument});
  writes.push_back({"DefaultDoc", s.defaultDocuments});
  // The footer is enabled only when a footer file is given; an empty footer writes just
  // EnableDocFooter false and no DefaultDocFooter.
  if (!s.documentFooter.empty()) {
    writes.push_back({"EnableDocFooter", true});
    writes.push_back({"DefaultDocFooter", s.documentFooter});
  } else {
    writes.push_back({"EnableDocFooter", false});
  }
  writes.push_back({"AuthAnonymous", s.anonymous});
  writes.push_back({"AuthNTLM", s.integrated});
  writes.push_back({"AuthBasic", s.basic});
  return writes;
}

// Protection 1, 2 and 3 map to modes 0, 2 and 1; any other code, 0 included, means no application
// is created.
std::optional<int> ApplicationCreateMode(int64_t protection) {
  switch (protection) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return std::nullopt;
  }
}

// Items are split at each comma and then at their first "=", so ".x=a=b" gives type "a=b". The
// loop runs while start <= size so that the last item, which has no comma after it, is still read;
// empty items from ",," or from an empty text are skipped.
std::vector<MimeMapping> ParseMimeMappings(std::string_view text) {
  std::vector<MimeMapping> result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view item = text.substr(start, comma - start);
    if (!item.empty()) {
      const size_t equals = item.find('=');
      if (equals == std::string_view::npos)
        result.push_back({std::string(item), std::string()});
      else
        result.push_back({std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
    }
    // After the last item, start becomes size + 1, which ends the loop.
    start = comma + 1;
  }
  return result;
}

// Only the codes "1" and "2" are translated; any other code, such as "v4.0.30319", is returned
// unchanged as the folder name.
std::string AspNetVersionFolder(std::string_view code) {
  if (code == "1") return kFramework11;
  if (code == "2") return kFramework20;
  return std::string(code);
}

std::string FrameworkToolPath(std::string_view windowsFolder, std::string_view version, std::string_view tool) {
  return withBackslash(windowsFolder) + "Microsoft.NET\\Framework\\" + std::string(version) + "\\" + std::string(tool);
}

namespace {
std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }
}  // namespace

// The first run is the 2.0 form and the second is the 1.1 fallback; the 1.1 install form has no
// verb, so its arguments begin with a blank before the quoted assembly.
std::pair<ToolRun, ToolRun> NativeImageRuns(std::string_view assembly, bool install) {
  return {{"ngen.exe", std::string(install ? "install" : "uninstall") + " " + quoted(assembly)},
          {"ngen.exe", std::string(install ? "" : "/delete") + " " + quoted(assembly)}};
}

std::pair<ToolRun, ToolRun> InstallerClassRuns(std::string_view assembly, bool install) {
  // Both runs are the same, and only the /u for removal sets the two directions apart.
  ToolRun run{"installutil.exe", std::string(install ? "" : "/u") + " " + quoted(assembly)};
  return {run, run};
}

std::pair<ToolRun, ToolRun> RegisterAssemblyRuns(std::string_view assembly, bool reg, bool codeBase) {
  // Flags come before the quoted assembly and /silent comes after it, for example "/tlb
  // /unregister /codebase "C:\App\My Lib.dll" /silent"; both runs are the same.
  ToolRun run{"regasm.exe", std::string(reg ? "/tlb" : "/tlb /unregister") + (codeBase ? " /codebase" : "") + " " +
                                quoted(assembly) + " /silent"};
  return {run, run};
}

bool IsAssemblyDisplayName(std::string_view assembly) {
  // Any backslash or slash marks a file path; only text with neither one counts as a display name.
  return assembly.find('\\') == std::string_view::npos && assembly.find('/') == std::string_view::npos;
}

namespace {
// The text after key up to the next ",", blanks around it dropped.
std::string attribute(std::string_view displayName, std::string_view key) {
  // The first place the key occurs decides, so attributes may come in any order; a missing key
  // gives an empty string.
  const size_t at = findIgnoreCase(displayName, key);
  if (at == std::string_view::npos) return {};
  std::string_view value = displayName.substr(at + key.size());
  value = value.substr(0, value.find(','));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return std::string(value);
}
}  // namespace

std::vector<std::string> AssemblyCacheCandidates(std::string_view windowsFolder, std::string_view displayName) {
  // The simple name is the text before the first comma, with trailing blanks dropped.
  std::string name(displayName.substr(0, displayName.find(',')));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const std::string version = attribute(displayName, "Version=");
  const std::string token = attribute(displayName, "PublicKeyToken=");
  std::vector<std::string> candidates;
  for (const char* cache : {"GAC_MSIL\\", "GAC_32\\", "GAC_64\\", "GAC\\"})
    candidates.push_back(withBackslash(windowsFolder) + "assembly\\" + cache + name + "\\" + version + "__" + token +
                         "\\" + name + ".dll");
  return candidates;
}

std::string CacheRemovalArguments(std::string_view name, std::string_view version) {
  return "/u " + std::string(name) + ",Version=" + std::string(version);
}

ToolRun AspNetRegistrationRun(int64_t site, std::string_view folder) {
  // The metabase path is quoted, so site 3 with folder "shop" gives -s "w3svc/3/Root/shop".
  return {"aspnet_regiis.exe", "-s " + quoted(MetabaseFolderPath(site, folder))};
}

}  // namespace kox
