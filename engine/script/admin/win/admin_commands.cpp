/*
 * Implements the administrative script commands and publishes them through the kAdminCommands
 * table that adminCommands returns. Shares go through NetShareAdd and NetShareDel, access lists
 * through win::SecuredObject, and IIS work through a win::WebServer built for each command from
 * IISHOST. .NET Framework tools run hidden and are awaited like "Run Program". Most problems are
 * reported only by writing LASTERROR through noteProblem while the command goes on with its
 * default result; "Set Access Control" alone calls context.fail. Commands that touch paths turn
 * off file system redirection through an object that lasts until the command returns.
 */
#include "engine/script/admin/admin_commands.h"

#include <windows.h>

#include <lm.h>

#include <algorithm>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/base/win/wide_text.h"
#include "engine/msi/win/msi_library.h"
#include "engine/script/admin/admin_rules.h"
#include "engine/script/admin/win/access_control.h"
#include "engine/script/admin/win/web_server.h"
#include "engine/script/command/context_rules.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/path_value.h"
#include "engine/script/processes/process_rules.h"
#include "engine/script/processes/win/program_run.h"
#include "engine/script/values/win/redirection.h"
#include "engine/vars/script_variables.h"

namespace kox {
namespace {

// What the machine lacked or refused, for the script to read: LASTERROR only;
// the command itself goes on with its default result.
void noteProblem(CommandContext& context, const std::string& text) {
  // Empty text writes nothing, so a call whose problem() is empty leaves an earlier LASTERROR as
  // it was.
  if (!text.empty()) context.writeVariable("LASTERROR", text, ActionContext(context.commandName()));
}

std::string windowsFolder() {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = GetWindowsDirectoryA(buffer, sizeof(buffer));
  // A result of 0 (failure) or one at least the buffer size falls back to "C:\WINDOWS". When the
  // buffer is too small, GetWindowsDirectoryA returns the size it needs rather than the length it
  // copied.
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string("C:\\WINDOWS");
}

bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // Folders count as missing, so only a real file satisfies the checks on tools and cache
  // candidates.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folderOf(const std::string& path) {
  // Keeps the trailing backslash: "C:\a\b.exe" gives "C:\a\". With no backslash the result is
  // empty. Forward slashes are not treated as separators.
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- Shares ---------------------------------------------------------------------

std::wstring serverName(const std::string& server) { return server.empty() ? std::wstring() : win::toWide(server); }

// "Create Share": P1 folder "|" server, P2 share name, P3 remark.
void createShareCommand(CommandContext& context) {
  // Redirection stays off until the command returns, covering the share calls below.
  win::FileSystemRedirectionOff redirection;
  // P1 holds the folder, then optionally "|" and a server. An empty server turns into a null
  // server name below, which means the local machine.
  auto [folderText, server] = SplitAtFirstBar(context.pathValue(1));
  const std::wstring folder = win::toWide(ShareFolder(folderText));
  const std::string name = PathValue(context.translated(2, 1));
  std::wstring wideName = win::toWide(name), remark = win::toWide(PathValue(context.translated(3, 2)));
  const std::wstring serverWide = serverName(server);
  SHARE_INFO_2 info{};
  // SHARE_INFO_2 takes non-const pointers, so the strings are kept in named locals that outlive
  // the NetShareAdd call.
  info.shi2_netname = wideName.data();
  info.shi2_type = STYPE_DISKTREE;
  info.shi2_remark = remark.data();
  info.shi2_permissions = ACCESS_ALL;
  // -1 means no limit on concurrent users.
  info.shi2_max_uses = static_cast<DWORD>(-1);
  info.shi2_path = const_cast<wchar_t*>(folder.c_str());
  DWORD badParameter = 0;
  // Level 2 must match the SHARE_INFO_2 passed. badParameter is filled by the call but is not
  // reported.
  const NET_API_STATUS status = NetShareAdd(serverWide.empty() ? nullptr : const_cast<wchar_t*>(serverWide.c_str()), 2,
                                            reinterpret_cast<BYTE*>(&info), &badParameter);
  if (status != NERR_Success)
    noteProblem(context, "The share \"" + name + "\" cannot be created: NetShareAdd answered " +
                             std::to_string(status) + " (" + win::systemErrorText(status) + ")");
}

// "Delete Share": P1 share name "|" server.
void deleteShareCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  // P1 holds the share name, then optionally "|" and a server, as in "Create Share".
  auto [name, server] = SplitAtFirstBar(PathValue(context.translated(1, 1)));
  std::wstring wideName = win::toWide(name);
  const std::wstring serverWide = serverName(server);
  const NET_API_STATUS status =
      NetShareDel(serverWide.empty() ? nullptr : const_cast<wchar_t*>(serverWide.c_str()), wideName.data(), 0);
  if (status != NERR_Success)
    noteProblem(context, "The share \"" + name + "\" cannot be deleted: NetShareDel answered " +
                             std::to_string(status) + " (" + win::systemErrorText(status) + ")");
}

// ---- Access control ------------------------------------------------------------

// "Set Access Control": P1 object, P2 Everyone, P3 current user, P4
// authenticated users, P5 named account, P6 its name, P7 lower level, P8
// higher level, P9 set account entries, P10 sequence A, P11 sequence B,
// P12-P16 the object's kind.
void setAccessControlCommand(CommandContext& context) {
  const std::string object = PathValue(context.translated(1, 1));
  // The kind comes from flags P12 to P16. An unselected kind makes the SecuredObject constructor
  // throw, which is reported through context.fail.
  const SecuredObjectKind kind =
      SelectSecuredObject(context.flag(12), context.flag(13), context.flag(14), context.flag(15), context.flag(16));
  try {
    win::SecuredObject secured(kind, object);
    // P9 chooses granting entries, grouped by account. Otherwise P10 or P11 runs a fixed sequence
    // of list operations, and AccessListSequence picks the sequence from P10. With none of the
    // three flags set, nothing is changed.
    if (context.flag(9)) {
      for (const auto& entries :
           AccessEntriesByAccount(context.flag(2), context.flag(3), context.flag(4), context.flag(5),
                                  PathValue(context.translated(6, 2)), context.flag(7), context.flag(8)))
        if (!entries.empty()) secured.grant(entries);
    } else if (context.flag(10) || context.flag(11)) {
      for (AccessListOperation operation : AccessListSequence(context.flag(10))) secured.apply(operation);
    }
  } catch (const EngineError& error) {
    // Unlike the other commands, an access control failure fails the command instead of only
    // setting LASTERROR.
    context.fail(error.what());
  }
}

// ---- Web server -------------------------------------------------------------------

win::WebServer webServer(CommandContext& context) {
  // Built fresh for each command, so a changed IISHOST or registry view applies to the next
  // command.
  win::WebServerTarget target;
  target.host = context.readVariable("IISHOST");
  target.supportFolder = context.supportFolder();
  target.registryView = win::RegistryViewForCommand();
  return win::WebServer(std::move(target));
}

// A value that is not a number becomes site 0.
int64_t siteNumber(CommandContext& context, int k) { return RequestedSiteNumber(context.expanded(k)).value_or(0); }

// "Get IIS Site List": P1 result.
void getIisSiteListCommand(CommandContext& context) {
  // The result name is upper-cased here and in "Get IIS Property", but not in "Get IIS Site
  // Index".
  const std::string name = toUpperAscii(plainOrReferenceName(context.parameter(1)));
  win::WebServer server = webServer(context);
  const std::string list = server.siteList();
  // LASTERROR is written before the result, and the list is written even when the server reported
  // a problem.
  noteProblem(context, server.problem());
  context.writeResult(name, list);
}

// "Get IIS Site Index": P1 description, P2 result.
void getIisSiteIndexCommand(CommandContext& context) {
  const std::string name = plainOrReferenceName(context.parameter(2));
  win::WebServer server = webServer(context);
  const int64_t index = server.siteIndex(context.translated(1, 1));
  noteProblem(context, server.problem());
  context.writeResult(name, std::to_string(index));
}

// "Get IIS Property": P1 site level, P3 site, P4 folder, P5 property, P6 result.
void getIisPropertyCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  const std::string name = toUpperAscii(plainOrReferenceName(context.parameter(6)));
  win::WebServer server = webServer(context);
  const auto value = server.property(context.flag(1), siteNumber(context, 3), context.pathValue(4), context.pathValue(5));
  noteProblem(context, server.problem());
  // A property that could not be read is written as "!ERROR!".
  context.writeResult(name, value.value_or("!ERROR!"));
}

// "Set IIS Property": P1 site level, P3 site, P4 folder, P5 property, P6 value.
void setIisPropertyCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  win::WebServer server = webServer(context);
  server.setProperty(context.flag(1), siteNumber(context, 3), context.pathValue(4), context.pathValue(5),
                     context.pathValue(6));
  noteProblem(context, server.problem());
}

// "IIS Anonymous User": P1 result (plain).
void iisAnonymousUserCommand(CommandContext& context) {
  win::WebServer server = webServer(context);
  const std::string user = server.anonymousUser();
  noteProblem(context, server.problem());
  // An empty P1 only skips writing the result; the lookup still runs and may set LASTERROR.
  if (!context.parameter(1).empty()) context.writeResult(plainName(context.parameter(1)), user);
}

// "Create IIS Site": the 15 parameters of SiteSettings.
void createIisSiteCommand(CommandContext& context) {
  SiteSettings s;
  s.description = PathValue(context.translated(1, 1));
  s.siteNumber = context.pathValue(2);
  s.ipAddress = context.pathValue(3);
  s.hostHeader = context.pathValue(4);
  s.port = context.pathValue(5);
  s.securePort = context.pathValue(6);
  // The numeric settings (P7, P14 and P15) become 0 when they are not numbers.
  s.connectionTimeout = RequestedSiteNumber(context.expanded(7)).value_or(0);
  s.keepAlive = context.flag(8);
  s.logVisits = context.flag(9);
  s.enableAsp = context.flag(10);
  s.enableExeFiles = context.flag(11);
  s.unlimitedConnections = context.flag(12);
  s.passedFlag = context.flag(13);
  s.maxConnections = RequestedSiteNumber(context.expanded(14)).value_or(0);
  s.serverSize = RequestedSiteNumber(context.expanded(15)).value_or(0);
  win::WebServer server = webServer(context);
  server.createSite(s);
  noteProblem(context, server.problem());
}

// Runs a program hidden from folder and waits for it the way "Run Program"
// does: its exit code, or a negative code when it could not be started.
int runHiddenAndWait(CommandContext& context, const std::string& program, const std::string& arguments,
                     const std::string& folder) {
  RunAppSettings settings;
  settings.program = program;
  settings.arguments = arguments;
  settings.hidden = true;
  settings.wait = true;
  settings.workingFolder = folder;
  TRunApp worker(std::move(settings));
  // The code stays kExitStartFailed unless the operation's settle callback runs. A cancelled wait
  // gives kExitCancelled, and otherwise the program's own exit code is returned.
  int code = kExitStartFailed;
  LongOperation operation{"Cancel at Run-Program Time", WatchdogKind::RunApp, true, false, {}};
  operation.settle = [&](bool cancelled) { code = cancelled ? kExitCancelled : worker.exitCode(); };
  runLongOperation(context, worker, operation);
  return code;
}

// "Create Virtual Folder": the 18 parameters of VirtualFolderSettings.
void createVirtualFolderCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  VirtualFolderSettings s;
  s.alias = PathValue(context.translated(1, 1));
  s.physicalPath = context.pathValue(2);
  s.accessSource = context.flag(3);
  s.accessRead = context.flag(4);
  s.accessWrite = context.flag(5);
  s.directoryBrowsing = context.flag(6);
  s.logVisits = context.flag(7);
  s.indexContent = context.flag(8);
  const std::string protectionAndPool = context.pathValue(9), levelAndVersion = context.pathValue(10);
  // Splits P9 and P10 into their parts and stores them in s. The raw strings are also passed to
  // createVirtualFolder below.
  SplitApplicationSettings(protectionAndPool, levelAndVersion, s);
  s.enableDefaultDocument = context.flag(11);
  s.defaultDocuments = PathValue(context.translated(12, 2));
  s.documentFooter = PathValue(context.translated(13, 3));
  s.anonymous = context.flag(14);
  s.integrated = context.flag(15);
  s.basic = context.flag(16);
  s.mimeTypes = context.pathValue(17);
  s.site = siteNumber(context, 18);
  win::WebServer server = webServer(context);
  const bool created = server.createVirtualFolder(s, protectionAndPool, levelAndVersion);
  noteProblem(context, server.problem());
  // A version of "0" means no ASP.NET registration. A folder that was not created is never
  // registered.
  if (!created || s.aspNetVersion == "0") return;
  const ToolRun run = AspNetRegistrationRun(s.site, s.alias);
  const std::string tool = FrameworkToolPath(windowsFolder(), AspNetVersionFolder(s.aspNetVersion), run.tool);
  // The tool runs from its own framework folder.
  const int code = runHiddenAndWait(context, tool, run.arguments, folderOf(tool));
  if (code != 0) noteProblem(context, "ASP.NET cannot be registered for the folder: " + tool + " gave " + std::to_string(code));
}

// "Delete IIS Site": P1 site.
void deleteIisSiteCommand(CommandContext& context) {
  win::WebServer server = webServer(context);
  server.deleteSite(siteNumber(context, 1));
  noteProblem(context, server.problem());
}

// "Delete Virtual Folder": P1 site, P2 folder.
void deleteVirtualFolderCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  win::WebServer server = webServer(context);
  server.deleteVirtualFolder(siteNumber(context, 1), context.pathValue(2));
  noteProblem(context, server.problem());
}

// "Control IIS Site": P1 site, P2 action.
void controlIisSiteCommand(CommandContext& context) {
  win::WebServer server = webServer(context);
  // An action that is not a number is passed as -1.
  server.controlSite(siteNumber(context, 1), static_cast<int>(RequestedSiteNumber(context.expanded(2)).value_or(-1)));
  noteProblem(context, server.problem());
}

// ---- .NET tools -------------------------------------------------------------------

// Runs the 2.0 tool and, when it fails or is missing, the 1.1 tool, from the
// assembly's folder.
void runFrameworkTool(CommandContext& context, const std::pair<ToolRun, ToolRun>& runs, const std::string& assembly) {
  // Tools come from the framework folders under the Windows folder, but they run from the
  // assembly's folder, so relative paths in the arguments refer to it.
  const std::string windows = windowsFolder();
  const std::string folder = folderOf(assembly);
  const std::string tool20 = FrameworkToolPath(windows, kFramework20, runs.first.tool);
  const int code20 = runHiddenAndWait(context, tool20, runs.first.arguments, folder);
  // The 1.1 tool runs only when the 2.0 tool did not return 0, whether it failed or could not be
  // started. The second pair member holds the 1.1 arguments.
  if (code20 == 0) return;
  const std::string tool11 = FrameworkToolPath(windows, kFramework11, runs.second.tool);
  const int code11 = runHiddenAndWait(context, tool11, runs.second.arguments, folder);
  if (code11 == 0) return;
  // The message depends on which tools exist: when both are missing, the Framework is reported as
  // absent; otherwise both exit codes are reported.
  if (!fileExists(tool20) && !fileExists(tool11))
    noteProblem(context, "The .NET Framework is not installed: neither " + tool20 + " nor " + tool11 + " exists");
  else
    noteProblem(context, "The .NET Framework tool " + runs.first.tool + " failed: " + tool20 + " gave " +
                             std::to_string(code20) + ", " + tool11 + " gave " + std::to_string(code11));
}

// "Register Assembly": P1 assembly "|" register "|" code base.
void registerAssemblyCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  // P1 is "assembly|register|code base". An empty register part means register, and the code base
  // part is read as a boolean.
  auto [assembly, rest] = SplitAtFirstBar(context.pathValue(1));
  auto [reg, codeBase] = SplitAtFirstBar(rest);
  const bool registering = reg.empty() || TextToBool(reg);
  if (IsAssemblyDisplayName(assembly)) {
    const std::string displayName = assembly;
    // A display name is replaced by the first candidate in the assembly cache that exists as a
    // file. When none exists, the display name itself is passed to the tool.
    for (const std::string& candidate : AssemblyCacheCandidates(windowsFolder(), displayName))
      if (fileExists(candidate)) {
        assembly = candidate;
        break;
      }
  }
  runFrameworkTool(context, RegisterAssemblyRuns(assembly, registering, TextToBool(codeBase)), assembly);
}

// "Generate Native Images": P1 assembly "|" install.
void generateNativeImagesCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  auto [assembly, install] = SplitAtFirstBar(context.pathValue(1));
  // An empty install part means install.
  runFrameworkTool(context, NativeImageRuns(assembly, install.empty() || TextToBool(install)), assembly);
}

// "Run .NET Installer Class": P1 assembly, P2 install.
void runInstallerClassCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  const std::string assembly = context.pathValue(1);
  runFrameworkTool(context, InstallerClassRuns(assembly, context.flag(2)), assembly);
}

// Writes an RCDATA resource of the engine to path; false when the engine has
// none of that name or the file cannot be written.
bool writeResource(const char* name, const std::string& path) {
  // Only the first size bytes are written; a missing, empty or unlocked resource returns false
  // before any file is created.
  HRSRC resource = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  if (bytes == nullptr || size == 0) return false;
  // CREATE_ALWAYS replaces an existing file. A partial write returns false, and the handle is
  // closed by UniqueHandle either way.
  win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), bytes, size, &written, nullptr) && written == size;
}

// The (name, version) of every assembly that the installer database lists.
std::vector<std::pair<std::string, std::string>> databaseAssemblies(const std::string& databasePath) {
  // A missing database path or an unopenable database throws, and the caller turns this into
  // LASTERROR. A failing query returns an empty list instead, so nothing is removed.
  if (databasePath.empty()) throw EngineError("No installer database is known to read the assemblies from (MSIFILE is empty)");
  msi::MsiLibrary& library = msi::msiLibrary();
  msi::MsiHandle database(library), view(library);
  if (MSI_CALL(library, MsiOpenDatabaseA)(databasePath.c_str(), MSIDBOPEN_READONLY, database.out()) != ERROR_SUCCESS)
    throw EngineError("The installer database " + databasePath + " cannot be opened");
  // Every MsiAssemblyName row of a component that MsiAssembly lists.
  const char* query =
      "SELECT `MsiAssemblyName`.`Component_`, `MsiAssemblyName`.`Name`, `MsiAssemblyName`.`Value` FROM "
      "`MsiAssemblyName`, `MsiAssembly` WHERE `MsiAssemblyName`.`Component_` = `MsiAssembly`.`Component_`";
  if (MSI_CALL(library, MsiDatabaseOpenViewA)(database.get(), query, view.out()) != ERROR_SUCCESS ||
      MSI_CALL(library, MsiViewExecute)(view.get(), 0) != ERROR_SUCCESS)
    return {};
  // Reads one column as text. A read that fails, for example a value too long for 1024 bytes,
  // gives an empty string.
  auto field = [&](MSIHANDLE record, UINT index) {
    char buffer[1024] = {};
    DWORD size = sizeof(buffer);
    return MSI_CALL(library, MsiRecordGetStringA)(record, index, buffer, &size) == ERROR_SUCCESS ? std::string(buffer)
                                                                                                 : std::string();
  };
  // Component -> (name, version), in the order the components first appear.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> byComponent;
  for (;;) {
    msi::MsiHandle record(library);
    if (MSI_CALL(library, MsiViewFetch)(view.get(), record.out()) != ERROR_SUCCESS) break;
    const std::string component = field(record.get(), 1), key = field(record.get(), 2), value = field(record.get(), 3);
    // Rows arrive one per (component, key, value). A linear search groups them by component and
    // keeps first-seen order. For example, rows (C1, Name, A) and (C1, Version, 1.0) become ("A",
    // "1.0"). Keys are compared without regard to case.
    auto it = std::find_if(byComponent.begin(), byComponent.end(), [&](const auto& e) { return e.first == component; });
    if (it == byComponent.end()) it = byComponent.insert(byComponent.end(), {component, {}});
    if (equalsIgnoreCase(key, "Name")) it->second.first = value;
    if (equalsIgnoreCase(key, "Version")) it->second.second = value;
  }
  std::vector<std::pair<std::string, std::string>> result;
  // Components without a Name are dropped; a missing Version stays empty.
  for (const auto& entry : byComponent)
    if (!entry.second.first.empty()) result.push_back(entry.second);
  return result;
}

// "Remove Assemblies".
void removeAssembliesCommand(CommandContext& context) {
  win::FileSystemRedirectionOff redirection;
  std::vector<std::pair<std::string, std::string>> assemblies;
  try {
    // A problem reading the database is noted in LASTERROR, and the command returns without
    // removing anything.
    assemblies = databaseAssemblies(context.readVariable("MSIFILE"));
  } catch (const EngineError& error) {
    noteProblem(context, error.what());
    return;
  }
  if (assemblies.empty()) return;
  const std::string utility = withBackslash(context.supportFolder()) + "mgac.exe";
  // Stops at the first assembly whose removal does not return 0, so later assemblies are not tried
  // with that tool. A fallback pass starts again from the first assembly.
  auto pass = [&](const std::string& tool) {
    for (const auto& [name, version] : assemblies)
      if (runHiddenAndWait(context, tool, CacheRemovalArguments(name, version), folderOf(tool)) != 0) return false;
    return true;
  };
  std::string problem;
  // The utility and its .config are written into the support folder. When writing the utility
  // fails, the config is not attempted, and the fallback tool runs instead.
  if (writeResource("MGAC", utility) && writeResource("MGACEX", utility + ".config")) {
    if (pass(utility)) return;
    problem = "The assembly cache utility " + utility + " failed";
  } else {
    problem = "The engine carries no assembly cache utility (resources MGAC and MGACEX)";
  }
  const std::string gacutil = FrameworkToolPath(windowsFolder(), kFramework11, "gacutil.exe");
  if (pass(gacutil)) return;
  // The note joins why the utility could not be used with whether the 1.1 gacutil failed or is
  // missing.
  noteProblem(context, problem + "; " + gacutil + (fileExists(gacutil) ? " failed" : " does not exist"));
}

// Pairs each script command name with its handler. adminCommands hands out a view of this static
// array without copying it.
constexpr CommandEntry kAdminCommands[] = {
    {"Create Share", createShareCommand},
    {"Delete Share", deleteShareCommand},
    {"Set Access Control", setAccessControlCommand},
    {"Get IIS Site List", getIisSiteListCommand},
    {"Get IIS Site Index", getIisSiteIndexCommand},
    {"Get IIS Property", getIisPropertyCommand},
    {"Set IIS Property", setIisPropertyCommand},
    {"IIS Anonymous User", iisAnonymousUserCommand},
    {"Create IIS Site", createIisSiteCommand},
    {"Create Virtual Folder", createVirtualFolderCommand},
    {"Delete IIS Site", deleteIisSiteCommand},
    {"Delete Virtual Folder", deleteVirtualFolderCommand},
    {"Control IIS Site", controlIisSiteCommand},
    {"Register Assembly", registerAssemblyCommand},
    {"Generate Native Images", generateNativeImagesCommand},
    {"Run .NET Installer Class", runInstallerClassCommand},
    {"Remove Assemblies", removeAssembliesCommand},
};

}  // namespace

std::span<const CommandEntry> adminCommands() { return kAdminCommands; }

}  // namespace kox
