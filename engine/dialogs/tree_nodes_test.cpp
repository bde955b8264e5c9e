/*
 * Builds node lists byte by byte in the designer's layout. Checks that readTreeNodes rebuilds the
 * nesting and refuses each kind of damage with a message naming it.
 */
#include "engine/dialogs/tree_nodes.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"

namespace kox {
namespace {

void put(std::vector<uint8_t>& out, int32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Writes one record. The selected index is image + 1, the state and overlay are -1, and a dummy
// data word follows, so the tests can tell the fields apart.
void node(std::vector<uint8_t>& out, const std::string& text, int32_t image, int32_t children) {
  put(out, static_cast<int32_t>(25 + text.size()));
  put(out, image);
  put(out, image + 1);
  put(out, -1);
  put(out, -1);
  put(out, 0x1234);
  put(out, children);
  out.push_back(static_cast<uint8_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// "Program" with "Core" and "Extras" below it, then "Docs".
std::vector<uint8_t> sample() {
  // The sample is 125 bytes: the count, then records of 32, 29, 31 and 29 bytes.
  std::vector<uint8_t> bytes;
  put(bytes, 2);
  node(bytes, "Program", 0, 2);
  node(bytes, "Core", 1, 0);
  node(bytes, "Extras", 2, 0);
  node(bytes, "Docs", 3, 0);
  return bytes;
}

TEST(TreeNodes, NodesAreReadDepthFirstWithTheirChildren) {
  const std::vector<TreeNodeDesign> nodes = readTreeNodes(sample());
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0].text, "Program");
  ASSERT_EQ(nodes[0].children.size(), 2u);
  EXPECT_EQ(nodes[0].children[1].text, "Extras");
  EXPECT_EQ(nodes[0].children[1].imageIndex, 2);
  EXPECT_EQ(nodes[0].children[1].selectedIndex, 3);
  EXPECT_EQ(nodes[1].text, "Docs");
  EXPECT_TRUE(nodes[1].children.empty());
  // A zero count with nothing after it is a valid empty list.
  EXPECT_TRUE(readTreeNodes({0, 0, 0, 0}).empty());
}

TEST(TreeNodes, DamagedListsAreRefusedNamingTheFault) {
  struct Case {
    const char* fault;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> cut = sample();
  // Dropping two bytes leaves 27 bytes for the last record, which claims 29.
  cut.resize(cut.size() - 2);
  std::vector<uint8_t> extra = sample();
  extra.push_back(0);
  std::vector<uint8_t> wrongSize = sample();
  // Byte 4 is the low byte of the first record's size. The value 40 passes the bounds check but
  // differs from 25 + 7 = 32.
  wrongSize[4] = 40;  // the first record claims more than its text
  std::vector<uint8_t> huge;
  put(huge, 0x7FFFFFFF);
  // Each fault string must be a substring of the matching error message. {1, 0} is too short to
  // hold even the count.
  const std::vector<Case> cases = {{"ends inside", {1, 0}},  {"a node record", cut}, {"after the last node", extra},
                                   {"holds a text", wrongSize}, {"cannot fit", huge}, {"negative", {0xFF, 0xFF, 0xFF, 0xFF}}};
  for (const Case& c : cases) {
    try {
      readTreeNodes(c.bytes);
      ADD_FAILURE() << "accepted: " << c.fault;
    } catch (const EngineError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kox
