/*
 * Turns a recorded setup package into a WiX source plus a list of table imports and SQL updates,
 * then runs wixl and msibuild to build the installer database from them. assignCommandHeaders
 * gives each enabled, recognised command that lacks one an eight-digit hex header, stored with its
 * index as a pair in commandHeaders. planInstallerDatabase walks those pairs and feeds each
 * command to a Planner, whose per-command methods add components to directories and collect
 * conditions, INI and environment rows and service dependencies. Planner::finish then writes the
 * XML and the queries that patch what the XML cannot express. buildInstallerDatabase consumes that
 * plan in a fixed order: wixl first, then IDT imports, then queries, then the summary information.
 */
#include "tools/koxbuild/msi_authoring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/script/build_constants.h"
#include "engine/script/parameter_store.h"
#include "engine/script/recorded_command_table.h"
#include "tools/koxbuild/archive_tool.h"

namespace kox {

namespace fs = std::filesystem;

namespace {

// Name of the component group that finish references, only when fragment component ids are passed
// in.
constexpr const char* kFragmentGroup = "AuthorComponents";
constexpr const char* kSourceAction = "KoxSourceFromData";
// Used as the sequence number in both the UI and the execute sequence.
constexpr int kSourceActionSequence = 790;  // before CostInitialize (800)

// 64-bit FNV-1a with its standard offset basis as the default seed; passing an earlier hash as the
// seed chains a second string onto the first.
uint64_t fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Zero-padded upper-case hex, at least the given width; substr keeps the leading characters, so
// the 16-byte buffer plus terminator fits any 64-bit value. Example: hex(0xAB, 4) gives "00AB".
std::string hex(uint64_t value, int digits) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%0*llX", digits, static_cast<unsigned long long>(value));
  return std::string(buffer).substr(0, static_cast<size_t>(digits));
}

// A stable GUID (braces, upper case) for a name within this product.
std::string stableGuid(const std::string& productCode, const std::string& name) {
  // Both halves depend on the product code and the name, so the same pair always yields the same
  // GUID and rebuilt packages keep their component GUIDs. The 8-4-4-4-12 layout forces the version
  // digit 4 and the variant digit 8, dropping h[12] and l[0] to make room.
  const uint64_t high = fnv1a(productCode + "|" + name);
  const uint64_t low = fnv1a(name + "|" + productCode, high);
  const std::string h = hex(high, 16);
  const std::string l = hex(low, 16);
  return "{" + h.substr(0, 8) + "-" + h.substr(8, 4) + "-4" + h.substr(13, 3) + "-8" + l.substr(1, 3) + "-" +
         l.substr(4, 12) + "}";
}

// Every attribute in the generated XML is double-quoted, so these four characters are the ones
// escaped.
std::string xml(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Literal text in a formatted column: brackets escaped.
std::string formattedLiteral(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[') out += "[\\[]";
    else if (c == ']') out += "[\\]]";
    else out += c;
  }
  return out;
}

// Bracketed, so the installer substitutes the property's value at run time.
std::string propertyReference(const std::string& header, int number) { return "[" + valueProperty(header, number) + "]"; }

// The command's component installs only when its activation property equals TRUE.
std::string condition(const std::string& header) { return activationProperty(header) + "=\"TRUE\""; }

// Builds "short|long" for a shortcut name: the first six characters, trimmed of outer spaces, plus
// "~1". Example: "My Program" gives "My Pro~1|My Program".
std::string shortAndLong(std::string_view name) {
  std::string first(name.substr(0, 6));
  const size_t a = first.find_first_not_of(' ');
  first = a == std::string::npos ? std::string() : first.substr(a, first.find_last_not_of(' ') - a + 1);
  return first + "~1|" + std::string(name);
}

// Whole-name wildcard match, "*" and "?" (letter case ignored).
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // "*" tries every suffix of the name, the empty one included, and "?" takes any single
  // character. Example: "*.TXT" matches "read.me.txt" once the star has consumed "read.me".
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= name.size(); ++i)
      if (wildcardMatch(pattern.substr(1), name.substr(i))) return true;
    return false;
  }
  if (name.empty()) return false;
  if (pattern[0] != '?' && asciiLower(pattern[0]) != asciiLower(name[0])) return false;
  return wildcardMatch(pattern.substr(1), name.substr(1));
}

// IDT text as msibuild imports it: column names, column types, then the table name followed by its
// key columns, then tab-separated rows, every line ended by CRLF.
std::string idtTable(const std::string& header, const std::string& types, const std::string& key,
                     const std::vector<std::vector<std::string>>& rows) {
  std::string text = header + "\r\n" + types + "\r\n" + key + "\r\n";
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "\t" : "") + row[i];
    text += "\r\n";
  }
  return text;
}

// Accumulates state across command() calls, one call per command. finish builds the output from
// that state and fills sourceFolders_ while writing, so it is meant to run once, after all
// commands.
class Planner {
 public:
  // package_ is held by reference, so the package must outlive the Planner.
  Planner(const SetupPackage& package, const fs::path& filesFolder, MediaPlace media)
      : package_(package),
        filesFolder_(filesFolder),
        media_(media),
        parameters_(package.parameters),
        constants_(package.buildConstants) {}

  // index_ and header_ are set before dispatch because every helper reads them. Dispatch uses the
  // package's command name; an unhandled name is recorded as "index name" and reported through
  // notAuthored.
  void command(size_t index, const RecordedCommand& recorded, const std::string& header) {
    index_ = index;
    header_ = header;
    const std::string& name = package_.commandNames[index];
    if (name == "Install Files") installFiles();
    else if (name == "Create Folder") createFolder();
    else if (name == "Write Registry") writeRegistry();
    else if (name == "Create Shortcut") createShortcut();
    else if (name == "Edit INI File") editIniFile();
    else if (name == "Set Environment") setEnvironment();
    else if (name == "Control Service") controlService();
    else if (name == "Install Service") installService();
    else if (name == "Create File Type") createFileType();
    else skipped_.push_back(std::to_string(index) + " " + std::string(recorded.name));
  }

  // A version outside the accepted pattern falls back to "1.0.0". The UpgradeCode is derived from
  // the product code, so it stays stable across builds.
  MsiPlan finish(const std::optional<std::vector<std::string>>& fragmentComponents) {
    MsiPlan plan;
    plan.notAuthored = skipped_;
    plan.filesFolder = fs::absolute(filesFolder_);
    std::ostringstream w;
    const std::string version = validVersion(package_.productInfo.version) ? package_.productInfo.version : "1.0.0";
    w << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
      << "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
      << "  <Product Id=\"" << package_.productCode << "\" Name=\"" << xml(package_.productTitle)
      << "\" Language=\"1033\" Codepage=\"1252\" Version=\"" << version << "\" Manufacturer=\""
      << xml(package_.productInfo.publisher.empty() ? package_.productTitle : package_.productInfo.publisher)
      << "\" UpgradeCode=\"" << stableGuid(package_.productCode, "upgrade") << "\">\n"
      << "    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\" />\n"
      << "    <Media Id=\"1\" Cabinet=\"setup.cab\" EmbedCab=\"yes\" />\n";
    if (media_ == MediaPlace::DataFolder) {
      // The database keeps its cabinet: wixl writes a compressed summary
      // (which msibuild cannot change), so a plain msiexec of it reads the
      // cabinet, while the engine marks its copy uncompressed and Windows
      // Installer reads the data folder.
      // The source root becomes the data folder the engine hands over, before
      // costing resolves any source path; msiexec without SRCDIR keeps the
      // database's own folder.
      w << "    <CustomAction Id=\"" << kSourceAction << "\" Property=\"SourceDir\" Value=\"[SRCDIR]\" "
        << "Execute=\"immediate\" />\n";
      // The "SRCDIR" condition runs the action only when that property is set.
      for (const char* sequence : {"InstallUISequence", "InstallExecuteSequence"})
        w << "    <" << sequence << "><Custom Action=\"" << kSourceAction << "\" Sequence=\"" << kSourceActionSequence
          << "\">SRCDIR</Custom></" << sequence << ">\n";
      // wixl writes every property-setting action as deferred: it must run at once.
      plan.queries.push_back("UPDATE `CustomAction` SET `Type` = 51 WHERE `Action` = '" + std::string(kSourceAction) +
                             "'");
    }
    w << "    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">\n";
    // A folder the engine records is "." below the source root in the target
    // tree (its property gives the real path); in the source tree it is the
    // command's media folder, one source-only directory per level.
    for (const auto& [directory, components] : directories_) {
      // Components that need no folder of their own sit directly under the root.
      if (directory == "TARGETDIR") {
        for (const std::string& component : components) w << component;
        continue;
      }
      // operator[] yields an empty list for directories with no media levels, such as a Create
      // Folder target; those get no wrapper and no source row.
      const std::vector<std::string>& parts = sourceParts_[directory];
      // Example: parts {"app","bin"} writes wrapper X_S0 (source "app") around X (source "bin").
      // Every level has Name "." so the target path is unchanged. The closing loop emits the same
      // number of end tags.
      for (size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::string wrapper = directory + "_S" + std::to_string(k);
        w << "      <Directory Id=\"" << wrapper << "\" Name=\".\">\n";
        sourceFolders_.emplace_back(wrapper, parts[k]);
      }
      if (!parts.empty()) sourceFolders_.emplace_back(directory, parts.back());
      w << "      <Directory Id=\"" << directory << "\" Name=\".\">\n";
      for (const std::string& component : components) w << component;
      w << "      </Directory>\n";
      for (size_t k = 0; k + 1 < parts.size(); ++k) w << "      </Directory>\n";
    }
    w << "    </Directory>\n    <Feature Id=\"Complete\" Level=\"1\">\n";
    for (const std::string& id : componentIds_) w << "      <ComponentRef Id=\"" << id << "\" />\n";
    if (fragmentComponents) w << "      <ComponentGroupRef Id=\"" << kFragmentGroup << "\" />\n";
    w << "    </Feature>\n  </Product>\n</Wix>\n";
    plan.wix = w.str();

    // DefaultDir in "target:source" form keeps the target "." while giving each level its media
    // folder name.
    for (const auto& [directory, source] : sourceFolders_)
      plan.queries.push_back("UPDATE `Directory` SET `DefaultDir` = '.:" + source + "' WHERE `Directory` = '" +
                             directory + "'");
    // Conditions are applied by query after wixl builds the tables, not written into the XML.
    for (const auto& [id, text] : conditions_)
      plan.queries.push_back("UPDATE `Component` SET `Condition` = '" + text + "' WHERE `Component` = '" + id + "'");
    // Fragment components named "A<header>_..." take that command's activation condition. Example:
    // "A1F2E3D4C_main" yields header "1F2E3D4C", used only if it is one of the package's headers
    // (even positions in commandHeaders).
    if (fragmentComponents) {
      std::set<std::string> headers;
      for (size_t i = 0; i + 1 < package_.commandHeaders.size(); i += 2) headers.insert(package_.commandHeaders[i]);
      for (const std::string& id : *fragmentComponents) {
        const size_t bar = id.find('_');
        if (id.size() < 2 || id[0] != 'A' || bar == std::string::npos) continue;
        const std::string header = id.substr(1, bar - 1);
        if (headers.count(header) != 0)
          plan.queries.push_back("UPDATE `Component` SET `Condition` = '" + condition(header) +
                                 "' WHERE `Component` = '" + id + "'");
      }
    }
    for (const auto& [service, dependencies] : dependencies_)
      plan.queries.push_back("UPDATE `ServiceInstall` SET `Dependencies` = '" + dependencies +
                             "' WHERE `ServiceInstall` = '" + service + "'");
    // The table is imported, and its two actions are added to the execute sequence, only when at
    // least one INI command produced a row.
    if (!iniRows_.empty()) {
      plan.tables["IniFile"] = idtTable("IniFile\tFileName\tDirProperty\tSection\tKey\tValue\tAction\tComponent_",
                                        "s72\tl255\tS72\tl96\tl128\tl255\ti2\ts72", "IniFile\tIniFile", iniRows_);
      plan.queries.push_back(sequenceRow("RemoveIniValues", 3100));
      plan.queries.push_back(sequenceRow("WriteIniValues", 5100));
    }
    if (!environmentRows_.empty()) {
      plan.tables["Environment"] = idtTable("Environment\tName\tValue\tComponent_", "s72\tl255\tL255\ts72",
                                            "Environment\tEnvironment", environmentRows_);
      plan.queries.push_back(sequenceRow("RemoveEnvironmentStrings", 3300));
      plan.queries.push_back(sequenceRow("WriteEnvironmentStrings", 5200));
    }
    return plan;
  }

 private:
  static bool validVersion(const std::string& version) {
    static const std::regex pattern(R"(\d{1,3}\.\d{1,3}(\.\d{1,5}){0,2})");
    return std::regex_match(version, pattern);
  }
  static std::string sequenceRow(const char* action, int sequence) {
    return "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('" + std::string(action) + "', " +
           std::to_string(sequence) + ")";
  }

  // parameter gives the value with build constants expanded; written gives the text as stored,
  // used where emptiness or a "$" in the script's own text decides.
  std::string parameter(int k) const { return constants_.expand(written(k)); }
  std::string written(int k) const { return parameters_.fetch(package_.commandIds[index_], static_cast<size_t>(k)); }
  // Throws, so one bad command aborts the whole plan with its index and name in the message.
  [[noreturn]] void fail(const std::string& message) const {
    throw EngineError("command " + std::to_string(index_) + " \"" + package_.commandNames[index_] + "\": " + message);
  }
  // A component of this command in a directory; returns its identifier. Its
  // condition is the command's activation, and the extra part when given.
  std::string component(const std::string& directory, const std::string& body, const std::string& suffix = "",
                        const std::string& extraCondition = "") {
    // Example: index 3, header "0A1B2C3D", suffix "_0" gives "C3_0A1B2C3D_0". The GUID comes from
    // this id, so it stays stable between builds. The condition is stored for a later query,
    // joined with AND when an extra part is given.
    const std::string id = "C" + std::to_string(index_) + "_" + header_ + suffix;
    directories_[directory].push_back("        <Component Id=\"" + id + "\" Guid=\"" +
                                      stableGuid(package_.productCode, id) + "\">\n" + body +
                                      "        </Component>\n");
    componentIds_.push_back(id);
    conditions_.emplace_back(id, extraCondition.empty() ? condition(header_)
                                                        : condition(header_) + " AND " + extraCondition);
    return id;
  }
  // The command's first value property doubles as the Directory id, so the Directory row and the
  // property share a name.
  std::string folderProperty() const { return valueProperty(header_, 1); }

  // P1 pattern (under the command's media folder), P3 target folder.
  void installFiles() {
    const std::string pattern = parameter(1);
    std::string media = index_ < package_.commandMediaFolders.size() ? package_.commandMediaFolders[index_] : "";
    std::string relative = media + pattern;
    for (char& c : relative)
      if (c == '\\') c = '/';
    const fs::path wanted = filesFolder_ / relative;
    const fs::path folder = wanted.parent_path();
    const std::string namePattern = wanted.filename().string();
    std::vector<fs::path> files;
    std::error_code error;
    if (fs::is_directory(folder, error))
      for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && wildcardMatch(namePattern, entry.path().filename().string()))
          files.push_back(entry.path());
    // A pattern that matches nothing is an error, never an empty component list.
    if (files.empty()) fail("no file matches \"" + wanted.string() + "\"");
    std::vector<std::string>& parts = sourceParts_[folderProperty()];
    // Each level of the relative folder becomes one source-only level in finish; here
    // {"app","bin"}.
    for (const fs::path& part : fs::path(relative).parent_path()) parts.push_back(part.string());
    // Sorting makes the file ids F<index>_<n> the same on every build.
    std::sort(files.begin(), files.end());
    for (size_t n = 0; n < files.size(); ++n) {
      const std::string fileId = "F" + std::to_string(index_) + "_" + std::to_string(n);
      // The folder is created explicitly: Wine's installer, unlike Windows's,
      // does not create a file's folder in InstallFiles.
      component(folderProperty(),
                "          <CreateFolder />\n"
                "          <File Id=\"" + fileId + "\" Name=\"" + xml(files[n].filename().string()) +
                    "\" Source=\"$(var.KoxFiles)" + xml(fs::relative(files[n], filesFolder_).generic_string()) +
                    "\" KeyPath=\"yes\" />\n",
                "_" + std::to_string(n));
    }
  }

  void createFolder() { component(folderProperty(), "          <CreateFolder />\n"); }

  // P1 root code, P2 value type, P3 key, P4 value name, P5 value data; a
  // part written with a variable reference is read from its property.
  void writeRegistry() {
    // The root code indexes this array: "2" gives HKLM.
    static const char* const kRoots[] = {"HKCR", "HKCU", "HKLM", "HKU"};
    const std::string rootText = parameter(1);
    if (rootText.size() != 1 || rootText[0] < '0' || rootText[0] > '3')
      fail("the root code must be 0 to 3 (Windows Installer cannot write HKEY_CURRENT_CONFIG)");
    std::string type = parameter(2).empty() ? "string" : parameter(2);
    static const std::set<std::string> kTypes = {"string", "expandable", "integer", "binary", "multiString"};
    if (kTypes.count(type) == 0) fail("unknown value type \"" + type + "\"");
    // If the expanded text still contains "$", the part is read at run time from the given value
    // property (key 1, name 2, data 3); otherwise it is a literal with brackets escaped, then
    // XML-escaped.
    auto part = [&](int k, int number) {
      const std::string text = parameter(k);
      return text.find('$') != std::string::npos ? propertyReference(header_, number) : formattedLiteral(text);
    };
    component("TARGETDIR", "          <RegistryValue Root=\"" + std::string(kRoots[rootText[0] - '0']) + "\" Key=\"" +
                               xml(part(3, 1)) + "\" Name=\"" + xml(part(4, 2)) + "\" Value=\"" + xml(part(5, 3)) +
                               "\" Type=\"" + type + "\" KeyPath=\"yes\" />\n");
  }

  // P1 target, P2 name, P3 shortcut folder, P4 description, P5 arguments,
  // P6 working folder.
  void createShortcut() {
    // The name and description are fixed at build time. Target and Arguments read value properties
    // 2 and 3 at run time, while WorkingDirectory receives property 4's name without brackets.
    const std::string name = parameter(2);
    if (name.empty()) fail("the shortcut has no name");
    component(folderProperty(), "          <CreateFolder />\n          <Shortcut Id=\"S" + std::to_string(index_) +
                                    "\" Name=\"" + xml(shortAndLong(name)) + "\" Description=\"" +
                                    xml(parameter(4)) + "\" Target=\"" + propertyReference(header_, 2) +
                                    "\" Arguments=\"" + propertyReference(header_, 3) + "\" WorkingDirectory=\"" +
                                    valueProperty(header_, 4) + "\" />\n");
  }

  // P1 folder, P2 file name, P3 action, P4 section, P5 key, P6 value.
  void editIniFile() {
    // The file name must be a bare name with no folder separator, since the folder comes from the
    // command's first value property.
    const std::string file = parameter(2);
    if (file.empty() || file.find_first_of("\\/") != std::string::npos) fail("P2 must name the INI file");
    const std::string action = toLowerAscii(parameter(3));
    std::string code;
    // An empty action counts as "set". Matching is case-insensitive because the action was
    // lower-cased.
    if (action.empty() || action == "set") code = "0";
    else if (action == "create") code = "1";
    else if (action == "add") code = "3";
    else fail("unknown INI action \"" + parameter(3) + "\" (set, create or add)");
    // An empty component in TARGETDIR carries the command's condition; the row names it so the INI
    // entry follows it.
    const std::string id = component("TARGETDIR", "");
    // Columns follow the order of the table header in finish: section, key and value come from
    // value properties 2, 3 and 4.
    iniRows_.push_back({"I" + std::to_string(index_), file, folderProperty(), propertyReference(header_, 2),
                        propertyReference(header_, 3), propertyReference(header_, 4), code, id});
  }

  // P1 service name, P2 what to do: "start", "stop" or "delete" (read at run
  // time, so each has its own component, conditioned on the value too).
  void controlService() {
    static const std::pair<const char*, const char*> kActions[] = {
        {"start", "Start"}, {"stop", "Stop"}, {"delete", "Remove"}};
    // Three components, each also conditioned on value property 2 matching its action
    // case-insensitively ("~="). If the property holds "Stop", only the "_stop" component
    // installs.
    for (const auto& [action, attribute] : kActions)
      component("TARGETDIR",
                "          <ServiceControl Id=\"V" + std::to_string(index_) + "_" + action + "\" Name=\"" +
                    propertyReference(header_, 1) + "\" " + attribute + "=\"install\" Wait=\"yes\" />\n",
                std::string("_") + action, valueProperty(header_, 2) + "~=\"" + action + "\"");
  }

  // P1 the service's program, a file in the command's media folder (the
  // service's component carries it: Windows Installer takes the program of a
  // service from its component's key file); P15 the folder it goes to. Start
  // type (P7), error control (P8) and the dependencies (P10) are columns the
  // installer does not read from properties, so they are fixed here.
  void installService() {
    // An empty start type means demand, and an empty error control means normal. Lookups use the
    // lower-cased parameter.
    static const std::map<std::string, std::string> kStart = {
        {"", "demand"}, {"auto", "auto"}, {"demand", "demand"}, {"disabled", "disabled"}};
    static const std::map<std::string, std::string> kErrorControl = {
        {"", "normal"}, {"ignore", "ignore"}, {"normal", "normal"}, {"critical", "critical"}};
    const std::string program = parameter(1);
    // The program must be a plain file name, so slashes and wildcards are refused.
    if (program.empty() || program.find_first_of("\\/*?") != std::string::npos)
      fail("P1 must name the service's program in the media folder");
    std::string media = index_ < package_.commandMediaFolders.size() ? package_.commandMediaFolders[index_] : "";
    std::string relative = media + program;
    for (char& c : relative)
      if (c == '\\') c = '/';
    if (!fs::is_regular_file(filesFolder_ / relative)) fail("no file \"" + (filesFolder_ / relative).string() + "\"");
    if (parameter(2).empty()) fail("the service has no name");
    const auto start = kStart.find(toLowerAscii(parameter(7)));
    if (start == kStart.end()) fail("unknown start type \"" + parameter(7) + "\" (auto, demand or disabled)");
    const auto errorControl = kErrorControl.find(toLowerAscii(parameter(8)));
    if (errorControl == kErrorControl.end())
      fail("unknown error control \"" + parameter(8) + "\" (ignore, normal or critical)");
    // The installer wants the names apart, each ended by a null ("[~]").
    if (written(10).find('$') != std::string::npos) fail("P10 (the dependencies) cannot be read at run time");
    std::string dependencies;
    // Empty names are skipped. Example: "Tcpip~~Dnscache" becomes "Tcpip[~]Dnscache[~]".
    std::stringstream names(parameter(10));
    for (std::string name; std::getline(names, name, '~');)
      if (!name.empty()) dependencies += formattedLiteral(name) + "[~]";

    // The service's folder is value property 8. Its media levels are recorded only the first time,
    // so an existing list is kept.
    const std::string directory = valueProperty(header_, 8);
    std::vector<std::string>& parts = sourceParts_[directory];
    if (parts.empty())
      for (const fs::path& part : fs::path(relative).parent_path()) parts.push_back(part.string());
    // A part the script leaves empty stays out of the row: an empty account
    // is not LocalSystem to the service manager, a missing one is.
    auto attribute = [&](const char* name, int k, int number) {
      // Whether the attribute appears depends on the stored text; its value is read at run time
      // from the given value property.
      return written(k).empty() ? std::string() : std::string(" ") + name + "=\"" + propertyReference(header_, number) + "\"";
    };
    const std::string serviceId = "SI" + std::to_string(index_);
    component(directory,
              "          <CreateFolder />\n"
              "          <File Id=\"F" + std::to_string(index_) + "_service\" Name=\"" +
                  xml(fs::path(relative).filename().string()) + "\" Source=\"$(var.KoxFiles)" + xml(relative) +
                  "\" KeyPath=\"yes\" />\n"
                  "          <ServiceInstall Id=\"" + serviceId + "\" Name=\"" + propertyReference(header_, 1) + "\"" +
                  attribute("DisplayName", 4, 2) + attribute("Description", 5, 3) + " Type=\"ownProcess\" Start=\"" +
                  start->second + "\" ErrorControl=\"" + errorControl->second + "\"" + attribute("Account", 9, 4) +
                  attribute("Password", 13, 6) + attribute("LoadOrderGroup", 14, 7) + attribute("Arguments", 6, 9) +
                  " />\n");
    // Recorded only when non-empty; finish writes the list into the ServiceInstall row by query.
    if (!dependencies.empty()) dependencies_.emplace_back(serviceId, dependencies);
  }

  // P1 ProgId, P2 extension (with its dot), P3 description of the type, P4
  // icon ("file,index"), P5 the program that opens a file of the type.
  void createFileType() {
    // Already XML-escaped, because the value lambda passes its text through unchanged. At run time
    // it reads as "<program>" "%1".
    const std::string open = "&quot;" + propertyReference(header_, 5) + "&quot; &quot;%1&quot;";
    auto value = [](const std::string& key, const std::string& value, bool keyPath = false) {
      return "          <RegistryValue Root=\"HKCR\" Key=\"" + key + "\" Value=\"" + value + "\" Type=\"string\"" +
             (keyPath ? " KeyPath=\"yes\"" : "") + " />\n";
    };
    const std::string progId = propertyReference(header_, 1);
    // Maps the extension to the ProgId and gives the ProgId a description, an icon and an open
    // command, all under HKCR. The extension's value is the key path.
    component("TARGETDIR", value(propertyReference(header_, 2), progId, true) +
                               value(progId, propertyReference(header_, 3)) +
                               value(progId + "\\DefaultIcon", propertyReference(header_, 4)) +
                               value(progId + "\\shell\\open\\command", open));
  }

  // P1 variable name, P2 value, P3 "TRUE" for a system variable.
  void setEnvironment() {
    const std::string name = parameter(1);
    // The name cannot contain the Environment table's Name prefix characters, because this row
    // prepends its own prefixes.
    if (name.empty() || name.find_first_of("=*+-!") != std::string::npos) fail("P1 must name the variable");
    const bool system = equalsIgnoreCase(parameter(3), "TRUE");
    const std::string id = component("TARGETDIR", "");
    // Example: a system variable PATH gets the Name "=-*PATH". The Value comes from value property
    // 1.
    environmentRows_.push_back(
        {"E" + std::to_string(index_), std::string("=-") + (system ? "*" : "") + name, propertyReference(header_, 1), id});
  }

  const SetupPackage& package_;
  fs::path filesFolder_;
  MediaPlace media_;
  ParameterStore parameters_;
  BuildConstants constants_;
  size_t index_ = 0;
  std::string header_;
  // Directory id to the component XML blocks written inside it.
  std::map<std::string, std::vector<std::string>> directories_;
  std::map<std::string, std::vector<std::string>> sourceParts_;  // the media folder's levels
  std::vector<std::pair<std::string, std::string>> sourceFolders_;  // directory, source folder name
  // Components in creation order, referenced one by one from the feature.
  std::vector<std::string> componentIds_;
  std::vector<std::pair<std::string, std::string>> conditions_;  // component, condition
  std::vector<std::vector<std::string>> iniRows_;
  std::vector<std::vector<std::string>> environmentRows_;
  std::vector<std::pair<std::string, std::string>> dependencies_;  // ServiceInstall row, list
  // "index name" for each command that no handler covers.
  std::vector<std::string> skipped_;
};

// A command is disabled only when its flag is exactly "C"; indexes past the flag list count as
// enabled.
bool enabled(const SetupPackage& package, size_t index) {
  return index >= package.disabledFlags.size() || package.disabledFlags[index] != "C";
}

}  // namespace

// commandHeaders holds header/index pairs. Indexes that already have a header are skipped. A new
// header is the 64-bit hash of "productCode|index" folded to 32 bits, so it is the same on each
// build; on a clash, checked upper-case like the upper-case hex output, the seed is incremented
// until it is free.
void assignCommandHeaders(SetupPackage& package) {
  std::set<std::string> taken;
  std::set<std::string> indexes;
  for (size_t i = 0; i + 1 < package.commandHeaders.size(); i += 2) {
    taken.insert(toUpperAscii(package.commandHeaders[i]));
    indexes.insert(package.commandHeaders[i + 1]);
  }
  for (size_t index = 0; index < package.commandNames.size(); ++index) {
    if (findRecordedCommand(package.commandNames[index]) == nullptr || !enabled(package, index)) continue;
    if (indexes.count(std::to_string(index)) != 0) continue;
    uint64_t seed = fnv1a(package.productCode + "|" + std::to_string(index));
    auto fold = [](uint64_t value) { return hex((value ^ (value >> 32)) & 0xFFFFFFFFu, 8); };
    std::string header = fold(seed);
    while (taken.count(header) != 0) header = fold(++seed);
    taken.insert(header);
    package.commandHeaders.push_back(header);
    package.commandHeaders.push_back(std::to_string(index));
  }
}

// Follows the order of commandHeaders. A pair is skipped if its index does not parse or is out of
// range, if the command is disabled, or if its name is not a recorded command.
MsiPlan planInstallerDatabase(const SetupPackage& package, const fs::path& filesFolder,
                              const std::optional<std::vector<std::string>>& fragmentComponents, MediaPlace media) {
  Planner planner(package, filesFolder, media);
  for (size_t i = 0; i + 1 < package.commandHeaders.size(); i += 2) {
    const std::string& header = package.commandHeaders[i];
    size_t index = 0;
    try {
      index = std::stoul(package.commandHeaders[i + 1]);
    } catch (const std::exception&) {
      continue;
    }
    if (index >= package.commandNames.size() || !enabled(package, index)) continue;
    if (const RecordedCommand* recorded = findRecordedCommand(package.commandNames[index]))
      planner.command(index, *recorded, header);
  }
  return planner.finish(fragmentComponents);
}

std::vector<std::string> fragmentComponentIds(const std::string& fragmentText) {
  // "\b" after "Component" requires a word boundary, so ComponentRef and ComponentGroup elements
  // are not matched. Only double-quoted Id values are captured, in document order.
  static const std::regex component(R"re(<Component\b[^>]*\bId\s*=\s*"([^"]+)")re");
  std::vector<std::string> ids;
  for (auto it = std::sregex_iterator(fragmentText.begin(), fragmentText.end(), component); it != std::sregex_iterator();
       ++it)
    ids.push_back((*it)[1].str());
  return ids;
}

// The plan must come from planInstallerDatabase. wixl has to create the database before the IDT
// imports and queries, which update tables it wrote.
void buildInstallerDatabase(const MsiPlan& plan, const SetupPackage& package, const std::optional<fs::path>& fragment,
                            const fs::path& workFolder, const fs::path& output) {
  fs::create_directories(workFolder);
  const fs::path wix = workFolder / "product.wxs";
  std::ofstream(wix, std::ios::binary) << plan.wix;
  // A trailing "/" lets the File sources append "sub/file" directly. Example: files /b/files and
  // work folder /b/work give "../files/".
  const std::string files = fs::relative(plan.filesFolder, fs::absolute(workFolder)).generic_string() + "/";
  std::vector<std::string> wixl = {"wixl", "-D", "KoxFiles=" + files, "-o", output.string(), wix.string()};
  if (fragment) wixl.push_back(fragment->string());
  if (runProgram(wixl) != 0) throw EngineError("wixl could not build the installer database");
  auto msibuild = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"msibuild", output.string()});
    // After the insert, arguments 2 and 3 are the option and its operand, such as "-q" and the
    // query.
    if (runProgram(arguments) != 0) throw EngineError("msibuild failed: " + arguments[2] + " " + arguments[3]);
  };
  for (const auto& [table, text] : plan.tables) {
    const fs::path idt = workFolder / (table + ".idt");
    std::ofstream(idt, std::ios::binary) << text;
    msibuild({"-i", idt.string()});
  }
  for (const std::string& query : plan.queries) msibuild({"-q", query});
  // The package code is the setup's revision code (the engine compares them).
  msibuild({"-s", package.productTitle, package.productInfo.publisher, "Intel;1033", package.revisionCode});
}

}  // namespace kox
