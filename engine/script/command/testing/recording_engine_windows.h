// Engine windows for tests: installed for the lifetime of the object, it
// records what commands asked of the windows and answers message boxes with
// the answer the test chose (as a user's click would). A watchdog runs only
// when the test fires it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/script/command/engine_windows.h"

namespace kox::testing {

struct RecordedMessage {
  std::string text;
  std::string caption;
  unsigned style;
};

class RecordingEngineWindows : public EngineWindows {
 public:
  RecordingEngineWindows() { setEngineWindows(this); }
  ~RecordingEngineWindows() override { setEngineWindows(nullptr); }
  RecordingEngineWindows(const RecordingEngineWindows&) = delete;
  RecordingEngineWindows& operator=(const RecordingEngineWindows&) = delete;

  int answer = message_box::kAnswerOk;

  void startWatchdog(WatchdogKind kind, std::function<void()> endWorker) override {
    std::lock_guard lock(mutex_);
    watchdogs_[kind] = std::move(endWorker);
    calls.push_back("start watchdog");
  }
  void stopWatchdog(WatchdogKind kind) override {
    std::lock_guard lock(mutex_);
    watchdogs_.erase(kind);
    calls.push_back("stop watchdog");
  }
  // The watchdog's tick: ends the worker. False when none runs.
  bool fireWatchdog(WatchdogKind kind) {
    std::function<void()> end;
    {
      std::lock_guard lock(mutex_);
      auto it = watchdogs_.find(kind);
      if (it == watchdogs_.end()) return false;
      end = it->second;
    }
    end();
    return true;
  }
  bool watchdogRunning(WatchdogKind kind) const {
    std::lock_guard lock(mutex_);
    return watchdogs_.count(kind) != 0;
  }
  void setTaskbarAttention(bool enter, bool error) override {
    calls.push_back(enter ? (error ? "taskbar error" : "taskbar paused") : "taskbar restored");
  }
  int messageBox(const std::string& text, const std::string& caption, unsigned style) override {
    messages.push_back({text, caption, style});
    calls.push_back("message");
    return answer;
  }
  void showTrayIcon() override { calls.push_back("tray icon"); }
  void hideTrayIcon() override { calls.push_back("hide tray icon"); }
  void showBalloon(const std::string& title, const std::string& text, BalloonIcon icon, unsigned seconds) override {
    calls.push_back("balloon " + title + "|" + text + "|" + std::to_string(static_cast<int>(icon)) + "|" +
                    std::to_string(seconds));
  }
  void minimiseToTray() override { calls.push_back("minimise to tray"); }
  void restoreWindow() override { calls.push_back("restore window"); }

  std::vector<std::string> calls;  // main thread only
  std::vector<RecordedMessage> messages;

 private:
  mutable std::mutex mutex_;
  std::map<WatchdogKind, std::function<void()>> watchdogs_;
};

}  // namespace kox::testing
