/*
 * Hosts a hidden popup window that owns shared UI resources: six 16-pixel state images, the
 * component popup menu, one notification-area icon, a balloon timer and one watchdog timer per
 * WatchedWorker. Timer and tray callbacks reach the object through windowProc, which finds it via
 * the window's user data, and handle() then dispatches them. Watchdogs compare two tick strings in
 * the TVariableManager to decide whether a worker still reports. The object must outlive the
 * window's messages, and its destructor removes the tray icon while the window still exists.
 */
#include "engine/dialogs/win/image_list_pool.h"

#include "engine/base/error.h"
#include "engine/vars/variable_manager.h"

namespace kox {

namespace {

constexpr char kWindowClass[] = "TImageListPool";
// Tray clicks come back to the window as this message, and handle() routes them to restore_.
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kTrayId = 1;
constexpr UINT_PTR kBalloonTimer = 50;
// Watchdog timer IDs are this base plus the WatchedWorker index, so the eight workers use IDs 100
// to 107, away from the balloon timer's 50.
constexpr UINT_PTR kFirstWatchdogTimer = 100;
constexpr int kImageSize = 16;

// Popup command identifiers, in menu order.
enum : UINT { kInstallOnly = 1, kInstallWithSub, kUnavailable, kDoNotInstallOnly, kDoNotInstallWithSub };

// RunApp and RunAs skip the progress check in watchdogTick and are ended at their first tick.
bool immediate(size_t index) {
  return index == static_cast<size_t>(WatchedWorker::RunApp) || index == static_cast<size_t>(WatchedWorker::RunAs);
}

// Draws one state image: a check box, ticked or not, or a cross for "unavailable".
HBITMAP stateImage(HDC screen, int kind) {
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kImageSize, kImageSize);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, kImageSize, kImageSize};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT box{2, 2, 15, 15};
  // Kinds 0 and 1 are an empty and a ticked check box; kind 2 is a red cross and kind 3 a blue
  // rectangle outline.
  if (kind <= 1) {
    DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT | (kind == 1 ? DFCS_CHECKED : 0));
  } else {
    HPEN pen = CreatePen(PS_SOLID, 2, kind == 2 ? RGB(200, 30, 30) : RGB(30, 110, 200));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    if (kind == 2) {
      MoveToEx(dc, 4, 4, nullptr);
      LineTo(dc, 12, 12);
      MoveToEx(dc, 12, 4, nullptr);
      LineTo(dc, 4, 12);
    } else {
      Rectangle(dc, 3, 5, 13, 12);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return bitmap;
}

}  // namespace

TImageListPool::TImageListPool(const PopupCaptions& captions, TVariableManager& store) : store_(store) {
  // The function-local static registers the window class once per process, however many pools are
  // built; a failed registration surfaces as the CreateWindowExA failure below.
  static const bool registered = [] {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExA(&windowClass) != 0;
  }();
  (void)registered;
  // Passing this as the create parameter lets windowProc store it at WM_NCCREATE.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), this);
  if (!window) throw EngineError("cannot create the background window: " + win::systemErrorText());
  window_.reset(window);

  // The loop adds six images in the order 0,1,2,2,3,3, so image indices 2 and 3 are both the cross
  // and 4 and 5 both the rectangle.
  images_ = ImageList_Create(kImageSize, kImageSize, ILC_COLOR24, 6, 0);
  HDC screen = GetDC(nullptr);
  for (int kind : {0, 1, 2, 2, 3, 3}) {
    HBITMAP bitmap = stateImage(screen, kind);
    ImageList_Add(images_, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  ReleaseDC(nullptr, screen);

  popup_ = CreatePopupMenu();
  AppendMenuA(popup_, MF_STRING, kInstallOnly, captions.installOnly.c_str());
  AppendMenuA(popup_, MF_STRING, kInstallWithSub, captions.installWithSubComponents.c_str());
  AppendMenuA(popup_, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(popup_, MF_STRING, kUnavailable, captions.unavailable.c_str());
  // The two entries the designer kept hidden are not in the menu.
}

TImageListPool::~TImageListPool() {
  // This runs before the window_ member is destroyed, so the NIM_DELETE still names a live window.
  hideTrayIcon();
  if (popup_) DestroyMenu(popup_);
  if (images_) ImageList_Destroy(images_);
}

LRESULT CALLBACK TImageListPool::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TImageListPool*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // While CreateWindowExA is still running, window_ is not yet set, so early messages go straight
  // to DefWindowProcA instead of handle().
  if (self && self->window_) return self->handle(message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT TImageListPool::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kTrayMessage:
      if ((LOWORD(lParam) == WM_LBUTTONUP || LOWORD(lParam) == WM_LBUTTONDBLCLK) && restore_) restore_();
      return 0;
    case WM_TIMER:
      if (wParam == kBalloonTimer) {
        KillTimer(window_.get(), kBalloonTimer);
        // The callback is moved out before it runs, so it may start a new balloon timer without
        // being overwritten mid-call.
        if (auto fire = std::move(balloonFire_)) fire();
        return 0;
      }
      // Only IDs 100 up to 100 + 8 are treated as watchdogs; other timer IDs fall through to
      // default processing.
      if (wParam >= kFirstWatchdogTimer && wParam < kFirstWatchdogTimer + watchdogs_.size()) {
        watchdogTick(wParam - kFirstWatchdogTimer);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window_.get(), message, wParam, lParam);
}

std::optional<ComponentPopupEntry> TImageListPool::popupComponentMenu(HWND owner, POINT at) {
  // The owner is brought to the foreground first so the menu closes when the user clicks
  // elsewhere.
  SetForegroundWindow(owner);
  const UINT chosen = TrackPopupMenu(popup_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y,
                                     0, owner, nullptr);
  // With TPM_RETURNCMD a dismissed menu returns 0, which ends in std::nullopt; the unavailable
  // entry maps to RemoveWithSubComponents.
  switch (chosen) {
    case kInstallOnly: return ComponentPopupEntry::InstallOnly;
    case kInstallWithSub: return ComponentPopupEntry::InstallWithSubComponents;
    case kUnavailable:
    case kDoNotInstallWithSub: return ComponentPopupEntry::RemoveWithSubComponents;
    case kDoNotInstallOnly: return ComponentPopupEntry::RemoveOnly;
    default: return std::nullopt;
  }
}

NOTIFYICONDATAA TImageListPool::trayData() const {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof data;
  data.hWnd = window_.get();
  data.uID = kTrayId;
  return data;
}

void TImageListPool::showTrayIcon(const std::string& tip) {
  NOTIFYICONDATAA data = trayData();
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  // lstrcpynA truncates the tip to fit szTip and always terminates it.
  lstrcpynA(data.szTip, tip.c_str(), sizeof data.szTip);
  // A second call modifies the existing icon instead of adding another; on failure trayVisible_
  // keeps its old value.
  if (!Shell_NotifyIconA(trayVisible_ ? NIM_MODIFY : NIM_ADD, &data))
    throw EngineError("cannot show the notification-area icon");
  trayVisible_ = true;
}

void TImageListPool::hideTrayIcon() {
  if (!trayVisible_) return;
  NOTIFYICONDATAA data = trayData();
  Shell_NotifyIconA(NIM_DELETE, &data);
  trayVisible_ = false;
}

bool TImageListPool::showBalloon(const std::string& title, const std::string& text, DWORD icon, UINT timeoutMs) {
  // Without an icon there is nothing to anchor the balloon, so one is added with the title as its
  // tip, and this may throw.
  if (!trayVisible_) showTrayIcon(title);
  NOTIFYICONDATAA data = trayData();
  data.uFlags = NIF_INFO;
  lstrcpynA(data.szInfo, text.c_str(), sizeof data.szInfo);
  lstrcpynA(data.szInfoTitle, title.c_str(), sizeof data.szInfoTitle);
  data.dwInfoFlags = icon;
  data.uTimeout = timeoutMs;
  return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

void TImageListPool::startBalloonTimer(UINT ms, std::function<void()> onFire) {
  balloonFire_ = std::move(onFire);
  // Calling again replaces both the callback and the delay of the same timer ID.
  SetTimer(window_.get(), kBalloonTimer, ms, nullptr);
}

void TImageListPool::startWatchdog(WatchedWorker worker, std::function<void()> endWorker, UINT periodMs) {
  const size_t index = static_cast<size_t>(worker);
  watchdogs_[index] = std::move(endWorker);
  watchdogRunning_[index] = true;
  watchdogPeriods_[index] = periodMs;
  // Starting a worker's watchdog again rearms the same timer with the new period and callback.
  SetTimer(window_.get(), kFirstWatchdogTimer + index, periodMs, nullptr);
}

void TImageListPool::stopWatchdog(WatchedWorker worker) {
  const size_t index = static_cast<size_t>(worker);
  KillTimer(window_.get(), kFirstWatchdogTimer + index);
  watchdogRunning_[index] = false;
  watchdogs_[index] = nullptr;
}

bool TImageListPool::watchdogRunning(WatchedWorker worker) const {
  return watchdogRunning_[static_cast<size_t>(worker)];
}

void TImageListPool::watchdogTick(size_t index) {
  // The timer is killed on every tick, so it acts as a one-shot and is rearmed only when the
  // worker has progressed.
  KillTimer(window_.get(), kFirstWatchdogTimer + index);
  if (!immediate(index)) {
    const std::string delegated = store_.Get("KELD_LastDelegateTick");
    // For example, if the delegate tick reads "7" and the last recorded active tick is "6", "7" is
    // stored and a fresh period starts; the next tick ends the worker if it still reads "7".
    if (store_.Get("KELD_LastActiveTick") != delegated) {
      // The worker reported since the last look: it gets another period.
      store_.Put("KELD_LastActiveTick", delegated);
      SetTimer(window_.get(), kFirstWatchdogTimer + index, watchdogPeriods_[index], nullptr);
      return;
    }
  }
  watchdogRunning_[index] = false;
  // The callback is moved out of the array before it runs, so the slot is empty even if endWorker
  // starts a new watchdog.
  if (auto endWorker = std::move(watchdogs_[index])) endWorker();
}

}  // namespace kox
