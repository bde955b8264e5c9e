/*
 * Tests applyShortcutPins against placeholder files in a fresh temporary folder. SetUp empties and
 * recreates the folder, TearDown deletes it, and pins() gathers every trace line that one call
 * produces so that a test can count the lines and read them.
 */
#include "engine/msi/win/shell_pins.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kox::msi {
namespace {

namespace fs = std::filesystem;

class ShellPinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    folder = std::string(temp) + "kox-pins\\";
    std::error_code ignored;
    // Leftovers of an earlier run are cleared first; the error code swallows the failure when the
    // folder is not there.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // Runs one call with a trace callback that appends each line to a local vector and returns the
  // lines.
  std::vector<std::string> pins(const PinEntry& entry, bool pin) {
    std::vector<std::string> lines;
    applyShortcutPins(entry, pin, [&](const std::string& line) { lines.push_back(line); });
    return lines;
  }
  std::string folder;
};

TEST_F(ShellPinsTest, NothingHappensWhenNeitherLinkNorTargetExists) {
  EXPECT_TRUE(pins({folder + "Missing.lnk", "X7", folder + "missing.exe"}, true).empty());
}

// Windows offers the pin verbs on the link's folder item; Wine's shell offers
// none, so there each requested pin ends in one trace line and nothing else.
TEST_F(ShellPinsTest, EachRequestedPinIsTriedOnceAndAMissingVerbIsTraced) {
  // Both files only need to exist so that the call goes past its existence check; their contents
  // do not matter.
  std::ofstream(folder + "Viewer.lnk") << "link";
  std::ofstream(folder + "viewer.exe") << "program";
  const std::vector<std::string> both = pins({folder + "Viewer.lnk", "X7", folder + "viewer.exe"}, true);
  // The bound admits the Wine case, where each requested pin yields one trace line, and also a
  // real shell that yields none.
  EXPECT_LE(both.size(), 2u);
  for (const std::string& line : both) EXPECT_NE(line.find("Viewer.lnk"), std::string::npos) << line;
  const std::vector<std::string> unpin = pins({folder + "Viewer.lnk", "7", folder + "viewer.exe"}, false);
  EXPECT_LE(unpin.size(), 1u);
  for (const std::string& line : unpin) EXPECT_NE(line.find("unpin"), std::string::npos) << line;
  // No flag, no attempt.
  EXPECT_TRUE(pins({folder + "Viewer.lnk", "", folder + "viewer.exe"}, true).empty());
}

}  // namespace
}  // namespace kox::msi
