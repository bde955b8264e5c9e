// What commands ask of the engine's windows: the cancel watchdogs and the
// tray icon of the background window, the task-bar button's attention state,
// and message boxes owned by the visible page. The engine installs the real
// one when it runs with pages on screen; until then, in silent runs and in
// tests without windows, the quiet default answers (no watchdog, no tray, no
// task-bar state; on Windows a message box without owner).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kox {

// The worker kinds a cancel watchdog watches, one timer each. Progress
// watchdogs end a worker that stopped reporting for a period after the cancel;
// immediate ones end it at their first tick, whatever it does.
enum class WatchdogKind {
  DirectExtract,  // "Extract 7Zip Archive"
  FindAllFiles,
  ExtractMedia,
  GrabMedia,
  CopyMedia,
  Plugin,
  RunApp,  // immediate
  RunAs,   // immediate
};

// Message box styles and answers, as the Win32 values.
namespace message_box {
inline constexpr unsigned kOk = 0x0, kOkCancel = 0x1, kAbortRetryIgnore = 0x2, kYesNoCancel = 0x3, kYesNo = 0x4,
                          kRetryCancel = 0x5;
inline constexpr unsigned kIconError = 0x10, kIconQuestion = 0x20, kIconWarning = 0x30, kIconInformation = 0x40;
inline constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerAbort = 3, kAnswerRetry = 4, kAnswerIgnore = 5,
                     kAnswerYes = 6, kAnswerNo = 7;
}  // namespace message_box

// Balloon icons of "MessageBalloon".
enum class BalloonIcon { Information, Warning, Error };

class EngineWindows {
 public:
  virtual ~EngineWindows() = default;

  // Starts the watchdog of kind after a cancel; endWorker ends the worker's
  // thread forcibly and marks it finished. Stopped when the wait ends.
  virtual void startWatchdog(WatchdogKind /*kind*/, std::function<void()> /*endWorker*/) {}
  virtual void stopWatchdog(WatchdogKind /*kind*/) {}

  // The task-bar button paused (or in error) while a prompt waits; leaving
  // restores the state it had.
  virtual void setTaskbarAttention(bool /*enter*/, bool /*error*/) {}

  // A message box owned by the visible page (shown again without owner when
  // that fails), with caption or, when empty, the engine's window title.
  // Returns the answer, 0 when none was shown.
  virtual int messageBox(const std::string& text, const std::string& caption, unsigned style);

  // The tray icon with the product title as tip, and the task-bar overlay.
  virtual void showTrayIcon() {}
  // Hides the tray icon and removes the overlay.
  virtual void hideTrayIcon() {}
  // Shows a balloon from the tray icon for the given time; the task bar is
  // paused until the balloon timer fires.
  virtual void showBalloon(const std::string& /*title*/, const std::string& /*text*/, BalloonIcon /*icon*/,
                           unsigned /*seconds*/) {}
  // Hides the main window into the tray.
  virtual void minimiseToTray() {}
  // Shows the main window again, on top and in front.
  virtual void restoreWindow() {}
};

// The process's engine windows: the installed ones, or the quiet default.
EngineWindows& engineWindows();
// Installs windows for the process; nullptr restores the default.
void setEngineWindows(EngineWindows* windows);

}  // namespace kox
