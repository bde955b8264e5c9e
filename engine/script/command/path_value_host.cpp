// Host build: no code pages to select.
#include "engine/script/command/path_value.h"

namespace kox {

void selectAnsiFileApis() {}

}  // namespace kox
