// The platform-neutral half of the share, access-control, web-server and
// .NET tool commands: every path, command line and property list these
// commands hand to the system is built here as plain data, so the host tests
// check it without a web server or a framework.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kox {

// ---- Common -----------------------------------------------------------------

// The text split at its first "|": (before, after); no "|" gives (text, "").
std::pair<std::string, std::string> SplitAtFirstBar(std::string_view text);

// ---- Shares -----------------------------------------------------------------

// The folder a share is created on: upper-cased, a drive alone ("x:") gets
// its "\", a longer path loses a trailing "\".
std::string ShareFolder(std::string_view folder);

// ---- Access control ---------------------------------------------------------

enum class SecuredObjectKind { None, FileOrFolder, Share, RegistryKey, Service, Printer };

// The kind that the object's flags select: the last true one in the order
// file or folder, share, registry key, service, printer.
SecuredObjectKind SelectSecuredObject(bool fileOrFolder, bool share, bool registryKey, bool service, bool printer);

// The registry key name as the security API takes it ("MACHINE\SOFTWARE\x",
// "CURRENT_USER\...", "USERS\...", "CLASSES_ROOT\..."): the root may be
// written long ("HKEY_LOCAL_MACHINE"), short ("HKLM") or already in that
// form. nullopt for an unknown root.
std::optional<std::string> SecurityRegistryKeyName(std::string_view key);

enum class AccountKind { Everyone, CurrentUser, AuthenticatedUsers, Named };

struct AccessEntry {
  AccountKind account;
  std::string name;  // the account name of a Named entry
  int level;         // 0 the lower access level, 1 the higher
};

// The entries "Set Access Control" grants, in order: for each account whose
// flag is set (Everyone, the current user, authenticated users, the named
// account), an entry of level 0 when lower is set, then one of level 1 when
// higher is set. The list is written back after each account.
std::vector<std::vector<AccessEntry>> AccessEntriesByAccount(bool everyone, bool currentUser, bool authenticated,
                                                             bool named, std::string_view accountName, bool lower,
                                                             bool higher);

// The access rights of a level on an object kind, as the Win32 access mask.
// Level 0 reads (and runs); level 1 changes (modify: read, write, run,
// delete, but neither ownership nor permissions). Printers use the printer
// rights: level 0 prints, level 1 manages documents as well.
uint32_t AccessRights(SecuredObjectKind kind, int level);
// Full control of an object kind (the grants of sequence A).
uint32_t FullControlRights(SecuredObjectKind kind);

// The list operations of the two alternatives to account entries.
enum class AccessListOperation {
  RemoveExplicitEntries,   // drop every entry set on the object itself
  InheritFromParent,       // let the parent's inheritable entries apply
  GrantAdministratorsFull, // the local Administrators group, full control
  GrantSystemFull,         // the local system account, full control
};
// Sequence A: the four operations; sequence B: its first two (back to what
// the parent grants).
std::vector<AccessListOperation> AccessListSequence(bool sequenceA);

// ---- Web server -------------------------------------------------------------

// Whether the IIS 7 administration library serves the web-server commands:
// version major * 10 + minor above 69.
bool UsesIis7Library(uint32_t majorVersion, uint32_t minorVersion);

// The administration paths under the host ("localhost" when empty).
std::string WebServicePath(std::string_view host);                   // "IIS://host/w3svc"
std::string SitePath(std::string_view host, int64_t site);           // ".../w3svc/<n>"
std::string VirtualFolderName(std::string_view folder);              // "Root" or "Root/<folder>"
std::string AppPoolsPath(std::string_view host);                     // "IIS://host/w3svc/AppPools"
// The metabase path of a virtual folder as aspnet_regiis takes it:
// "w3svc/<n>/Root[/<folder>]".
std::string MetabaseFolderPath(int64_t site, std::string_view folder);

// A value that a web-server property is set to.
using PropertyValue = std::variant<std::string, int64_t, bool>;
struct PropertyWrite {
  std::string name;
  PropertyValue value;
  bool operator==(const PropertyWrite&) const = default;
};

// "Create IIS Site" in parameter order.
struct SiteSettings {
  std::string description, siteNumber, ipAddress, hostHeader, port, securePort;
  int64_t connectionTimeout = 0;
  bool keepAlive = false, logVisits = false, enableAsp = false, enableExeFiles = false, unlimitedConnections = false,
       passedFlag = false;
  int64_t maxConnections = 0, serverSize = 0;
};

// The site number a site is created with: the number of the text, or
// nullopt when it is not a number (then a free number is used).
std::optional<int64_t> RequestedSiteNumber(std::string_view text);

// The properties "Create IIS Site" puts on the site before its SetInfo.
std::vector<PropertyWrite> SiteProperties(const SiteSettings& settings);

// "Create Virtual Folder" in parameter order (P9 and P10 already split).
struct VirtualFolderSettings {
  std::string alias, physicalPath;
  bool accessSource = false, accessRead = false, accessWrite = false, directoryBrowsing = false, logVisits = false,
       indexContent = false;
  int64_t applicationProtection = 0;
  std::string applicationPool;
  int64_t scriptLevel = 0;
  std::string aspNetVersion = "0";
  bool enableDefaultDocument = false;
  std::string defaultDocuments, documentFooter;
  bool anonymous = false, integrated = false, basic = false;
  std::string mimeTypes;
  int64_t site = 0;
};

// The folder's settings from the command's texts: P9 protection "|" pool,
// P10 script level "|" version code (empty code: "0").
void SplitApplicationSettings(std::string_view protectionAndPool, std::string_view levelAndVersion,
                              VirtualFolderSettings& settings);

// The properties of steps 2 (path and access), 5 (script and execute) and 6
// (documents, authentication) in the order they are put; the pool's
// AppPoolId comes between 2 and 5 and is added by the caller.
std::vector<PropertyWrite> VirtualFolderAccessProperties(const VirtualFolderSettings& settings);
std::vector<PropertyWrite> VirtualFolderDocumentProperties(const VirtualFolderSettings& settings);

// AppCreate2's mode for an application protection code: 1 in-process (0),
// 2 pooled (2), 3 out-of-process (1); nullopt (no application) otherwise.
std::optional<int> ApplicationCreateMode(int64_t protection);

struct MimeMapping {
  std::string extension, mimeType;
  bool operator==(const MimeMapping&) const = default;
};
// "ext=type,ext2=type2": an item without "=" has an empty type; empty items
// are left out.
std::vector<MimeMapping> ParseMimeMappings(std::string_view text);

// The framework folder name of an ASP.NET version code ("1" v1.1.4322, "2"
// v2.0.50727, any other code is the folder name itself).
std::string AspNetVersionFolder(std::string_view code);

// ---- .NET tools -------------------------------------------------------------

inline constexpr const char* kFramework20 = "v2.0.50727";
inline constexpr const char* kFramework11 = "v1.1.4322";

// windowsFolder + "Microsoft.NET\Framework\" + version + "\" + tool.
std::string FrameworkToolPath(std::string_view windowsFolder, std::string_view version, std::string_view tool);

// One run of a framework tool.
struct ToolRun {
  std::string tool;       // file name, "ngen.exe" ...
  std::string arguments;
  bool operator==(const ToolRun&) const = default;
};

// The 2.0 run and its 1.1 fallback of each tool command.
std::pair<ToolRun, ToolRun> NativeImageRuns(std::string_view assembly, bool install);
std::pair<ToolRun, ToolRun> InstallerClassRuns(std::string_view assembly, bool install);
std::pair<ToolRun, ToolRun> RegisterAssemblyRuns(std::string_view assembly, bool reg, bool codeBase);

// An assembly text without a folder part is a display name ("Name,
// Version=1.0.0.0, Culture=neutral, PublicKeyToken=abc"): the files it may
// be in the global assembly cache, in the order they are looked for.
bool IsAssemblyDisplayName(std::string_view assembly);
std::vector<std::string> AssemblyCacheCandidates(std::string_view windowsFolder, std::string_view displayName);

// The arguments of one assembly's removal from the cache.
std::string CacheRemovalArguments(std::string_view name, std::string_view version);

// aspnet_regiis registering ASP.NET for a new folder.
ToolRun AspNetRegistrationRun(int64_t site, std::string_view folder);

}  // namespace kox
