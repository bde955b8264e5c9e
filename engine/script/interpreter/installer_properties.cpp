/*
 * Keeps what the run records for the installer. Each record goes into the pending database queue
 * and the run property list. Deactivation queues one "FALSE" per header pair. latestRunProperties
 * collapses the run list so that each name appears once.
 */
#include "engine/script/interpreter/installer_properties.h"

#include <string_view>
#include <unordered_set>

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
  // A trailing unpaired entry is ignored; only the header of each pair is used.
  for (size_t i = 0; i + 1 < headerPairs.size(); i += 2)
    properties.pending.emplace_back(activationProperty(headerPairs[i]), "FALSE");
}

std::vector<std::string> latestRunProperties(const std::vector<std::string>& alternating) {
  const size_t pairs = alternating.size() / 2;
  std::unordered_set<std::string_view> seen;
  std::vector<size_t> kept;  // pair indexes, last first
  // Pairs are walked from the end, so the first sighting of a name is its last occurrence. For
  // example, [A,1,B,2,A,3] keeps pair indexes 2 then 1, and the reverse walk below emits B,2,A,3.
  for (size_t i = pairs; i-- > 0;)
    if (seen.insert(alternating[2 * i]).second) kept.push_back(i);
  std::vector<std::string> result;
  result.reserve(kept.size() * 2);
  for (size_t k = kept.size(); k-- > 0;) {
    result.push_back(alternating[2 * kept[k]]);
    result.push_back(alternating[2 * kept[k] + 1]);
  }
  return result;
}

InstallerProperties& installerProperties() {
  static InstallerProperties properties;
  return properties;
}

}  // namespace kox
