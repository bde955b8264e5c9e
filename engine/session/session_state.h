// The process-wide state of a setup run: the settings that the start-up
// establishes, the message table and the package as read. The start-up fills
// them; every later stage reads them from here.
#pragma once

#include <string>

#include "engine/package/package.h"
#include "engine/session/command_line.h"
#include "engine/session/message_table.h"

namespace kox {

// Folder values end in "\".
struct StartupSettings {
  std::string executablePath;
  std::string executableFolder;
  std::string executableBaseName;  // file name without extension
  std::string tempFolder;
  std::string archivePath;         // executable folder + base name + ".res"
  std::string supportFolder;       // temporary folder + "kox" + N + "\"; "" until created
  std::string mediaDataFolder;     // executable folder + "data\"
  CommandLine commandLine;
};

StartupSettings& startupSettings();
MessageTable& messageTable();
// The package as read; the per-script lists are freed after the script has
// run, the other sections live until the process ends.
SetupPackage& setupPackage();

}  // namespace kox
