// The name of the user's default language (Windows builds only).
#pragma once

#include <string>

namespace kox {

// The user's default language named by the language name table; a language
// the table does not hold (French (Canada), German (Switzerland) ...) is
// named through its locale's English language name, else "English".
std::string userLanguageName();

}  // namespace kox
