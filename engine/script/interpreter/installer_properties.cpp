#include "engine/script/interpreter/installer_properties.h"

#include "engine/vars/script_variables.h"

namespace kox {

void InstallerProperties::record(const std::string& name, const std::string& value) {
  std::string stored = LineBreaksToMarkers(value);
  pending.emplace_back(name, stored);
  runProperties.push_back(name);
  runProperties.push_back(std::move(stored));
}

InstallerProperties& installerProperties() {
  static InstallerProperties properties;
  return properties;
}

}  // namespace kox
