/*
 * Turns the engine's queued settings into ordered database edits: SQL texts for the Property,
 * Shortcut and ProgId tables and summary property values, plus the checks that decide some of
 * them. Every statement is built by concatenation, with names and keys inserted as given; only
 * property values pass through databaseValue first. pendingPropertyEdits pairs an INSERT with an
 * UPDATE per entry and places an instance's identity before the last pair. The reserved-name
 * table, the platform mapping and the package-code comparison work on plain strings and share no
 * state.
 */
#include "engine/msi/database_edits.h"

#include <algorithm>

#include "engine/base/text.h"

namespace kox::msi {
namespace {

// Compared with letter case ignored, so mixed-case entries such as MsiLogging still catch
// MSILOGGING; reservedProperties hands out this array as it stands, order and duplicates included,
// and each entry matches only as spelled here.
constexpr const char* kReserved[] = {
    "MSIDISABLEEEUI", "MSIUNINSTALLSUPERSEDEDCOMPONENTS", "MSIRESTARTMANAGERCONTROL", "MSIARPSETTINGSIDENTIFIER",
    "MsiLogging", "MsiLogFileLocation", "MsiSystemRebootPending", "MsiRunningElevated",
    "MsiRestartManagerSessionKey", "MSIDISABLERMRESTART", "MSIRMSHUTDOWN", "MSIUSEREALADMINDETECTION",
    "MinorUpdateTargetRTM", "MSIDISABLELUAPATCHING", "MSIENFORCEUPGRADECOMPONENTRULES", "MSIPATCHREMOVE",
    "MsiPatchRemovalList", "MsiUISourceResOnly", "MsiUIHideCancel", "MsiUIProgressOnly", "ACTION", "ALLUSERS",
    "ARPAUTHORIZEDCDFPREFIX", "ARPCOMMENTS", "ARPCONTACT", "ARPINSTALLLOCATION", "ARPNOMODIFY", "ARPNOREMOVE",
    "ARPNOREPAIR", "ARPPRODUCTICON", "ARPREADME", "ARPSIZE", "ARPINSTALLLOCATION", "ARPSYSTEMCOMPONENT",
    "ARPURLINFOABOUT", "ARPURLUPDATEINFO", "AVAILABLEFREEREG", "CCP_DRIVE", "DEFAULTUIFONT", "DISABLEADVTSHORTCUTS",
    "DISABLEMEDIA", "DISABLEROLLBACK", "EXECUTEACTION", "EXECUTEMODE", "FASTOEM", "INSTALLLEVEL", "LIMITUI",
    "LOGACTION", "MEDIAPACKAGEPATH", "MSINODISABLEMEDIA", "MSIENFORCEUPGRADECOMPONENTRULES", "PRIMARYFOLDER",
    "PRIVILEGED", "PROMPTROLLBACKCOST", "REBOOT", "REBOOTPROMPT", "ROOTDRIVE", "SEQUENCE", "SHORTFILENAMES",
    "TRANSFORMS", "TRANSFORMSATSOURCE", "TRANSFORMSSECURE", "DATE", "TIME", "ADDDEFAULT", "ADDLOCAL", "ADDSOURCE",
    "ADVERTISE", "COMPADDLOCAL", "COMPADDSOURCE", "FILEADDDEFAULT", "FILEADDLOCAL", "FILEADDSOURCE", "PATCH",
    "REINSTALL", "REINSTALLMODE", "REMOVE", "ALPHA", "BORDERSIDE", "BORDERTOP", "CAPTIONHEIGHT", "COLORBITS",
    "INTEL", "INTEL64", "MSIAMD64", "PHYSICALMEMORY", "SCREENX", "SCREENY", "TEXTHEIGHT", "VIRTUALMEMORY",
    "AFTERREBOOT", "COSTINGCOMPLETE", "INSTALLED", "MSICHECKCRCS", "MSIUIHIDECANCEL", "MSIUIPROGRESSONLY",
    "MSIUISOURCERESONLY", "NOCOMPANYNAME", "NOUSERNAME", "OUTOFDISKSPACE", "OUTOFNORBDISKSPACE", "PRESELECTED",
    "PRIMARYVOLUMEPATH", "PRIMARYVOLUMESPACEAVAILABLE", "PRIMARYVOLUMESPACEREMAINING", "PRIMARYVOLUMESPACEREQUIRED",
    "PRODUCTLANGUAGE", "REPLACEINUSEFILES", "RESUME", "ROLLBACKDISABLED", "UILEVEL", "UPDATESTARTED",
    "UPGRADINGPRODUCTCODE", "VERSIONMSI", "ADMINPROPERTIES", "COMPANYNAME", "LOGONUSER", "MSIHIDDENPROPERTIES",
    "PIDKEY", "PRODUCTID", "USERLANGUAGEID", "USERNAME", "USERSID", "ADMINTOOLSFOLDER", "APPDATAFOLDER",
    "COMMONAPPDATAFOLDER", "COMMONFILES64FOLDER", "COMMONFILESFOLDER", "DESKTOPFOLDER", "FAVORITESFOLDER",
    "FONTSFOLDER", "LOCALAPPDATAFOLDER", "MYPICTURESFOLDER", "PERSONALFOLDER", "PROGRAMFILES64FOLDER",
    "PROGRAMFILESFOLDER", "PROGRAMMENUFOLDER", "SENDTOFOLDER", "STARTMENUFOLDER", "STARTUPFOLDER", "SYSTEM16FOLDER",
    "SYSTEM64FOLDER", "SYSTEMFOLDER", "TEMPFOLDER", "TEMPLATEFOLDER", "WINDOWSFOLDER", "WINDOWSVOLUME",
    "PATCHNEWPACKAGECODE", "PATCHNEWSUMMARYCOMMENTS", "PATCHNEWSUMMARYSUBJECT", "ARPHELPLINK", "ARPHELPTELEPHONE",
    "DISKPROMPT", "ISADMINPACKAGE", "LEFTUNI", "MANUFACTURER", "MediaSourceDir", "MSIINSTANCEGUID",
    "MSINEWINSTANCE", "PIDTEMPLATE", "PRODUCTCODE", "PRODUCTNAME", "PRODUCTSTATE", "PRODUCTVERSION", "UPGRADECODE",
    "ADMINUSER", "COMPUTERNAME", "MSINTPRODUCTTYPE", "MSINTSUITEBACKOFFICE", "MSINTSUITEDATACENTER",
    "MSINTSUITEENTERPRISE", "MSINTSUITESMALLBUSINESS", "MSINTSUITESMALLBUSINESSRESTRICTED", "MSINTSUITEWEBSERVER",
    "MSINTSUITEPERSONAL", "MSINETASSEMBLYSUPPORT", "MSIWIN32ASSEMBLYSUPPORT", "OLEADVTSUPPORT",
    "REDIRECTEDDLLSUPORT", "REMOTEADMINTS", "SERVICEPACKLEVEL", "SERVICEPACKLEVELMINOR", "SHAREDWINDOWS",
    "SHELLADVTSUPPORT", "SYSTEMLANGUAGEID", "TERMINALSERVER", "TTCSUPPORT", "VERSION9X", "VERSIONDATABASE",
    "VERSIONNT", "VERSIONNT64", "WINDOWSBUILD", "ORIGINALDATABASE", "SourceDir", "SRCDIR",
    "CLEANUPUNINSTALLROLLBACK", "CLIENTPROCESSID", "CLIENTUILEVEL", "CURRENTDIRECTORY", "DATABASE", "SUPPORTDIR",
    "PACKAGECODE", "PACKAGECODECHANGING", "SOURCEDIRPRODUCT",
};

// Copies the text left to right, putting to in place of each match of from (case ignored); the
// search resumes after the match, so inserted text is never searched again. E.g. "a$newline$b"
// with "$NEWLINE$" and CR LF gives "a\r\nb".
std::string replaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t at = findIgnoreCase(text, from); at != std::string_view::npos; at = findIgnoreCase(text, from, start)) {
    out.append(text.substr(start, at - start)).append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

// Builds an UPDATE that sets column on every row whose keyColumn equals key, identifiers in
// backticks and values in single quotes, inserted verbatim; e.g. ("Property", "Value", "1",
// "Property", "ONE") gives UPDATE `Property` SET `Value`='1' WHERE `Property`='ONE'.
ExecuteStatement updateWhere(std::string_view table, std::string_view column, std::string_view value,
                             std::string_view keyColumn, std::string_view key) {
  return {"UPDATE `" + std::string(table) + "` SET `" + std::string(column) + "`='" + std::string(value) +
          "' WHERE `" + std::string(keyColumn) + "`='" + std::string(key) + "'"};
}

}  // namespace

std::string databaseValue(std::string_view queued) {
  // The two passes do not disturb each other: CR LF holds no quote and $QUOTE$ holds no newline
  // marker. E.g. "it's$NEWLINE$" becomes "it$QUOTE$s\r\n".
  return replaceAllIgnoreCase(replaceAllIgnoreCase(queued, "$NEWLINE$", "\r\n"), "'", "$QUOTE$");
}

std::vector<DatabaseEdit> pendingPropertyEdits(const PropertyQueue& queue, const InstanceIdentity* instance) {
  std::vector<DatabaseEdit> edits;
  for (size_t i = 0; i < queue.size(); ++i) {
    // The identity goes in at the last index only, so a one-entry queue writes it before its only
    // pair and an empty queue never writes it.
    if (i + 1 == queue.size() && instance != nullptr) {
      edits.emplace_back(SetSummaryText{kSummaryRevisionNumber, instance->revisionCode});
      edits.emplace_back(updateWhere("Property", "Value", instance->productCode, "Property", "ProductCode"));
    }
    const auto& [name, queued] = queue[i];
    const std::string value = databaseValue(queued);
    // The name goes in untouched; the INSERT fails where the property exists and the UPDATE after
    // it then sets the value, so a name queued twice ends with its later value.
    edits.emplace_back(ExecuteStatement{"INSERT INTO `Property` ( `Property` , `Value` ) VALUES ( '" + name + "' , '" +
                                        value + "' )"});
    edits.emplace_back(updateWhere("Property", "Value", value, "Property", name));
  }
  return edits;
}

std::vector<DatabaseEdit> shortcutEdits(const std::vector<std::string>& shortcuts) {
  std::vector<DatabaseEdit> edits;
  // i + 2 < size admits only whole triples: with 4 or 5 entries only the triple at index 0 is
  // used.
  for (size_t i = 0; i + 2 < shortcuts.size(); i += 3) {
    // Both updates reach every Shortcut row of that directory, not a single shortcut.
    edits.emplace_back(updateWhere("Shortcut", "Name", shortcuts[i + 1], "Directory_", shortcuts[i]));
    edits.emplace_back(updateWhere("Shortcut", "Description", shortcuts[i + 2], "Directory_", shortcuts[i]));
  }
  return edits;
}

std::vector<DatabaseEdit> progIdEdits(const std::vector<std::string>& progIds) {
  std::vector<DatabaseEdit> edits;
  for (size_t i = 0; i + 2 < progIds.size(); i += 3) {
    // The description goes first because both updates find the row by the old ProgId, which the
    // second one replaces; in the other order the description update would match no row.
    edits.emplace_back(updateWhere("ProgId", "Description", progIds[i + 2], "ProgId", progIds[i]));
    edits.emplace_back(updateWhere("ProgId", "ProgId", progIds[i + 1], "ProgId", progIds[i]));
  }
  return edits;
}

PlatformMatch matchPlatform(std::string_view summaryTemplate, std::string_view platformMode) {
  // Only the first ';' splits; with none the whole text is the platform and the languages are
  // empty, so "Intel" under x64 becomes "x64;".
  const size_t semicolon = summaryTemplate.find(';');
  std::string platform(summaryTemplate.substr(0, semicolon));
  const std::string languages(semicolon == std::string_view::npos ? std::string_view() : summaryTemplate.substr(semicolon + 1));
  PlatformMatch match;
  match.alreadyMatches = (platformMode == "Win32" && platform == "Intel") ||
                         (platformMode == "ia64" && platform == "Intel64") ||
                         (platformMode == "x64" && platform == "x64");
  if (!match.alreadyMatches) {
    if (platformMode == "Win32") platform = "Intel";
    if (platformMode == "ia64") platform = "Intel64";
    if (platformMode == "x64") platform = "x64";
  }
  // Any mode but "Win32" counts as 64-bit, an unknown one such as "Alpha" included, while its
  // platform text is left as found.
  match.components64Bit = platformMode != "Win32";
  match.summaryTemplate = platform + ";" + languages;
  return match;
}

int32_t componentAttributes(int32_t attributes, bool components64Bit) {
  // Sets or clears bit 256 alone; e.g. 260 with false gives 4, and 2 with true gives 258.
  return components64Bit ? (attributes | kComponent64Bit) : (attributes & ~kComponent64Bit);
}

std::span<const char* const> reservedProperties() { return kReserved; }

bool isReservedProperty(std::string_view name) {
  // No entry is empty, so an empty name is never reserved.
  const std::string upper = toUpperAscii(name);
  return std::any_of(std::begin(kReserved), std::end(kReserved),
                     [&](const char* entry) { return equalsIgnoreCase(entry, upper); });
}

std::string assemblyNameQuery(std::string_view component, std::string_view field) {
  // Both values go between the quotes as given.
  return "SELECT `Value` FROM  `MsiAssemblyName` WHERE `Component_`='" + std::string(component) + "' AND `Name`='" +
         std::string(field) + "'";
}

std::vector<std::string> assemblyRemovalArguments(const std::vector<std::string>& names,
                                                  const std::vector<std::string>& versions) {
  std::vector<std::string> arguments;
  if (names.size() != versions.size()) return arguments;
  for (size_t i = 0; i < names.size(); ++i) arguments.push_back("/u " + names[i] + ",Version=" + versions[i]);
  return arguments;
}

bool samePackageCode(std::string_view installed, std::string_view expected) {
  // Both sides are lowered in ASCII only; an empty installed code is false even when expected is
  // empty too.
  return !installed.empty() && toLowerAscii(installed) == toLowerAscii(expected);
}

}  // namespace kox::msi
