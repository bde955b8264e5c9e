// The command test double with the recording services: a header for the
// command, the language switch, and on-demand web media that tests script.
#pragma once

#include <string>
#include <vector>

#include "engine/base/error.h"
#include "engine/script/command/testing/test_command_context.h"
#include "engine/script/command_headers.h"
#include "engine/script/interpreter/recording_services.h"

namespace kox::testing {

class RecordingTestContext : public TestCommandContext, public RecordingServices {
 public:
  using TestCommandContext::TestCommandContext;

  std::string header = "0A1B2C3D";  // "" means the package has none
  std::string mediaBlock;           // the command's web media block, "" for none
  std::string downloadError;        // a download fails with this text when set
  std::vector<std::string> downloads;
  std::vector<std::string> errorBoxes;
  int transforms = 0;

  std::string commandHeader() const override {
    if (header.empty()) throw EngineError(kNoCommandHeaderMessage);
    return header;
  }
  bool translationActive() const override { return languageActive; }
  std::string onDemandMediaBlock() const override { return mediaBlock; }
  void downloadMediaBlock(const std::string& block) override {
    downloads.push_back(block);
    if (!downloadError.empty()) throw EngineError(downloadError);
  }
  void showMediaError(const std::string& text) override { errorBoxes.push_back(text); }
  bool transformInstance() override {
    ++transforms;
    return true;
  }
};

}  // namespace kox::testing
