// What the recording and component commands need from the run beyond
// CommandContext: the command's header, whether a language is active, and
// the on-demand web media of the recorded commands. The interpreter's context
// implements it; the commands find it with dynamic_cast.
#pragma once

#include <string>

namespace kox {

class RecordingServices {
 public:
  virtual ~RecordingServices() = default;
  // The header of the running command. Throws EngineError with
  // "Unable to obtain command headers. Please rebuild your project." when the
  // package has none for it.
  virtual std::string commandHeader() const = 0;
  // A language has been chosen (translation tables are loaded).
  virtual bool translationActive() const = 0;

  // On-demand web media: the block to download for the running command now,
  // or "" when there is none (not a web build, no block for the command).
  virtual std::string onDemandMediaBlock() const { return {}; }
  // A new identity for a side-by-side instance (see RunEnvironment).
  virtual bool transformInstance() { return false; }

  // Downloads a block; throws EngineError on failure.
  virtual void downloadMediaBlock(const std::string& /*block*/) {}
  // The error box of a failed download (error icon, the engine's caption,
  // progress state shown as error while it is open).
  virtual void showMediaError(const std::string& /*text*/) {}
};

}  // namespace kox
