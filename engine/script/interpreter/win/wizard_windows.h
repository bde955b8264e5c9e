// The engine windows of an interactive run: the wizard's background window
// (watchdogs, tray icon, balloons) and its visible page (message box owner,
// task-bar state). Installed for its lifetime.
#pragma once

#include <functional>
#include <string>

#include "engine/script/command/engine_windows.h"

namespace kox {

class TPoolTemplate;

class WizardWindows final : public EngineWindows {
 public:
  // title: the engine's window title (message box captions); productTitle:
  // the tray icon's tip.
  WizardWindows(TPoolTemplate& wizard, std::function<std::string()> title, std::string productTitle);
  ~WizardWindows() override;
  WizardWindows(const WizardWindows&) = delete;
  WizardWindows& operator=(const WizardWindows&) = delete;

  void startWatchdog(WatchdogKind kind, std::function<void()> endWorker) override;
  void stopWatchdog(WatchdogKind kind) override;
  void setTaskbarAttention(bool enter, bool error) override;
  int messageBox(const std::string& text, const std::string& caption, unsigned style) override;
  void showTrayIcon() override;
  void hideTrayIcon() override;
  void showBalloon(const std::string& title, const std::string& text, BalloonIcon icon, unsigned seconds) override;
  void minimiseToTray() override;
  void restoreWindow() override;

 private:
  TPoolTemplate& wizard_;
  std::function<std::string()> title_;
  std::string productTitle_;
};

}  // namespace kox
