#include "engine/script/interpreter/installer_properties.h"

#include "engine/script/recorded_command_table.h"
#include "engine/vars/script_variables.h"

namespace kox {

void InstallerProperties::record(const std::string& name, const std::string& value) {
  std::string stored = LineBreaksToMarkers(value);
  pending.emplace_back(name, stored);
  runProperties.push_back(name);
  runProperties.push_back(std::move(stored));
}

void deactivateRecordedCommands(const std::vector<std::string>& headerPairs, InstallerProperties& properties) {
  for (size_t i = 0; i + 1 < headerPairs.size(); i += 2)
    properties.pending.emplace_back(activationProperty(headerPairs[i]), "FALSE");
}

InstallerProperties& installerProperties() {
  static InstallerProperties properties;
  return properties;
}

}  // namespace kox
