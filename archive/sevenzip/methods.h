// The coder methods a 7z archive may name: how a setup author knows them (the
// names 7-Zip shows) and whether we decode them. archive/METHODS.md lists the
// same table for readers of the documentation.
#pragma once

#include <cstdint>
#include <string>

namespace kox::sevenzip {

// 7-Zip's name of the method, or empty when unknown.
std::string methodName(uint64_t id);
// The id as 7-Zip prints it: upper-case hex, two digits per id byte.
std::string methodIdText(uint64_t id);
// "ZStandard (04F71101)", or "04F71101" for an unknown id.
std::string describeMethod(uint64_t id);

}  // namespace kox::sevenzip
