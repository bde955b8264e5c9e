#include "engine/dialogs/wizard_values.h"

#include "engine/base/text.h"

namespace kox {

namespace {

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string extensionOf(std::string_view file) {
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("\\/");
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return {};
  return toUpperAscii(file.substr(dot));
}

}  // namespace

std::string formatSize(int64_t bytes, const SizeUnits& units) {
  if (bytes < 1048576) return groupedDigits(bytes) + " " + units.bytes;
  if (bytes < 1073741824) return groupedDigits(bytes / 1024) + " " + units.kilobytes;
  return groupedDigits(bytes / 1048576) + " " + units.megabytes;
}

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

}  // namespace kox
