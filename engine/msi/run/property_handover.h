// The property hand-over file: the run's properties and variables for the
// product's custom actions, written to the user's temporary folder + product
// code (no extension) before Windows Installer starts and deleted after it.
//
// 8-bit text, one value per line, each entry ending in a "$ex" line:
//   SourceDir                       first: the data folder (a patch: its source folder)
//   <data folder> $ex
//   MEDIAPACKAGEPATH <path> $ex     (a patch: SRCDIREX <patch source folder> $ex)
//   <name> <value> $ex              every pair of the run's property list
//   <name> <value> $ex              every variable that is not a reserved property
// Values are written expanded, with every "\\" made "\" and a leading "\\"
// kept (UNC paths).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/msi/run/installer_command_line.h"

namespace kox::msi {

struct HandOverInput {
  RunMode mode = RunMode::Install;
  RunPaths paths;
  std::vector<std::string> properties;  // name, value pairs
  std::vector<std::string> variables;   // name, value pairs
};

struct HandOverServices {
  std::function<std::string(std::string_view)> expand;  // variable references
  std::function<bool(const std::string&)> exists;       // an existing file or folder
  std::function<bool(std::string_view)> isReserved;     // reserved property names
};

// A value as written: expanded, "\\" collapsed pairwise, a leading "\\" kept.
std::string handOverValue(std::string_view value, const HandOverServices& services);

// The file's text, lines ending in CR LF. In a removal a property value that
// is neither an existing file nor folder but starts with a drive ("C:") or a
// share ("\\") stands for the data folder, where the product's files are.
std::string handOverText(const HandOverInput& input, const HandOverServices& services);

}  // namespace kox::msi
