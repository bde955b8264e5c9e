// ImportVariables on arbitrary variable list text, then a round trip: what
// ExportVariables writes must import to the same store. The input also stands
// for what a plug-in library hands back: the engine reads its buffer up to the
// first zero byte, and a library that adds one pair behind the snapshot it was
// given must get exactly the snapshot plus that pair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/vars/script_variables.h"
#include "engine/vars/variable_list.h"

namespace {

std::map<std::string, std::string> contents(const kox::TVariableManager& store) {
  std::vector<std::string> list;
  store.Enumerate(list);
  std::map<std::string, std::string> out;
  for (size_t i = 0; i + 1 < list.size(); i += 2) out[list[i]] = list[i + 1];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The list reader alone: every item list it gives must survive writing.
  std::vector<std::string> items = kox::parseVariableList(text);
  if (!(items.size() == 1 && items[0].empty()) && kox::parseVariableList(kox::formatVariableList(items)) != items)
    std::abort();

  kox::TVariableManager store;
  store.Put("STALE", "must go");
  kox::ImportVariables(store, text);

  kox::TVariableManager copy;
  kox::ImportVariables(copy, kox::ExportVariables(store));
  std::vector<std::string> original, imported;
  store.Enumerate(original);
  copy.Enumerate(imported);
  if (original.size() != imported.size()) std::abort();
  for (size_t i = 0; i < original.size(); i += 2) {
    auto value = copy.Find(original[i]);
    if (!value || *value != original[i + 1]) std::abort();
  }

  // A plug-in result as the engine takes it from the library's buffer.
  const std::string result = text.substr(0, text.find('\0'));
  kox::TVariableManager fromLibrary;
  kox::ImportVariables(fromLibrary, result);
  if (!result.empty() && fromLibrary.Count() * 2 > kox::parseVariableList(result).size()) std::abort();

  // A library that echoes the snapshot and adds one pair (name and value cut
  // from the input; a name that is already there only changes its value).
  // The snapshot cannot carry a zero byte through the library's C text.
  if (result.size() == text.size() && text.find('\0') == std::string::npos) {
    const size_t half = text.size() / 2;
    std::string name = text.substr(0, half), value = text.substr(half);
    if (name.empty()) return 0;
    std::map<std::string, std::string> expected = contents(store);
    bool replaced = false;
    for (auto& [existing, existingValue] : expected) {
      if (kox::TVariableManager names; names.Put(existing, ""), names.Exists(name)) {
        existingValue = value;
        replaced = true;
      }
    }
    if (!replaced) expected[name] = value;
    std::string answer = kox::ExportVariables(store);
    if (!answer.empty()) answer += ',';
    answer += kox::formatVariableList({name, value});
    kox::TVariableManager added;
    kox::ImportVariables(added, answer);
    if (contents(added) != expected) std::abort();
  }
  return 0;
}
