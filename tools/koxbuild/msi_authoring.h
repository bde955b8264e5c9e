// The installer database that belongs to a setup, authored from its source.
//
// Every recorded command ("Install Files", "Write Registry" ...) gets a
// command header, and the database gets, for each of them, rows in
// components conditioned on A<header>="TRUE" whose run-time values read the
// properties [P<header>_n]; the engine switches those rows on and fills those
// properties when the script reaches the command. The layout of the
// properties is the engine's recorded command table, so the package, the
// engine and the database always agree.
//
// The plan (WiX source, imported tables, queries) is plain data; wixl builds
// the database from the WiX source and msibuild adds what wixl cannot express
// (component conditions, IniFile and Environment rows, their actions, the
// summary's package code).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/package/package.h"

namespace kox {

// Gives every enabled recorded command without a [command-headers] row a
// header (8 upper-case hexadecimal digits, derived from the product code and
// the command index, unique in the package) and appends the rows.
void assignCommandHeaders(SetupPackage& package);

struct MsiPlan {
  // product.wxs for wixl. wixl takes sources relative to the .wxs file, so
  // file sources read "$(var.KoxFiles)" + path under filesFolder.
  std::string wix;
  std::filesystem::path filesFolder;
  std::map<std::string, std::string> tables;  // table name -> .idt text, imported after wixl
  std::vector<std::string> queries;           // run after the imports, in order
  // Recorded commands whose rows koxbuild does not write ("3 Install ODBC Driver");
  // the author's fragment carries them.
  std::vector<std::string> notAuthored;
};

// Where Windows Installer reads the files of the recorded commands when it
// installs: below the database, which the setup's archive brings into the
// support folder, or in the data folder beside the setup, which the engine
// hands over as SRCDIR (a setup with thousands of files then extracts none of
// them at start).
enum class MediaPlace { SetupArchive, DataFolder };

// Plans the database of a package whose headers are assigned. Install Files
// takes its files from filesFolder + the command's media folder + P1.
// fragmentComponents are the component identifiers of the author's WiX
// fragment (referenced through the group "AuthorComponents"); those named
// A<header>_... are conditioned like the command's own rows. Throws
// EngineError naming the command when a command cannot be expressed.
MsiPlan planInstallerDatabase(const SetupPackage& package, const std::filesystem::path& filesFolder,
                              const std::optional<std::vector<std::string>>& fragmentComponents,
                              MediaPlace media = MediaPlace::SetupArchive);

// The identifiers of the components a WiX fragment defines.
std::vector<std::string> fragmentComponentIds(const std::string& fragmentText);

// Runs wixl and msibuild: writes the database at output. The work folder
// receives the intermediate files. Throws EngineError when a tool fails.
void buildInstallerDatabase(const MsiPlan& plan, const SetupPackage& package,
                            const std::optional<std::filesystem::path>& fragment,
                            const std::filesystem::path& workFolder, const std::filesystem::path& output);

}  // namespace kox
