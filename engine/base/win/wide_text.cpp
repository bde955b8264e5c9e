/*
 * Converts with two MultiByteToWideChar calls, first measuring and then filling. Both empty input
 * and a failed measurement yield an empty string.
 */
#include "engine/base/win/wide_text.h"

#include <windows.h>

namespace kox::win {

std::wstring toWide(std::string_view text, uint32_t codePage) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace kox::win
