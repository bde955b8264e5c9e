// What the engine changes in the installer database before Windows Installer
// runs, as plain data: the statements and summary properties of each edit, in
// the order they are applied. The Windows side (win/) opens the database
// through msi.dll and carries the edits out one by one; every edit is
// best-effort there (a statement that fails, such as the INSERT of a property
// that exists, is skipped).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kox::msi {

// Summary information properties the engine writes.
inline constexpr unsigned kSummaryTemplate = 7;
inline constexpr unsigned kSummaryRevisionNumber = 9;  // the package code
inline constexpr unsigned kSummaryWordCount = 15;
// Long file names, uncompressed source, no administrative image, no elevation required.
inline constexpr int32_t kWordCount = 8;
// The component attribute of a 64-bit component.
inline constexpr int32_t kComponent64Bit = 256;

struct ExecuteStatement {
  std::string sql;
  bool operator==(const ExecuteStatement&) const = default;
};
struct SetSummaryText {
  unsigned property;
  std::string value;
  bool operator==(const SetSummaryText&) const = default;
};
struct SetSummaryNumber {
  unsigned property;
  int32_t value;
  bool operator==(const SetSummaryNumber&) const = default;
};
using DatabaseEdit = std::variant<ExecuteStatement, SetSummaryText, SetSummaryNumber>;

using PropertyQueue = std::vector<std::pair<std::string, std::string>>;

// The new identity of a side-by-side instance, written with the last property.
struct InstanceIdentity {
  std::string productCode;
  std::string revisionCode;  // becomes the package code
};

// A queued value as the Property table gets it: "$NEWLINE$" (any letter case)
// back to CR LF, then every "'" as "$QUOTE$".
std::string databaseValue(std::string_view queued);

// Insert, then update, for each queued pair in order (the pair behaves as
// insert-or-replace). With an instance identity the package code and the
// ProductCode property are rewritten just before the last pair.
std::vector<DatabaseEdit> pendingPropertyEdits(const PropertyQueue& queue, const InstanceIdentity* instance);

// The shortcut list: triples (directory key, name, description) applied to
// the Shortcut rows of that directory. A trailing incomplete triple is unused.
std::vector<DatabaseEdit> shortcutEdits(const std::vector<std::string>& shortcuts);
// The ProgId list: triples (ProgId, new ProgId, description); the description
// first, then the identifier itself.
std::vector<DatabaseEdit> progIdEdits(const std::vector<std::string>& progIds);

// The template summary property for a platform mode ("Win32", "x64", "ia64").
struct PlatformMatch {
  std::string summaryTemplate;  // always written back
  bool alreadyMatches = false;  // then the components are left alone
  bool components64Bit = false;  // otherwise: set (true) or clear the 64-bit attribute
};
PlatformMatch matchPlatform(std::string_view summaryTemplate, std::string_view platformMode);
int32_t componentAttributes(int32_t attributes, bool components64Bit);

// Windows Installer's own property names, in their fixed order (204 entries;
// ARPINSTALLLOCATION and MSIENFORCEUPGRADECOMPONENTRULES stand twice).
std::span<const char* const> reservedProperties();
// Whether a name is one of them (letter case ignored).
bool isReservedProperty(std::string_view name);

// Assembly removal: the queries for one component's name and version, and
// the tool's command-line arguments per assembly. Lists of different lengths,
// or empty ones, give no arguments: nothing is removed.
inline constexpr const char* kAssemblyComponentsQuery = "SELECT * FROM  `MsiAssembly`";
std::string assemblyNameQuery(std::string_view component, std::string_view field);
std::vector<std::string> assemblyRemovalArguments(const std::vector<std::string>& names,
                                                  const std::vector<std::string>& versions);

// Package codes compare with letter case ignored; an empty installed code
// (product not installed) never matches.
bool samePackageCode(std::string_view installed, std::string_view expected);

}  // namespace kox::msi
