/*
 * Parses Windows Installer progress message text into four numbers and applies them to an
 * InstallerProgress, which also takes action-start and action-data texts. Additions wrap modulo
 * 2^64 through unsigned arithmetic. Ticks announced by an action-information message are added by
 * every later action-data message until the next reset or announcement.
 */
#include "engine/msi/run/installer_progress.h"

namespace kox::msi {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Wraps like the installer's own 64-bit arithmetic instead of overflowing.
int64_t wrappingAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

int64_t magnitude(int64_t value) {
  return value < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
}

}  // namespace

std::array<int64_t, 4> progressFields(std::string_view text) {
  std::array<int64_t, 4> fields{};
  size_t at = 0;
  for (size_t field = 0; field < fields.size(); ++field) {
    // "<n>: " then digits (an optional minus sign) and one separator.
    if (at + 3 > text.size() || text[at] < '1' || text[at] > '4' || text[at + 1] != ':' || text[at + 2] != ' ') break;
    at += 3;
    const bool negative = at < text.size() && text[at] == '-';
    if (negative) ++at;
    if (at >= text.size() || !isDigit(text[at])) break;
    uint64_t value = 0;
    while (at < text.size() && isDigit(text[at])) value = value * 10 + static_cast<uint64_t>(text[at++] - '0');
    fields[field] = static_cast<int64_t>(negative ? 0 - value : value);
    if (at < text.size()) ++at;  // the separating character
  }
  return fields;
}

void InstallerProgress::applyProgressMessage(std::string_view text) {
  const std::array<int64_t, 4> f = progressFields(text);
  switch (f[0]) {
    case 0:
      minimum = 0;
      if (f[1] != 0) total = f[1];
      total = magnitude(total);
      progress = 0;
      ticksPerActionData = 0;
      direction = f[2] == 1 ? -1 : 1;
      break;
    case 1:
      // Field two is cut to its low 32 bits.
      ticksPerActionData = f[2] == 1 ? static_cast<int32_t>(static_cast<uint32_t>(f[1])) : 0;
      break;
    case 2: {
      const int64_t step = direction < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(f[1])) : f[1];
      progress = wrappingAdd(progress, step);
      break;
    }
    case 3:
      total = wrappingAdd(total, magnitude(f[1]));
      break;
    default:
      break;
  }
}

void InstallerProgress::applyActionStart(std::string_view text) {
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    actionText = std::string(text);
    return;
  }
  // Skipping the dot and one more character can pass the text's end; the check keeps substr from
  // throwing on "Ends with a dot.".
  const size_t start = dot + 2;
  actionText = start < text.size() ? std::string(text.substr(start)) : std::string();
}

void InstallerProgress::applyActionData(std::string_view text) {
  actionText = std::string(text);
  progress = wrappingAdd(progress, ticksPerActionData);
}

}  // namespace kox::msi
