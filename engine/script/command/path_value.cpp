/*
 * Turns expanded text into a path value by collapsing backslash pairs, then putting back a leading
 * network prefix that the collapse shortened.
 */
#include "engine/script/command/path_value.h"

namespace kox {

std::string CollapseDoubledBackslashes(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    result += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return result;
}

std::string PathValueOf(std::string_view expanded) {
  std::string result = CollapseDoubledBackslashes(expanded);
  bool network = expanded.starts_with("\\\\");
  // For example, a leading `\\server` collapses to `\server`, so one backslash is inserted again
  // at the front.
  if (network && !result.starts_with("\\\\")) result.insert(0, 1, '\\');
  return result;
}

std::string PathValue(std::string_view expanded) {
  selectAnsiFileApis();
  return PathValueOf(expanded);
}

}  // namespace kox
