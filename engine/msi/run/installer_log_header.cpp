/*
 * Lists the installer log header lines: a title line, an empty line, then for each of seven input
 * fields its heading, its value and an empty line.
 */
#include "engine/msi/run/installer_log_header.h"

namespace kox::msi {

std::vector<std::string> logHeaderLines(const LogHeaderInput& input) {
  std::vector<std::string> lines{"=== " + input.wizardTitle + ": Applying Changes @" + input.dateTime + " ===", ""};
  const std::pair<const char*, const std::string*> sections[] = {
      {"*** Variables ***", &input.variables},          {"*** Properties ***", &input.properties},
      {"*** MSI Database ***", &input.databasePath},    {"*** GUID ***", &input.productCode},
      {"*** Data Directory ***", &input.dataFolder},    {"*** Media Directory ***", &input.mediaPackagePath},
      {"*** MSI Directory ***", &input.installerFolder},
  };
  for (const auto& [heading, value] : sections) {
    lines.emplace_back(heading);
    lines.push_back(*value);
    lines.emplace_back();
  }
  // Together with the last section's own empty line, this ends the header with two empty lines.
  lines.emplace_back();
  return lines;
}

}  // namespace kox::msi
