// The one test double of CommandContext, for the tests of every command
// family. The test gives the command's parameters and the run's settings; the
// context keeps its own variable store and treats it with the interpreter
// context's own rules (the path value rule, the protected write, the result
// write, fail with ABORTONERROR), so a command behaves here as in a run. On
// top it records every write, progress report, failure and wait step.
// Progress may be reported from a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/text.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/context_extensions.h"
#include "engine/script/command/context_rules.h"
#include "engine/script/command/path_value.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox::testing {

struct RecordedWrite {
  std::string name;
  std::string value;
  std::string context;
};

struct RecordedProgress {
  std::string text;
  int64_t minimum, maximum, position;
  bool delegated;  // the delegated-progress flag was set at the time
};

class TestCommandContext : public CommandContext, public KeyedTranslation, public ProgressDelegation {
 public:
  // The command's identifier, the key of its translated parameters.
  inline static const std::string kCommandId = "{7E57C0DE-0000-4000-8000-000000000001}";

  explicit TestCommandContext(std::string name, std::vector<std::string> parameters = {})
      : name_(std::move(name)), parameters_(std::move(parameters)) {}

  void setParameters(std::vector<std::string> parameters) { parameters_ = std::move(parameters); }

  // The run's translation table by (key, slot), looked up while a language is
  // active.
  std::map<std::pair<std::string, int>, std::string> translations;
  bool languageActive = false;
  // The run's write protection; its silent flag is also silent().
  WriteProtection protection;
  std::string supportFolderPath = "C:\\support\\";
  std::string executableFolderPath = "C:\\setup\\";

  // Called on the reporting thread after each progress report is recorded.
  std::function<void(const RecordedProgress&)> onProgress;
  // Called after each write is recorded (and stored).
  std::function<void(const RecordedWrite&)> onWrite;
  // Called on each wait step; without it a wait step only counts.
  std::function<void()> onWaitStep;

  // CommandContext, with the interpreter context's rules.
  const std::string& commandName() const override { return name_; }
  size_t commandIndex() const override { return 0; }
  const std::string& commandId() const override { return kCommandId; }

  std::string parameter(int k) const override {
    return k >= 1 && static_cast<size_t>(k) <= parameters_.size() ? parameters_[k - 1] : std::string();
  }
  std::string expanded(int k) const override { return ExpandText(store_, parameter(k)); }
  std::string translated(int k, int slot) const override {
    return ExpandText(store_, translatedWithKey(parameter(k), kCommandId, slot));
  }
  std::string pathValue(int k) const override { return PathValue(expanded(k)); }
  bool flag(int k) const override { return TextToBool(expanded(k)); }

  TVariableManager& variables() override { return store_; }
  std::string readVariable(std::string_view name) const override { return ReadVariable(store_, name); }
  void writeResult(std::string_view name, std::string_view value) override { WriteCommandResult(*this, name, value); }
  void writeVariable(std::string_view name, std::string_view value, std::string_view context) override {
    WriteVariable(store_, name, value, context, protection);
    RecordedWrite write{std::string(name), std::string(value), std::string(context)};
    {
      std::lock_guard lock(mutex_);
      writes_.push_back(write);
    }
    if (onWrite) onWrite(write);
  }
  void fail(const std::string& message) override {
    ++failures_;
    FailCommand(*this, message);
  }
  void reportProgress(const std::string& text, int64_t minimum, int64_t maximum, int64_t position) override {
    RecordedProgress report{text, minimum, maximum, position, delegated_.load()};
    {
      std::lock_guard lock(mutex_);
      progress_.push_back(report);
    }
    if (onProgress) onProgress(report);
  }
  void markExecuted() override { executed_ = true; }
  void waitStep() override {
    ++waitSteps_;
    if (onWaitStep) onWaitStep();
  }
  bool silent() const override { return protection.silent; }
  const std::string& supportFolder() const override { return supportFolderPath; }
  const std::string& executableFolder() const override { return executableFolderPath; }

  // KeyedTranslation and ProgressDelegation, as the interpreter's context
  // offers them.
  std::string translatedWithKey(std::string_view value, std::string_view key, int slot) const override {
    if (!languageActive || slot <= 0) return std::string(value);
    auto it = translations.find({std::string(key), slot});
    return it == translations.end() ? std::string(value) : it->second;
  }
  void setDelegatedProgress(bool on) override { delegated_ = on; }

  // What the command did.
  std::vector<RecordedWrite> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::vector<RecordedProgress> progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  int failures() const { return failures_; }
  int waitSteps() const { return waitSteps_; }
  bool executed() const { return executed_; }
  bool delegatedProgress() const { return delegated_; }
  // Context label of the last write to name (letter case ignored), "" when none.
  std::string lastContext(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (auto it = writes_.rbegin(); it != writes_.rend(); ++it)
      if (equalsIgnoreCase(it->name, name)) return it->context;
    return {};
  }

  // The store, for assertions.
  bool has(std::string_view name) const { return store_.Exists(name); }
  std::string get(std::string_view name) const { return store_.Get(name); }
  // The spelling under which a variable is stored, "" when it does not exist.
  std::string storedName(std::string_view name) const {
    std::vector<std::string> list;
    store_.Enumerate(list);
    for (size_t i = 0; i + 1 < list.size(); i += 2)
      if (equalsIgnoreCase(list[i], name)) return list[i];
    return {};
  }

 private:
  std::string name_;
  std::vector<std::string> parameters_;
  mutable TVariableManager store_;
  mutable std::mutex mutex_;
  std::vector<RecordedWrite> writes_;
  std::vector<RecordedProgress> progress_;
  std::atomic<int> failures_{0};
  std::atomic<int> waitSteps_{0};
  std::atomic<bool> executed_{false};
  std::atomic<bool> delegated_{false};
};

}  // namespace kox::testing
