/*
 * Text and path cutting helpers for script values. ParseText splits a source into two parts,
 * either around a found pattern or at a numeric position. It uses the 1-based helpers headOf,
 * tailFrom and clampPosition, then optionally trims both parts with TrimBlanks. ReplaceText
 * substitutes one occurrence or all of them. The path functions cut at the last backslash or
 * colon, and ExtractPathPart chooses among them by a numeric code. Each function builds a new
 * value from its arguments and keeps no state between calls.
 */
#include "engine/script/values/string_surgery.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/script/command/path_value.h"
#include "engine/script/values/integer_text.h"

namespace kox {
namespace {

// Characters from 1-based position `from` to the end; a start below 1 counts as 1.
std::string_view tailFrom(std::string_view text, int64_t from) {
  // Example: tailFrom("abcdef", 3) is "cdef"; a start past the end, such as 7, gives empty text.
  if (from < 1) from = 1;
  if (from > static_cast<int64_t>(text.size())) return {};
  return text.substr(static_cast<size_t>(from - 1));
}

// The first `count` characters; a count below 1 gives nothing.
std::string_view headOf(std::string_view text, int64_t count) {
  if (count < 1) return {};
  // Counts beyond the length are cut to it, so headOf("abc", 9) is the whole "abc".
  return text.substr(0, static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(text.size()))));
}

// Every position below 0 cuts like -1 and every one beyond the end like
// length + 1; clamping keeps the arithmetic on huge counts from overflowing.
int64_t clampPosition(int64_t position, int64_t length) { return std::clamp<int64_t>(position, -1, length + 1); }

// Every control byte and the space count as blank; the unsigned cast keeps bytes 0x80 and above,
// negative as char, from being taken for blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

ParsedParts ParseText(std::string_view source, std::string_view pattern, const ParseOptions& options) {
  // Searches run on lower-cased copies when case is ignored; lower-casing in
  // ASCII keeps every position, so the cut applies to the source as written.
  std::string searchSource = options.ignoreCase ? toLowerAscii(source) : std::string(source);
  std::string searchPattern = options.ignoreCase ? toLowerAscii(pattern) : std::string(pattern);
  const int64_t length = static_cast<int64_t>(source.size());

  int64_t start = 0;   // 1-based start of the cut, 0 for none
  int64_t skip = 1;    // characters dropped between the parts
  int64_t adjust = 1;  // the first part ends `adjust` characters before start
  // The mode is a plain integer compared against ParseMode values; any other number leaves start
  // at 0, so both parts stay empty.
  switch (options.mode) {
    case static_cast<int64_t>(ParseMode::FirstOccurrence): {
      skip = static_cast<int64_t>(searchPattern.size());
      size_t at = searchPattern.empty() ? std::string::npos : searchSource.find(searchPattern);
      // Example: "key=value" with "=" finds index 3, so start is 4, the first part is head 3 =
      // "key" and the second is the tail from 4 + 1 = "value". Without a match start is length +
      // 1, so the whole source lands in the first part and the second is empty.
      start = at == std::string::npos ? length + 1 : static_cast<int64_t>(at) + 1;
      break;
    }
    case static_cast<int64_t>(ParseMode::LastOccurrence): {
      skip = static_cast<int64_t>(searchPattern.size());
      size_t at = searchPattern.empty() ? std::string::npos : searchSource.rfind(searchPattern);
      // Here a missing or empty pattern puts the whole source in the second part: start 1 with
      // skip 0 gives head 0 and the tail from 1. Example: "a.b.c" with "." finds index 3, giving
      // "a.b" and "c".
      if (at == std::string::npos) {
        start = 1;
        skip = 0;
      } else {
        start = static_cast<int64_t>(at) + 1;
      }
      break;
    }
    case static_cast<int64_t>(ParseMode::FromLeft):
      // With adjust 0 and skip 1 the first part is the first N characters and the second starts
      // right after them: "abcdef" with 2 gives "ab" and "cdef". A count below 0 clamps to -1 and
      // gives an empty first part; one beyond the length puts the whole text first.
      adjust = 0;
      start = clampPosition(RequireInt64(pattern), length);
      // A count of 0 would read as no cut, so it becomes start 1, adjust 1, skip -1: head 0 is
      // empty and the tail from 0 counts as 1, the whole text.
      if (start == 0) {
        start = 1;
        adjust = 1;
        skip = -1;
      }
      break;
    case static_cast<int64_t>(ParseMode::FromRight):
      adjust = 0;
      // Counting from the right: "abcdef" with 2 gives start 4, so "abcd" and "ef"; a negative
      // count clamps to -1, start becomes length + 1 and the whole text stays in the first part.
      start = length - clampPosition(RequireInt64(pattern), length);
      break;
    default:
      start = 0;
  }

  ParsedParts parts;
  if (start != 0) {
    parts.first = headOf(source, start - adjust);
    parts.second = tailFrom(source, start + skip);
  }
  // Trimming runs after the cut, so blanks next to the pattern are dropped from both parts.
  if (options.trim) {
    parts.first = TrimBlanks(parts.first);
    parts.second = TrimBlanks(parts.second);
  }
  return parts;
}

std::string ReplaceText(std::string_view subject, std::string_view search, std::string_view replacement,
                        bool ignoreCase, bool replaceAll) {
  // An empty subject or search, or a search longer than the subject, returns the subject
  // unchanged; an empty search could never advance `from` in the loop.
  if (subject.empty() || search.empty() || subject.size() < search.size()) return std::string(subject);
  std::string result;
  size_t from = 0;
  while (from <= subject.size()) {
    size_t at = ignoreCase ? findIgnoreCase(subject, search, from) : subject.find(search, from);
    if (at == std::string_view::npos) break;
    result.append(subject.substr(from, at - from));
    result.append(replacement);
    // Searching resumes after the match in the subject, never in the inserted replacement, so
    // matches do not overlap: "aaa" with "aa" to "b" and replaceAll gives "ba".
    from = at + search.size();
    if (!replaceAll) break;
  }
  // The rest after the last match; with no match from is 0 and the whole subject is copied.
  result.append(subject.substr(std::min(from, subject.size())));
  return result;
}

std::string FileNameOf(std::string_view path) {
  // Backslash and colon both end a folder: "C:\a\b.txt" and "C:b.txt" both give "b.txt"; a forward
  // slash is not a delimiter.
  size_t delimiter = path.find_last_of("\\:");
  return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

std::string FolderOf(std::string_view path) {
  size_t delimiter = path.find_last_of("\\:");
  // The folder keeps its final delimiter: "C:\a\b.txt" gives "C:\a\"; a bare name gives empty
  // text.
  return delimiter == std::string_view::npos ? std::string() : std::string(path.substr(0, delimiter + 1));
}

std::string DriveOf(std::string_view path) {
  // Any text whose second character is a colon yields its first two characters, e.g. "C:" from
  // "C:\a".
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.starts_with("\\\\")) {
    // "\\server\share": up to the backslash after the share name.
    size_t serverEnd = path.find('\\', 2);
    if (serverEnd == std::string_view::npos) return std::string(path);
    size_t shareEnd = path.find('\\', serverEnd + 1);
    // With no backslash after the share, substr with npos keeps the whole path, so "\\srv\share"
    // and "\\srv\share\dir" both give "\\srv\share".
    return std::string(path.substr(0, shareEnd));
  }
  return {};
}

namespace {

// Position of the extension's "." in a file name, npos when it has none.
size_t extensionDot(std::string_view name) { return name.rfind('.'); }

std::string withoutTrailingBackslash(std::string_view folder) {
  // Only one trailing backslash is removed.
  if (folder.ends_with('\\')) folder.remove_suffix(1);
  return std::string(folder);
}

}  // namespace

std::string ExtractPathPart(std::string_view path, int64_t code) {
  switch (code) {
    case static_cast<int64_t>(PathPart::FileName):
      return FileNameOf(path);
    case static_cast<int64_t>(PathPart::BaseName): {
      std::string name = FileNameOf(path);
      // The last dot splits: "archive.tar.gz" has base "archive.tar" and extension "gz";
      // ".profile" has an empty base and extension "profile".
      size_t dot = extensionDot(name);
      return dot == std::string::npos ? name : name.substr(0, dot);
    }
    case static_cast<int64_t>(PathPart::Extension): {
      std::string name = FileNameOf(path);
      size_t dot = extensionDot(name);
      return dot == std::string::npos ? std::string() : name.substr(dot + 1);
    }
    case static_cast<int64_t>(PathPart::Folder):
      return withBackslash(FolderOf(path));
    case static_cast<int64_t>(PathPart::ParentFolder):
      // The folder's own trailing backslash is stripped first, since FolderOf would otherwise stop
      // at it and return the same folder: "C:\a\b\c.txt" goes "C:\a\b\" to "C:\a\b" to "C:\a\".
      return withBackslash(FolderOf(withoutTrailingBackslash(FolderOf(path))));
    case static_cast<int64_t>(PathPart::Drive):
      return withBackslash(DriveOf(path));
    case static_cast<int64_t>(PathPart::SingleBackslashes):
      return CollapseDoubledBackslashes(path);
    default:
      // Unknown codes return the path unchanged.
      return std::string(path);
  }
}

std::string TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  // An all-blank text leaves begin equal to end and returns empty text.
  return std::string(text.substr(begin, end - begin));
}

}  // namespace kox
