/*
 * Creates a GUID and formats it with StringFromGUID2 into its 38-character braced form. That form
 * is all ASCII, so each wide character is narrowed one by one before the text is upper-cased.
 */
#include "engine/base/win/guid.h"

#include <objbase.h>

#include "engine/base/error.h"
#include "engine/base/text.h"

namespace kox::win {

std::string newGuidText() {
  GUID guid{};
  const HRESULT result = CoCreateGuid(&guid);
  if (FAILED(result)) throw EngineError("Unable to create a GUID (error " + std::to_string(result) + ")");
  wchar_t wide[40] = {};
  if (StringFromGUID2(guid, wide, 40) == 0) throw EngineError("Unable to format a GUID");
  std::string text;
  for (const wchar_t* c = wide; *c != 0; ++c) text.push_back(static_cast<char>(*c));
  return toUpperAscii(text);
}

}  // namespace kox::win
