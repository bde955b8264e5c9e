/*
 * Builds the property hand-over text. A SourceDir entry comes first, then each name/value pair of
 * the run's properties and variables, each written as name, value and a closing "$ex" line.
 * handOverValue passes every value through the optional expand service and then PathValueOf. The
 * optional exists and isReserved services decide removal fallbacks and skipped variables.
 */
#include "engine/msi/run/property_handover.h"

#include "engine/script/command/path_value.h"

namespace kox::msi {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool startsWithDriveOrShare(std::string_view value) {
  // "D:\Data" and "\\server\share" match; a lone "C" or "1:" does not.
  return (value.size() >= 2 && isLetter(value[0]) && value[1] == ':') || value.starts_with("\\\\");
}

}  // namespace

std::string handOverValue(std::string_view value, const HandOverServices& services) {
  return PathValueOf(services.expand ? services.expand(value) : std::string(value));
}

std::string handOverText(const HandOverInput& input, const HandOverServices& services) {
  std::string text;
  auto line = [&](std::string_view l) {
    text += l;
    text += "\r\n";
  };
  line("SourceDir");
  if (input.mode == RunMode::Patch) {
    for (std::string_view l : {std::string_view(input.paths.patchSourceFolder), std::string_view("$ex"),
                               std::string_view("SRCDIREX"), std::string_view(input.paths.patchSourceFolder),
                               std::string_view("$ex")})
      line(l);
  } else {
    for (std::string_view l : {std::string_view(input.paths.dataFolder), std::string_view("$ex"),
                               std::string_view("MEDIAPACKAGEPATH"), std::string_view(input.paths.mediaPackagePath),
                               std::string_view("$ex")})
      line(l);
  }
  // i + 1 < size drops an odd trailing name, so a list of 5 entries writes two pairs.
  for (size_t i = 0; i + 1 < input.properties.size(); i += 2) {
    std::string value = handOverValue(input.properties[i + 1], services);
    // In a removal with no exists service, every drive or share value is taken as missing and
    // becomes the data folder.
    if (input.mode == RunMode::Remove && startsWithDriveOrShare(value) && !(services.exists && services.exists(value)))
      value = input.paths.dataFolder;
    line(input.properties[i]);
    line(value);
    line("$ex");
  }
  for (size_t i = 0; i + 1 < input.variables.size(); i += 2) {
    // With no isReserved service, no variable is skipped.
    if (services.isReserved && services.isReserved(input.variables[i])) continue;
    line(input.variables[i]);
    line(handOverValue(input.variables[i + 1], services));
    line("$ex");
  }
  return text;
}

}  // namespace kox::msi
