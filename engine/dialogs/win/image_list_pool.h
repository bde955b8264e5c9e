// TImageListPool: the hidden background window of a run. It owns what the
// wizard pages and several commands share: the state images and the popup
// menu of component trees, the notification-area (tray) icon and the
// restore from it, the balloon timer, and the cancel watchdogs that end a
// worker which no longer reacts after the user cancelled. Main thread only.
#pragma once

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/win/handle.h"
#include "engine/dialogs/component_selection.h"

namespace kox {

class TVariableManager;

// The workers a watchdog can watch, one timer each.
enum class WatchedWorker {
  DirectExtract,  // "Extract 7Zip Archive"
  FindAllFiles,
  ExtractMedia,
  GrabMedia,
  CopyMedia,
  Plugin,
  RunApp,  // immediate: ended 5 s after the cancel, whatever it does
  RunAs,   // immediate
};

struct PopupCaptions {
  std::string installOnly = "Will be &installed on local hard drive";
  std::string installWithSubComponents = "&Entire feature will be installed on local hard drive";
  std::string unavailable = "Entire feature will be &unavailable";
};

class TImageListPool {
 public:
  explicit TImageListPool(const PopupCaptions& captions, TVariableManager& store);
  ~TImageListPool();
  TImageListPool(const TImageListPool&) = delete;
  TImageListPool& operator=(const TImageListPool&) = delete;

  HWND handle() const { return window_.get(); }
  // State images of component trees: 0 not selected, 1 selected.
  HIMAGELIST imageList() const { return images_; }

  // Opens the component popup at a screen position; the chosen entry, if any.
  std::optional<ComponentPopupEntry> popupComponentMenu(HWND owner, POINT at);

  // The tray icon ("System Tray", balloons, minimising to the tray).
  void showTrayIcon(const std::string& tip);
  void hideTrayIcon();
  bool trayIconVisible() const { return trayVisible_; }
  // Shows a balloon from the tray icon; false when the system refuses it.
  bool showBalloon(const std::string& title, const std::string& text, DWORD icon, UINT timeoutMs);
  // Tray icon clicked, or a page asked to be restored.
  void setRestoreHandler(std::function<void()> restore) { restore_ = std::move(restore); }

  // Runs onFire once, after ms, unless started again or stopped.
  void startBalloonTimer(UINT ms, std::function<void()> onFire);

  // A watchdog for a worker after a cancel: progress watchdogs look every
  // period and end the worker when KELD_LastDelegateTick did not change
  // since the last look; immediate ones end it at the first tick. endWorker
  // terminates the thread and sets its finished mark.
  void startWatchdog(WatchedWorker worker, std::function<void()> endWorker, UINT periodMs = 5000);
  void stopWatchdog(WatchedWorker worker);
  bool watchdogRunning(WatchedWorker worker) const;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  void watchdogTick(size_t index);
  NOTIFYICONDATAA trayData() const;

  TVariableManager& store_;
  win::UniqueWindow window_;
  HIMAGELIST images_ = nullptr;
  HMENU popup_ = nullptr;
  bool trayVisible_ = false;
  std::function<void()> restore_;
  std::function<void()> balloonFire_;
  std::array<std::function<void()>, 8> watchdogs_;
  std::array<bool, 8> watchdogRunning_{};
  std::array<UINT, 8> watchdogPeriods_{};
};

}  // namespace kox
