/*
 * Turns page values into text and decisions without any window. Sizes become grouped-digit texts
 * with a unit, a browsed folder becomes the text for the target edits, a link becomes the action a
 * click takes, and an HTML page yields its meta refresh and title. Every function works on the
 * text passed in, uses the case-insensitive searches of engine/base/text and keeps no state
 * between calls. findMetaRefresh builds on the private attribute and trimmed helpers, and
 * metaRefreshPath turns the URL it finds into a path.
 */
#include "engine/dialogs/wizard_values.h"

#include "engine/base/text.h"

namespace kox {

namespace {

// Inserts a comma before each digit whose count of following digits is a positive multiple of
// three. For 1234567 (seven digits) that is before index 1 and index 4, giving "1,234,567".
std::string groupedDigits(int64_t value) {
  const bool negative = value < 0;
  // Negating the smallest value would overflow; its digits are taken one by one.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

// Returns -1 for any character that is not hexadecimal, which makes metaRefreshPath stop decoding.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the part from the last dot on, upper-cased, so "tool.EXE" gives ".EXE". The result is
// empty when there is no dot or a slash follows the last dot, as in "dir.v2\\page".
std::string extensionOf(std::string_view file) {
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("\\/");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
  return toUpperAscii(file.substr(dot));
}

}  // namespace

// Whole units are cut off by integer division: 2500000 / 1024 = 2441 gives "2,441 KB". Negative
// values are always below the first bound and stay in bytes. INT64_MAX / 1048576 gives
// 8796093022207 MB.
std::string formatSize(int64_t bytes, const SizeUnits& units) {
  if (bytes < 1048576) return groupedDigits(bytes) + " " + units.bytes;
  if (bytes < 1073741824) return groupedDigits(bytes / 1024) + " " + units.kilobytes;
  return groupedDigits(bytes / 1048576) + " " + units.megabytes;
}

// An empty targetFolder gives the folder itself. A target that starts with folder, ignoring case,
// is kept whole. Otherwise the tail is put below the folder, so "D:\\Apps" with tail "X" gives
// "D:\\Apps\\X".
std::string directoryEditText(std::string_view folder, std::string_view targetFolder, std::string_view targetTail) {
  if (folder.empty()) return {};
  std::string text(targetFolder.empty() ? folder : targetFolder);
  if (!startsWithIgnoreCase(text, folder)) text = withBackslash(folder) + std::string(targetTail);
  return text;
}

LinkAction classifyLink(std::string_view link) {
  LinkAction action;
  const size_t colon = link.find(':');
  const bool fileLink = colon == std::string_view::npos || colon < 2 || findIgnoreCase(link, "FILE:") != std::string_view::npos;
  if (fileLink) {
    // Only the first 255 characters are read. The file ends at the first space, or else at the
    // first '?', and what follows that separator becomes the parameters.
    std::string_view text = link.substr(0, 255);
    size_t split = text.find(' ');
    if (split == std::string_view::npos) split = text.find('?');
    const std::string_view file = text.substr(0, split);
    const std::string extension = extensionOf(file);
    if (extension == ".WAV") action.kind = LinkAction::PlayWave;
    else if (extension == ".EXE") action.kind = LinkAction::RunProgram;
    else return action;
    action.file = std::string(file);
    if (split != std::string_view::npos) action.parameters = std::string(text.substr(split + 1));
    return action;
  }
  if (findIgnoreCase(link, "MAILTO:") != std::string_view::npos || findIgnoreCase(link, "HTTP:") != std::string_view::npos) {
    action.kind = LinkAction::OpenWithShell;
    action.file = std::string(link);
  }
  return action;
}

// Each pass decodes the first '%' in the string. Decoding stops when that '%' is at index 0, fewer
// than two characters follow it, or its pair is not hexadecimal, so "a%4" stays as it is.
std::string metaRefreshPath(std::string_view url) {
  std::string path(url);
  for (size_t percent = path.find('%'); percent != std::string::npos && percent != 0 && percent + 2 < path.size();
       percent = path.find('%')) {
    const int high = hexDigit(path[percent + 1]);
    const int low = hexDigit(path[percent + 2]);
    if (high < 0 || low < 0) break;
    path.replace(percent, 3, 1, static_cast<char>(high * 16 + low));
  }
  if (path.find('/') == std::string::npos) return path;
  if (size_t at = findIgnoreCase(path, "file:///"); at != std::string::npos) path.erase(at, 8);
  else if (size_t at7 = findIgnoreCase(path, "file://"); at7 != std::string::npos) path.erase(at7, 7);
  for (char& c : path) {
    if (c == '|') c = ':';
    else if (c == '/') c = '\\';
  }
  return path;
}

namespace {

// The value of attribute name inside one tag's text, quotes removed.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  // Every occurrence of name is tried, and those not followed by '=' (spaces allowed around it)
  // are skipped. A quoted value runs to the matching quote or the end of the tag; an unquoted one
  // runs to the next space or '>'.
  for (size_t at = findIgnoreCase(tag, name); at != std::string_view::npos; at = findIgnoreCase(tag, name, at + 1)) {
    size_t i = at + name.size();
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
      const char quote = tag[i];
      const size_t end = tag.find(quote, i + 1);
      return std::string(tag.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    }
    const size_t end = tag.find_first_of(" >", i);
    return std::string(tag.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  }
  return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Each "<meta" tag is read up to the next '>'. A tag counts only if http-equiv equals "refresh",
// ignoring case, and content contains a ';'. The first such tag that names a URL wins, and later
// tags are not read.
std::optional<MetaRefresh> findMetaRefresh(std::string_view html) {
  for (size_t at = findIgnoreCase(html, "<meta"); at != std::string_view::npos; at = findIgnoreCase(html, "<meta", at + 5)) {
    const size_t end = html.find('>', at);
    const std::string_view tag = html.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    const std::optional<std::string> equiv = attribute(tag, "http-equiv");
    if (!equiv || !equalsIgnoreCase(*equiv, "refresh")) continue;
    const std::optional<std::string> content = attribute(tag, "content");
    if (!content) continue;
    const size_t semicolon = content->find(';');
    if (semicolon == std::string::npos) continue;
    MetaRefresh refresh;
    const std::string_view delay = trimmed(std::string_view(*content).substr(0, semicolon));
    for (char c : delay) {
      if (c < '0' || c > '9') break;
      refresh.seconds = refresh.seconds * 10 + (c - '0');
      // Digits stop being added once the value passes 86400, so a long run of digits cannot
      // overflow the int: "999999" stops at 99999.
      if (refresh.seconds > 86400) break;
    }
    std::string_view rest = trimmed(std::string_view(*content).substr(semicolon + 1));
    // An optional "url" and '=' are dropped, so "URL=page2.htm" gives "page2.htm". An empty rest
    // moves on to the next meta tag.
    if (startsWithIgnoreCase(rest, "url")) {
      rest.remove_prefix(3);
      rest = trimmed(rest);
      if (!rest.empty() && rest.front() == '=') rest = trimmed(rest.substr(1));
    }
    if (rest.empty()) continue;
    refresh.url = std::string(rest);
    return refresh;
  }
  return std::nullopt;
}

// The title is the text between the '>' that closes "<title" and the next "</title". Empty text
// results when either is missing or the close comes before the start.
std::string htmlTitle(std::string_view html) {
  const size_t open = findIgnoreCase(html, "<title");
  if (open == std::string_view::npos) return {};
  const size_t start = html.find('>', open);
  const size_t close = findIgnoreCase(html, "</title", open);
  if (start == std::string_view::npos || close == std::string_view::npos || close < start) return {};
  return std::string(html.substr(start + 1, close - start - 1));
}

}  // namespace kox
