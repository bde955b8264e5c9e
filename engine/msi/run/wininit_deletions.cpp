/*
 * Rewrites wininit.ini text in four steps. linesOf splits it on LF and drops one trailing CR per
 * line. withRestartDeletions finds the first section whose trimmed name equals Rename in any
 * letter case and adds one "NUL=" line per path there. Then every line is joined again with CR LF.
 */
#include "engine/msi/run/wininit_deletions.h"

#include "engine/base/text.h"

namespace kox::msi {
namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Empty text yields no lines, and text ending in LF yields no empty last line, because the loop
  // stops once start reaches the size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

bool isSectionHeader(std::string_view line) {
  line = trimmed(line);
  // Needs at least "[]", so a lone "[" is no header.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool isRenameHeader(std::string_view line) {
  line = trimmed(line);
  // The size check in isSectionHeader keeps substr(1, size - 2) in range, and the inner trim lets
  // "[ rename ]" match.
  return isSectionHeader(line) && equalsIgnoreCase(trimmed(line.substr(1, line.size() - 2)), "Rename");
}

}  // namespace

std::string withRestartDeletions(std::string_view iniText, const std::vector<std::string>& paths) {
  std::vector<std::string> lines = linesOf(iniText);
  std::vector<std::string> added;
  for (const std::string& path : paths) added.push_back("NUL=" + path);
  size_t header = 0;
  while (header < lines.size() && !isRenameHeader(lines[header])) ++header;
  // With no Rename section, the header is appended at the end and the new lines follow it. With no
  // paths, only the header is added.
  if (header == lines.size()) {
    lines.push_back("[Rename]");
    lines.insert(lines.end(), added.begin(), added.end());
  } else {
    // After the section's last line that says something, so that the blank
    // lines before the next section stay where they are.
    size_t insertAt = header + 1;
    for (size_t i = header + 1; i < lines.size() && !isSectionHeader(lines[i]); ++i)
      if (!trimmed(lines[i]).empty()) insertAt = i + 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), added.begin(), added.end());
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace kox::msi
