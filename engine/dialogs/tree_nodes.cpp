/*
 * Parses the tree-view node list laid out in tree_nodes.h into nested TreeNodeDesign values.
 * NodeReader keeps a cursor into borrowed bytes. list reads a counted run of nodes, and each node
 * reads its own record and then, recursively, its children, so nodes come back in the depth-first
 * order they were stored. Counts and sizes are checked against the bytes left before use, and
 * nesting is capped, so damaged input throws EngineError.
 */
#include "engine/dialogs/tree_nodes.h"

#include "engine/base/error.h"

namespace kox {

namespace {

constexpr size_t kFixedPart = 24;  // six int32 fields
// Lists at depths 0 through 64 are accepted and depth 65 throws, which bounds the recursion.
constexpr int kMaxDepth = 64;

class NodeReader {
 public:
  explicit NodeReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  std::vector<TreeNodeDesign> nodes() {
    std::vector<TreeNodeDesign> top = list(integer("the node count"), 0);
    // Bytes left after the last top-level node are refused rather than ignored.
    if (at_ != bytes_.size()) throw EngineError("tree nodes: " + std::to_string(bytes_.size() - at_) + " bytes after the last node");
    return top;
  }

 private:
  int32_t integer(const char* what) {
    if (bytes_.size() - at_ < 4) throw EngineError(std::string("tree nodes: the data ends inside ") + what);
    // Little endian; the top byte is widened to uint32_t before it is shifted into bit 31.
    const uint32_t value = bytes_[at_] | bytes_[at_ + 1] << 8 | bytes_[at_ + 2] << 16 | static_cast<uint32_t>(bytes_[at_ + 3]) << 24;
    at_ += 4;
    return static_cast<int32_t>(value);
  }

  // Each node needs at least 29 bytes: the size field, 24 fixed bytes and the length byte. A count
  // of 0x7FFFFFFF would need about 62 billion bytes, so it fails before reserve allocates
  // anything.
  std::vector<TreeNodeDesign> list(int32_t count, int depth) {
    if (count < 0) throw EngineError("tree nodes: a negative node count");
    if (depth > kMaxDepth) throw EngineError("tree nodes: nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // Every node takes at least its size field and fixed part: check before reserving.
    if (static_cast<uint64_t>(count) * (4 + kFixedPart + 1) > bytes_.size() - at_)
      throw EngineError("tree nodes: " + std::to_string(count) + " nodes cannot fit in the bytes left");
    std::vector<TreeNodeDesign> nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) nodes.push_back(node(depth));
    return nodes;
  }

  TreeNodeDesign node(int depth) {
    const int32_t size = integer("a node's size");
    // A record needs at least the 24 fixed bytes plus its length byte and must lie inside the
    // data. Once this check passes, the reads up to and including the text cannot run past the
    // end.
    if (size < static_cast<int32_t>(kFixedPart + 1) || static_cast<size_t>(size) > bytes_.size() - at_)
      throw EngineError("tree nodes: a node record of " + std::to_string(size) + " bytes");
    TreeNodeDesign design;
    design.imageIndex = integer("a node");
    design.selectedIndex = integer("a node");
    design.stateIndex = integer("a node");
    // The overlay index and the data word are read only to move past them; TreeNodeDesign keeps
    // neither.
    integer("a node");  // overlay index
    integer("a node");  // designer data
    const int32_t children = integer("a node");
    const size_t length = bytes_[at_++];
    // The size must match the text exactly, so "Core" gives 25 + 4 = 29.
    if (static_cast<size_t>(size) != kFixedPart + 1 + length)
      throw EngineError("tree nodes: a record of " + std::to_string(size) + " bytes holds a text of " +
                        std::to_string(length));
    design.text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), length);
    at_ += length;
    // The child records follow this node's text, so the children are read before the caller moves
    // on to the next sibling.
    design.children = list(children, depth + 1);
    return design;
  }

  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

std::vector<TreeNodeDesign> readTreeNodes(const std::vector<uint8_t>& bytes) { return NodeReader(bytes).nodes(); }

}  // namespace kox
