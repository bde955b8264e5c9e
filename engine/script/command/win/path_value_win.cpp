/*
 * Selects the ANSI code page for this process's file APIs.
 */
#include <windows.h>

#include "engine/script/command/path_value.h"

namespace kox {

void selectAnsiFileApis() { SetFileApisToANSI(); }

}  // namespace kox
