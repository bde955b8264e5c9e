/*
 * Locale-dependent upper- and lower-casing through CharUpperBuffA and CharLowerBuffA; each copies
 * the text, converts the copy in place and skips the call for empty text.
 */
#include <windows.h>

#include "engine/script/values/platform_text.h"

namespace kox {

std::string upperCaseForLocale(std::string_view text) {
  std::string result(text);
  if (!result.empty()) CharUpperBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

std::string lowerCaseForLocale(std::string_view text) {
  std::string result(text);
  if (!result.empty()) CharLowerBuffA(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

}  // namespace kox
