// The nodes a tree view keeps in its definition ("Items.Data"): the designer
// stores them depth first, each as a record
//
//   int32  size of the record that follows (25 + length of the text)
//   int32  image index, selected index, state index, overlay index
//   int32  data (a pointer value, meaningless outside the designer)
//   int32  number of child nodes (they follow this node's record)
//   uint8  length of the text, then the text (at most 255 bytes)
//
// preceded by an int32 count of the top-level nodes. All integers are little
// endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kox {

struct TreeNodeDesign {
  std::string text;
  int32_t imageIndex = -1;
  int32_t selectedIndex = -1;
  int32_t stateIndex = -1;
  std::vector<TreeNodeDesign> children;
};

// Throws EngineError naming the fault when the bytes are not such a list
// (a count or size beyond the bytes there are, a record whose size does not
// match its text, bytes left over).
std::vector<TreeNodeDesign> readTreeNodes(const std::vector<uint8_t>& bytes);

}  // namespace kox
