// New GUIDs as the engine writes them.
#pragma once

#include <string>

namespace kox::win {

// A new GUID in registry form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// 38 characters), upper case. Throws EngineError when the system cannot
// make one.
std::string newGuidText();

}  // namespace kox::win
