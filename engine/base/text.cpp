/*
 * Implements the ASCII-only case folding, searching and line splitting declared in text.h on top
 * of the inline asciiLower and asciiUpper. The case-insensitive search and prefix test both reduce
 * to equalsIgnoreCase over slices of equal length.
 */
#include "engine/base/text.h"

namespace kox {

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

size_t findIgnoreCase(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle matches at from itself, as std::string_view::find does, and fails only when
  // from lies past the end.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  // The bound i + needle.size() <= size keeps every compared slice whole; a from beyond the end
  // simply skips the loop.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i)
    if (equalsIgnoreCase(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = (lf == std::string_view::npos) ? text.size() : lf;
    size_t len = end - start;
    // Only a CR directly before an LF is dropped: "a\r\nb\r" gives the lines "a" and "b\r".
    if (lf != std::string_view::npos && len > 0 && text[end - 1] == '\r') --len;
    lines.push_back(text.substr(start, len));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::string withBackslash(std::string_view folder) {
  std::string out(folder);
  // An empty folder stays empty instead of becoming a lone backslash.
  if (!out.empty() && out.back() != '\\') out += '\\';
  return out;
}

}  // namespace kox
