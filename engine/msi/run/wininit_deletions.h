// Deleting files at the next restart on Windows 9x, which has no
// move-on-reboot: before Windows starts, wininit.exe carries out the lines of
// the "Rename" section of wininit.ini, where "NUL=" + path deletes the path.
// The section may name the same key many times, so it is edited as text (a
// profile-string write would keep only one "NUL" key).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kox::msi {

// The text of wininit.ini with a line "NUL=" + path for each path added at
// the end of its "Rename" section (the section name compared without letter
// case; the first such section counts), the section appended when the file
// has none. Everything else stays as it was; lines end in CR LF.
std::string withRestartDeletions(std::string_view iniText, const std::vector<std::string>& paths);

}  // namespace kox::msi
