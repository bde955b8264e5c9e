/*
 * Splits text into lines on CR, LF or CRLF, and reads and writes line files with every line ending
 * in CRLF. Splitting and loading drop one trailing empty piece, so text ending in a break gives no
 * extra line. Text being appended keeps that piece.
 */
#include "engine/script/files/text_lines.h"

#include "engine/base/file_bytes.h"

namespace kox {

namespace {

// Every line of text, including the (possibly empty) piece after the last break.
std::vector<std::string> splitAll(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t at = 0; at < text.size(); ++at) {
    char c = text[at];
    if (c == '\r' || c == '\n') {
      // A CRLF pair counts as one break, so "a\r\nb" gives {"a", "b"} rather than {"a", "", "b"}.
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> splitTextLines(std::string_view text) {
  std::vector<std::string> lines = splitAll(text);
  // Empty text gives no lines here, while splitAll gives {""}.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::string> loadLines(const std::string& path) {
  std::optional<std::string> text = readFileIfReadable(path);
  if (!text) return {};
  return splitTextLines(*text);
}

std::vector<std::string> linesOfAddedText(std::string_view text) { return splitAll(text); }

bool saveLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return writeFileBytes(path, text) == FileWrite::kWritten;
}

}  // namespace kox
