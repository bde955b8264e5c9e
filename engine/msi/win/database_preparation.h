// Preparing the installer database in the support folder before Windows
// Installer runs on it: the recorded properties, the language's shortcut and
// ProgId texts, the platform, a new identity for side-by-side instances and
// the word count. Every edit is best-effort: a database that cannot be opened
// is left as it is and a statement that fails is skipped; only a missing
// msi.dll or msi.dll function is an error (EngineError).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/msi/database_edits.h"
#include "engine/msi/win/msi_library.h"
#include "engine/script/interpreter/installer_properties.h"

namespace kox::msi {

// Opens the database for editing (direct mode), carries the edits out and
// commits.
void applyEdits(MsiLibrary& library, const std::string& databasePath, const std::vector<DatabaseEdit>& edits);

// Writes the pending property queue into the Property table and empties it.
// In instance mode the component identifiers are regenerated first (once per
// process, even with an empty queue) and the instance's product and package
// codes go in with the last property.
void applyPendingProperties(MsiLibrary& library, const std::string& databasePath, InstallerProperties& recorded,
                            const InstanceIdentity& identity);

void localiseShortcuts(MsiLibrary& library, const std::string& databasePath, const std::vector<std::string>& shortcuts);
void localiseProgIds(MsiLibrary& library, const std::string& databasePath, const std::vector<std::string>& progIds);

// Template platform and the components' 64-bit attribute for the platform mode.
void matchDatabasePlatform(MsiLibrary& library, const std::string& databasePath, const std::string& platformMode);
void setWordCount(MsiLibrary& library, const std::string& databasePath);
// A new upper-case GUID for every component's ComponentId.
void regenerateComponentIds(MsiLibrary& library, const std::string& databasePath);

// Whether the installed product's package code is this one (letter case ignored).
bool installedPackageCodeIs(MsiLibrary& library, const std::string& productCode, const std::string& packageCode);

// The assemblies a database lists (MsiAssembly rows), as the arguments that
// remove them with the assembly cache tool ("/u NAME,Version=VERSION"); none
// when a name or version is missing or the database cannot be read.
std::vector<std::string> listedAssemblyRemovals(MsiLibrary& library, const std::string& databasePath);

struct DatabasePreparation {
  bool languageSelected = false;
  std::string platformMode = "Win32";
  InstanceIdentity identity;  // used in instance mode
};

// Everything an installer run does to the database before it starts, in the
// order of a run: the localised texts (when a language is selected), the
// pending properties, the platform and the word count.
void prepareInstallerDatabase(MsiLibrary& library, const std::string& databasePath, InstallerProperties& recorded,
                              const DatabasePreparation& preparation);

}  // namespace kox::msi
