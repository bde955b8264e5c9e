/*
 * Passes the user's default language ID to languageName, with a fallback lookup of the locale's
 * English language name that returns empty when GetLocaleInfoA fails.
 */
#include "engine/session/user_language.h"

#include <windows.h>

#include "engine/session/language_names.h"

namespace kox {

std::string userLanguageName() {
  return languageName(GetUserDefaultLangID(), [](int id) -> std::string {
    char buffer[128] = {};
    if (!GetLocaleInfoA(MAKELCID(id, SORT_DEFAULT), LOCALE_SENGLANGUAGE, buffer, sizeof(buffer))) return {};
    return buffer;
  });
}

}  // namespace kox
