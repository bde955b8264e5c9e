/*
 * Prepares an installer database file before Windows Installer runs on it. Each public step opens
 * the file in direct mode with its own handle, changes it and commits, so a later step sees what
 * the earlier one wrote. Edits come as lists of either SQL statements or single summary
 * properties, and applyEdits carries them out in order. prepareInstallerDatabase fixes the order:
 * localised shortcuts and ProgIds when a language was selected, then the pending properties, then
 * the platform match, then the word count. Failures stay silent: a database that cannot be opened
 * leaves that step undone, and most call results are ignored.
 */
#include "engine/msi/win/database_preparation.h"

#include <variant>

#include "engine/base/text.h"
#include "engine/base/win/guid.h"

namespace kox::msi {
namespace {

// Persistence modes are small integers passed in the path parameter.
const LPCSTR kOpenDirect = MSIDBOPEN_DIRECT;
const LPCSTR kOpenReadOnly = MSIDBOPEN_READONLY;
constexpr UINT kTypeLpstr = 30;                                  // VT_LPSTR
constexpr UINT kTypeI4 = 3;                                      // VT_I4
constexpr int kModifyUpdate = 2;                                 // MSIMODIFY_UPDATE
constexpr size_t kTextBuffer = 260;

// An open database; false when it cannot be opened.
bool openDatabase(MsiLibrary& library, const std::string& path, LPCSTR mode, MsiHandle& database) {
  // Any result other than ERROR_SUCCESS counts as failure; on success the handle object holds the
  // open database.
  return MSI_CALL(library, MsiOpenDatabaseA)(path.c_str(), mode, database.out()) == ERROR_SUCCESS;
}

// The commit result is ignored. In direct mode, edits reach the file only when this runs.
void commit(MsiLibrary& library, MsiHandle& database) { MSI_CALL(library, MsiDatabaseCommit)(database.get()); }

// Runs a statement without parameters; every result ignored.
void execute(MsiLibrary& library, MSIHANDLE database, const std::string& sql) {
  // No rows are fetched, so this suits statements such as UPDATE, INSERT or DELETE; an error while
  // opening the view skips the statement.
  MsiHandle view(library);
  if (MSI_CALL(library, MsiDatabaseOpenViewA)(database, sql.c_str(), view.out()) != ERROR_SUCCESS) return;
  MSI_CALL(library, MsiViewExecute)(view.get(), 0);
  MSI_CALL(library, MsiViewClose)(view.get());
}

// Sets one summary property (update count 1) and persists it.
template <class Value>
void setSummary(MsiLibrary& library, MSIHANDLE database, unsigned property, const Value& value) {
  MsiHandle summary(library);
  // Each call opens the summary stream afresh and allows one update, so setting several properties
  // takes several calls.
  if (MSI_CALL(library, MsiGetSummaryInformationA)(database, nullptr, 1, summary.out()) != ERROR_SUCCESS) return;
  // A std::string value is stored as VT_LPSTR; any other value type is passed as the VT_I4 integer
  // argument.
  if constexpr (std::is_same_v<Value, std::string>)
    MSI_CALL(library, MsiSummaryInfoSetPropertyA)(summary.get(), property, kTypeLpstr, 0, nullptr, value.c_str());
  else
    MSI_CALL(library, MsiSummaryInfoSetPropertyA)(summary.get(), property, kTypeI4, value, nullptr, nullptr);
  // Persist writes the stream into the database, but the caller still has to commit it.
  MSI_CALL(library, MsiSummaryInfoPersist)(summary.get());
}

void carryOut(MsiLibrary& library, MSIHANDLE database, const DatabaseEdit& edit) {
  // ExecuteStatement runs its SQL; every other alternative is treated as a summary edit that
  // carries a property and a value.
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ExecuteStatement>)
          execute(library, database, e.sql);
        else
          setSummary(library, database, e.property, e.value);
      },
      edit);
}

// Rewrites field 1 of every row a one-column query selects, then commits.
template <class Rewrite>
void rewriteColumn(MsiLibrary& library, const std::string& databasePath, const char* query, Rewrite rewrite) {
  MsiHandle database(library);
  // If the open fails, the rows are left as they were and nothing is committed.
  if (!openDatabase(library, databasePath, kOpenDirect, database)) return;
  MsiHandle view(library);
  if (MSI_CALL(library, MsiDatabaseOpenViewA)(database.get(), query, view.out()) != ERROR_SUCCESS) return;
  if (MSI_CALL(library, MsiViewExecute)(view.get(), 0) != ERROR_SUCCESS) return;
  // Fetching stops at the first result that is not success, which covers both the end of the rows
  // and an error.
  for (;;) {
    MsiHandle record(library);
    if (MSI_CALL(library, MsiViewFetch)(view.get(), record.out()) != ERROR_SUCCESS) break;
    rewrite(record.get());
    // MSIMODIFY_UPDATE writes the changed record back to the row it was fetched from; its result
    // is ignored.
    MSI_CALL(library, MsiViewModify)(view.get(), static_cast<MSIMODIFY>(kModifyUpdate), record.get());
  }
  MSI_CALL(library, MsiViewClose)(view.get());
  // The commit comes after the view is closed, and happens even when no row was fetched.
  commit(library, database);
}

// Field 1 of every row of a query, read into a buffer of the given size.
std::vector<std::string> firstColumn(MsiLibrary& library, MSIHANDLE database, const std::string& query, size_t buffer) {
  std::vector<std::string> values;
  MsiHandle view(library);
  if (MSI_CALL(library, MsiDatabaseOpenViewA)(database, query.c_str(), view.out()) != ERROR_SUCCESS) return values;
  if (MSI_CALL(library, MsiViewExecute)(view.get(), 0) != ERROR_SUCCESS) return values;
  for (;;) {
    MsiHandle record(library);
    if (MSI_CALL(library, MsiViewFetch)(view.get(), record.out()) != ERROR_SUCCESS) break;
    std::string text(buffer, '\0');
    DWORD size = static_cast<DWORD>(buffer);
    MSI_CALL(library, MsiRecordGetStringA)(record.get(), 1, text.data(), &size);
    // The string never grows past the buffer, and pushing c_str() keeps only the text before the
    // first zero byte.
    text.resize(std::min<size_t>(size, buffer));
    values.push_back(text.c_str());
  }
  MSI_CALL(library, MsiViewClose)(view.get());
  return values;
}

}  // namespace

void applyEdits(MsiLibrary& library, const std::string& databasePath, const std::vector<DatabaseEdit>& edits) {
  MsiHandle database(library);
  if (!openDatabase(library, databasePath, kOpenDirect, database)) return;
  for (const DatabaseEdit& edit : edits) carryOut(library, database.get(), edit);
  commit(library, database);
}

void applyPendingProperties(MsiLibrary& library, const std::string& databasePath, InstallerProperties& recorded,
                            const InstanceIdentity& identity) {
  InstanceState& instance = recorded.instance;
  // The flag is set before the rewrite, so component ids are regenerated at most once for each
  // instance state, even when that run fails.
  if (instance.instanceMode && !instance.componentIdsRegenerated) {
    instance.componentIdsRegenerated = true;
    regenerateComponentIds(library, databasePath);
  }
  // When nothing is pending, the database path is not recorded.
  if (recorded.pending.empty()) return;
  // The instance identity goes to the edits only in instance mode.
  applyEdits(library, databasePath, pendingPropertyEdits(recorded.pending, instance.instanceMode ? &identity : nullptr));
  if (instance.instanceMode) instance.databasePath = databasePath;
  // Cleared so that a later call does not apply the same properties again.
  recorded.pending.clear();
}

void localiseShortcuts(MsiLibrary& library, const std::string& databasePath, const std::vector<std::string>& shortcuts) {
  applyEdits(library, databasePath, shortcutEdits(shortcuts));
}

void localiseProgIds(MsiLibrary& library, const std::string& databasePath, const std::vector<std::string>& progIds) {
  applyEdits(library, databasePath, progIdEdits(progIds));
}

void matchDatabasePlatform(MsiLibrary& library, const std::string& databasePath, const std::string& platformMode) {
  PlatformMatch match;
  {
    MsiHandle database(library);
    if (!openDatabase(library, databasePath, kOpenDirect, database)) return;
    MsiHandle summary(library);
    if (MSI_CALL(library, MsiGetSummaryInformationA)(database.get(), nullptr, 1, summary.out()) != ERROR_SUCCESS)
      return;
    std::string text(kTextBuffer, '\0');
    DWORD size = static_cast<DWORD>(kTextBuffer);
    UINT type = 0;
    INT number = 0;
    FILETIME time{};
    // The result is ignored; a failed read leaves the buffer zeroed, so matchPlatform receives an
    // empty template.
    MSI_CALL(library, MsiSummaryInfoGetPropertyA)(summary.get(), kSummaryTemplate, &type, &number, &time, text.data(),
                                                   &size);
    match = matchPlatform(text.c_str(), platformMode);
    // The matched template is written back even when the platform already matches.
    MSI_CALL(library, MsiSummaryInfoSetPropertyA)(summary.get(), kSummaryTemplate, kTypeLpstr, 0, nullptr,
                                                   match.summaryTemplate.c_str());
    MSI_CALL(library, MsiSummaryInfoPersist)(summary.get());
    summary.reset();
    commit(library, database);
  }
  // When the platform already matches, the Component table keeps its attributes.
  if (match.alreadyMatches) return;
  rewriteColumn(library, databasePath, "SELECT `Attributes` FROM `Component`", [&](MSIHANDLE record) {
    // Each component's attributes are recomputed from its current value and the 64-bit choice made
    // by matchPlatform.
    const int attributes = MSI_CALL(library, MsiRecordGetInteger)(record, 1);
    MSI_CALL(library, MsiRecordSetInteger)(record, 1, componentAttributes(attributes, match.components64Bit));
  });
}

void setWordCount(MsiLibrary& library, const std::string& databasePath) {
  applyEdits(library, databasePath, {SetSummaryNumber{kSummaryWordCount, kWordCount}});
}

void regenerateComponentIds(MsiLibrary& library, const std::string& databasePath) {
  rewriteColumn(library, databasePath, "SELECT `ComponentId` FROM `Component`", [&](MSIHANDLE record) {
    // Every row gets a new GUID, so none of the component ids read before this call remains.
    MSI_CALL(library, MsiRecordSetStringA)(record, 1, win::newGuidText().c_str());
  });
}

bool installedPackageCodeIs(MsiLibrary& library, const std::string& productCode, const std::string& packageCode) {
  std::string text(kTextBuffer, '\0');
  DWORD size = static_cast<DWORD>(kTextBuffer);
  // On any failure, such as an unknown product, the text is emptied and samePackageCode compares
  // an empty string.
  if (MSI_CALL(library, MsiGetProductInfoA)(productCode.c_str(), "PackageCode", text.data(), &size) != ERROR_SUCCESS)
    text.clear();
  return samePackageCode(text.c_str(), packageCode);
}

std::vector<std::string> listedAssemblyRemovals(MsiLibrary& library, const std::string& databasePath) {
  MsiHandle database(library);
  // Only reads are made here, so the database is opened read-only and nothing is committed.
  if (!openDatabase(library, databasePath, kOpenReadOnly, database)) return {};
  // Component names are read into this larger buffer; assembly names and versions use kTextBuffer.
  constexpr size_t kAssemblyBuffer = 10240;
  std::vector<std::string> names;
  std::vector<std::string> versions;
  // Names and versions are gathered into two separate lists across all assembly components, each
  // in query order.
  for (const std::string& component : firstColumn(library, database.get(), kAssemblyComponentsQuery, kAssemblyBuffer)) {
    for (std::string& name : firstColumn(library, database.get(), assemblyNameQuery(component, "Name"), kTextBuffer))
      names.push_back(std::move(name));
    for (std::string& version :
         firstColumn(library, database.get(), assemblyNameQuery(component, "Version"), kTextBuffer))
      versions.push_back(std::move(version));
  }
  return assemblyRemovalArguments(names, versions);
}

void prepareInstallerDatabase(MsiLibrary& library, const std::string& databasePath, InstallerProperties& recorded,
                              const DatabasePreparation& preparation) {
  // Shortcuts and ProgIds are localised only when a language was selected.
  if (preparation.languageSelected) {
    localiseShortcuts(library, databasePath, recorded.shortcuts);
    localiseProgIds(library, databasePath, recorded.progIds);
  }
  // Pending properties come before the platform match, and the word count is always set last.
  applyPendingProperties(library, databasePath, recorded, preparation.identity);
  matchDatabasePlatform(library, databasePath, preparation.platformMode);
  setWordCount(library, databasePath);
}

}  // namespace kox::msi
