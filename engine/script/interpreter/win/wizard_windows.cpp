/*
 * Serves the engine's window requests from the wizard. The constructor registers the object with
 * setEngineWindows and the destructor removes it, so the object must live as long as commands may
 * ask for windows. Watchdogs, the tray icon and balloons go to the wizard's background pool.
 * Message boxes are owned by the visible page, and tray mode and restore are handed to the wizard
 * itself.
 */
#include "engine/script/interpreter/win/wizard_windows.h"

#include <windows.h>

#include "engine/dialogs/win/pool_template.h"

namespace kox {
namespace {

// Maps each watchdog kind to the worker that the background pool watches; a value outside the
// listed kinds falls back to RunApp.
WatchedWorker watchedWorker(WatchdogKind kind) {
  switch (kind) {
    case WatchdogKind::DirectExtract: return WatchedWorker::DirectExtract;
    case WatchdogKind::FindAllFiles: return WatchedWorker::FindAllFiles;
    case WatchdogKind::ExtractMedia: return WatchedWorker::ExtractMedia;
    case WatchdogKind::GrabMedia: return WatchedWorker::GrabMedia;
    case WatchdogKind::CopyMedia: return WatchedWorker::CopyMedia;
    case WatchdogKind::Plugin: return WatchedWorker::Plugin;
    case WatchdogKind::RunApp: return WatchedWorker::RunApp;
    case WatchdogKind::RunAs: return WatchedWorker::RunAs;
  }
  return WatchedWorker::RunApp;
}

// Maps to the tray balloon icon flags; unknown values show the information icon.
DWORD balloonIcon(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::Information: return NIIF_INFO;
    case BalloonIcon::Warning: return NIIF_WARNING;
    case BalloonIcon::Error: return NIIF_ERROR;
  }
  return NIIF_INFO;
}

}  // namespace

WizardWindows::WizardWindows(TPoolTemplate& wizard, std::function<std::string()> title, std::string productTitle)
    : wizard_(wizard), title_(std::move(title)), productTitle_(std::move(productTitle)) {
  setEngineWindows(this);
}

WizardWindows::~WizardWindows() { setEngineWindows(nullptr); }

void WizardWindows::startWatchdog(WatchdogKind kind, std::function<void()> endWorker) {
  wizard_.background().startWatchdog(watchedWorker(kind), std::move(endWorker));
}

void WizardWindows::stopWatchdog(WatchdogKind kind) { wizard_.background().stopWatchdog(watchedWorker(kind)); }

void WizardWindows::setTaskbarAttention(bool enter, bool error) { wizard_.setTaskbarAttention(enter, error); }

int WizardWindows::messageBox(const std::string& text, const std::string& caption, unsigned style) {
  // An empty caption takes the current title from the title callback.
  const std::string title = caption.empty() ? title_() : caption;
  // The box is owned by the wizard's visible page.
  const int answer = MessageBoxA(wizard_.visibleDialogHandle(), text.c_str(), title.c_str(), style);
  // An owner that cannot own the box (gone, or on another desktop): without one.
  return answer != 0 ? answer : MessageBoxA(nullptr, text.c_str(), title.c_str(), style);
}

void WizardWindows::showTrayIcon() { wizard_.background().showTrayIcon(productTitle_); }

void WizardWindows::hideTrayIcon() { wizard_.background().hideTrayIcon(); }

void WizardWindows::showBalloon(const std::string& title, const std::string& text, BalloonIcon icon,
                                unsigned seconds) {
  // The tray icon is shown first because the balloon comes from it, and the task bar is flagged
  // for attention.
  TImageListPool& background = wizard_.background();
  background.showTrayIcon(productTitle_);
  wizard_.setTaskbarAttention(true, false);
  // The balloon timer gives the task bar its state back.
  background.startBalloonTimer(seconds * 1000, [this] { wizard_.setTaskbarAttention(false, false); });
  // Seconds become milliseconds: a 5 second balloon gets 5000 for both the timer and the balloon.
  background.showBalloon(title, text, balloonIcon(icon), seconds * 1000);
}

// The wizard keeps the tray mode, so a page shown meanwhile waits for the restore.
void WizardWindows::minimiseToTray() { wizard_.minimiseToTray(); }

// Brings the wizard back from tray mode.
void WizardWindows::restoreWindow() { wizard_.restoreWindow(); }

}  // namespace kox
