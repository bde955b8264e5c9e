// 8-bit texts at the system's UTF-16 interfaces (Windows builds only).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kox::win {

// An 8-bit text as UTF-16, read in the given code page (0: the system's ANSI
// code page). Bytes the code page cannot map become its default character.
std::wstring toWide(std::string_view text, uint32_t codePage = 0);

}  // namespace kox::win
