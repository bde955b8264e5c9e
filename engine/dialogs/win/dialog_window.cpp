/*
 * Gives each dialog its Win32 behaviour: two window procedures, one for the top-level dialog and
 * one for the container controls, plus a subclass for tab controls. Containers and tab controls
 * pass the notifications of the controls inside them up to the root window, so
 * DialogWindow::handle deals with all of them in one place. The handler first offers every message
 * to the attached DialogEvents, then paints backgrounds, colours controls, draws owner-drawn
 * items, switches tab sheets and ignores WM_CLOSE. Around it sit lookups by name and by window
 * handle, caches of brushes and fonts that last as long as the window, the tab order (set through
 * z-order) and the glass frame.
 */
#include "engine/dialogs/win/dialog_window.h"

#include <commctrl.h>

#include <algorithm>

#include "engine/base/text.h"
#include "engine/dialogs/form_colors.h"
#include "engine/dialogs/win/control_painting.h"

namespace kox {

namespace {

// The executable's own module; both window classes are registered under it.
HINSTANCE moduleInstance() { return GetModuleHandleA(nullptr); }

// Only messages that a control sends to its parent; everything else still goes to the forwarding
// window's own handling.
bool isNotification(UINT message) {
  switch (message) {
    case WM_COMMAND: case WM_NOTIFY: case WM_DRAWITEM: case WM_MEASUREITEM: case WM_HSCROLL: case WM_VSCROLL:
    case WM_CTLCOLORSTATIC: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
      return true;
    default:
      return false;
  }
}

// Containers and the tab control pass their children's notifications on to
// the dialog window, which handles all of them.
LRESULT forwardToDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // GA_ROOT goes up through any depth of nesting, so a control in a panel on a tab sheet still
  // reaches the dialog window.
  return SendMessageA(GetAncestor(window, GA_ROOT), message, wParam, lParam);
}

// Installed with subclass id 1 and no reference data; every message that is not a notification
// keeps the tab control's normal handling.
LRESULT CALLBACK tabControlSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (isNotification(message)) return forwardToDialog(window, message, wParam, lParam);
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

struct DialogWindowProcs {
  static LRESULT CALLBACK dialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is among the first messages, so the pointer from the create parameters is stored
    // here before later messages read it. Messages that arrive before it find no pointer and get
    // default handling.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self) {
      if (std::optional<LRESULT> handled = self->handle(window, message, wParam, lParam)) return *handled;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  static LRESULT CALLBACK container(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (isNotification(message)) return forwardToDialog(window, message, wParam, lParam);
    // A container reaches its dialog through the root window's user data. A window that is not yet
    // in the controls list gets default handling only.
    DialogWindow* dialog = reinterpret_cast<DialogWindow*>(GetWindowLongPtrA(GetAncestor(window, GA_ROOT), GWLP_USERDATA));
    DialogControl* control = dialog ? dialog->controlOfWindow(window) : nullptr;
    if (control) {
      // Fills with the container's designer colour; returning 1 tells the system the background is
      // already erased.
      if (message == WM_ERASEBKGND) {
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, dialog->brush(control->color));
        return 1;
      }
      if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintContainer(*dialog, *control, dc);
        EndPaint(window, &paint);
        return 0;
      }
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
};

// An event handler that returns a value ends the message here; otherwise the built-in cases below
// apply, and nullopt sends the message on to DefWindowProcA.
std::optional<LRESULT> DialogWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (events_) {
    if (std::optional<LRESULT> handled = events_->onMessage(*this, message, wParam, lParam)) return handled;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush(color_));
      return 1;
    }
    // lParam is the child asking for colours. The returned brush is owned by brushes_, so it stays
    // valid for the window's lifetime. A window that is not in the controls list falls back to the
    // default colours.
    case WM_CTLCOLORSTATIC: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN: {
      DialogControl* control = controlOfWindow(reinterpret_cast<HWND>(lParam));
      if (!control) return std::nullopt;
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, systemColor(control->fontColor));
      SetBkColor(dc, systemColor(control->color));
      // Controls with no traits, and graphic ones, draw their text without a background box so
      // that the brush fill shows through.
      if (control->kind->traits == ControlTraits::None || has(control->kind->traits, ControlTraits::Graphic))
        SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(brush(control->color));
    }
    case WM_MEASUREITEM: {
      auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // Every owner-drawn item that asks is given the same fixed height of 17.
      measure->itemHeight = 17;
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      DialogControl* control = controlOfWindow(item->hwndItem);
      if (!control) return std::nullopt;
      drawOwnerDrawnControl(*this, *control, *item);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // The selected tab index is matched to the page control's tab sheets, counted in creation
      // order. With index 1, the first sheet fails n++ == index because n is 0, and the second
      // sheet matches because n is 1.
      if (header->code == TCN_SELCHANGE) {
        DialogControl* pages = controlOfWindow(header->hwndFrom);
        if (!pages) return std::nullopt;
        const int index = static_cast<int>(SendMessageA(header->hwndFrom, TCM_GETCURSEL, 0, 0));
        int n = 0;
        for (const auto& sheet : controls_) {
          if (sheet->parent == pages && sheet->is(ControlKind::TabSheet) && n++ == index) {
            showPage(*pages, *sheet);
            break;
          }
        }
        return 0;
      }
      return std::nullopt;
    }
    case WM_CLOSE:
      // The engine decides when a dialog goes (the cancel role does it for the user).
      return 0;
    default:
      return std::nullopt;
  }
}

void registerDialogClasses() {
  // The static is initialised only once, so later calls do nothing more than read it.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_ANIMATE_CLASS |
                                                       ICC_UPDOWN_CLASS | ICC_TREEVIEW_CLASSES |
                                                       ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // The rich edit classes stay registered for the whole process.
    LoadLibraryA("riched20.dll");
    WNDCLASSEXA dialogClass{};
    dialogClass.cbSize = sizeof dialogClass;
    dialogClass.lpfnWndProc = DialogWindowProcs::dialog;
    dialogClass.hInstance = moduleInstance();
    dialogClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    dialogClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    dialogClass.lpszClassName = kDialogWindowClass;
    RegisterClassExA(&dialogClass);
    // The container class copies the dialog class and changes only its procedure, icon and name.
    WNDCLASSEXA containerClass = dialogClass;
    containerClass.lpfnWndProc = DialogWindowProcs::container;
    containerClass.hIcon = nullptr;
    containerClass.lpszClassName = kContainerClass;
    RegisterClassExA(&containerClass);
    return true;
  }();
  (void)registered;
}

DialogWindow::~DialogWindow() = default;

// Linear search in creation order; the first name that matches with letter case ignored wins.
DialogControl* DialogWindow::findControl(std::string_view name) const {
  for (const auto& control : controls_)
    if (equalsIgnoreCase(control->name, name)) return control.get();
  return nullptr;
}

DialogControl* DialogWindow::controlOfWindow(HWND window) const {
  // Without this check a null handle would match every component that has no window.
  if (!window) return nullptr;
  for (const auto& control : controls_)
    if (control->window == window) return control.get();
  return nullptr;
}

// Default and none both mean the button-face colour. Values that systemColorIndex recognises
// become the current system colour, and anything else is taken as RGB from its low 24 bits.
COLORREF DialogWindow::systemColor(int32_t color) {
  if (color == kColorNone || color == kColorDefault) return GetSysColor(COLOR_BTNFACE);
  if (std::optional<int> index = systemColorIndex(color)) return GetSysColor(*index);
  return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// One brush per distinct designer colour, created on first use and kept until the window is
// destroyed. The search is linear because a dialog uses few colours.
HBRUSH DialogWindow::brush(int32_t color) {
  for (const auto& [key, brush] : brushes_)
    if (key == color) return static_cast<HBRUSH>(brush.get());
  brushes_.emplace_back(color, UniqueGdiObject(CreateSolidBrush(systemColor(color))));
  return static_cast<HBRUSH>(brushes_.back().second.get());
}

void DialogWindow::repaint(const DialogControl& control) const {
  // TRUE makes the system erase the background too, so a new designer colour is painted.
  if (control.window) InvalidateRect(control.window, nullptr, TRUE);
}

// n counts only this page control's tab sheets, so it matches the tab index. SW_SHOWNA shows the
// active sheet without activating it. A sheet that belongs to another page control leaves every
// sheet hidden and the selection unchanged.
void DialogWindow::showPage(DialogControl& pageControl, const DialogControl& sheet) {
  int n = 0;
  for (const auto& child : controls_) {
    if (child->parent != &pageControl || !child->is(ControlKind::TabSheet)) continue;
    const bool active = child.get() == &sheet;
    if (active) SendMessageA(pageControl.window, TCM_SETCURSEL, n, 0);
    ShowWindow(child->window, active ? SW_SHOWNA : SW_HIDE);
    ++n;
  }
}

// Checks the WS_VISIBLE style bit instead of IsWindowVisible, so the answer is right even while
// the dialog itself is still hidden.
DialogControl* DialogWindow::activePage(const DialogControl& pageControl) const {
  for (const auto& child : controls_) {
    if (child->parent == &pageControl && child->is(ControlKind::TabSheet) &&
        (GetWindowLongA(child->window, GWL_STYLE) & WS_VISIBLE))
      return child.get();
  }
  return nullptr;
}

RECT DialogWindow::controlRect(const DialogControl& control) const {
  RECT rect{};
  if (!control.window) return rect;
  GetWindowRect(control.window, &rect);
  // The screen rectangle is mapped into the parent's client coordinates, treating the RECT as two
  // POINTs. A control without a window gives an empty rectangle.
  MapWindowPoints(HWND_DESKTOP, GetParent(control.window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HFONT DialogWindow::font(const LOGFONTA& description) {
  // Only the face, height, the bold flag, italic, underline, strike-out and character set make up
  // the key. For Tahoma, -11, weight 700, charset 1 the key is "Tahoma|-11|1000|1". Descriptions
  // that differ only elsewhere, for example weights 700 and 900, share one font.
  const std::string key = std::string(description.lfFaceName) + "|" + std::to_string(description.lfHeight) + "|" +
                          std::to_string(description.lfWeight >= FW_BOLD) + std::to_string(description.lfItalic != 0) +
                          std::to_string(description.lfUnderline != 0) + std::to_string(description.lfStrikeOut != 0) +
                          "|" + std::to_string(description.lfCharSet);
  for (const auto& [k, handle] : fonts_)
    if (k == key) return static_cast<HFONT>(handle.get());
  fonts_.emplace_back(key, UniqueGdiObject(CreateFontIndirectA(&description)));
  return static_cast<HFONT>(fonts_.back().second.get());
}

void DialogWindow::arrangeTabOrder(const DialogControl* parent) {
  std::vector<DialogControl*> ordered;
  for (const auto& control : controls_)
    if (control->window && control->parent == parent) ordered.push_back(control.get());
  // Non-graphic controls come first, in ascending tabOrder. Graphic controls come after them in
  // creation order, and the stable sort keeps creation order among equal tab orders.
  std::stable_sort(ordered.begin(), ordered.end(), [](const DialogControl* a, const DialogControl* b) {
    const bool graphicA = has(a->kind->traits, ControlTraits::Graphic);
    const bool graphicB = has(b->kind->traits, ControlTraits::Graphic);
    if (graphicA != graphicB) return graphicB;
    if (graphicA) return false;
    return a->tabOrder < b->tabOrder;
  });
  // Each control is moved below all the ones placed before it, so the final z-order is the sorted
  // order, and the dialog's keyboard navigation follows z-order. With Button at 0 and Edit at 1,
  // Button ends up above Edit, so Tab goes from Button to Edit.
  for (DialogControl* control : ordered)
    SetWindowPos(control->window, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

namespace {

// The kinds whose double buffering follows the glass frame.
bool bufferedKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit: case ControlKind::Memo: case ControlKind::Button: case ControlKind::CheckBox:
    case ControlKind::RadioButton: case ControlKind::ListBox: case ControlKind::ComboBox: case ControlKind::GroupBox:
    case ControlKind::Panel: case ControlKind::BitBtn: case ControlKind::BmpButton: case ControlKind::MaskEdit:
    case ControlKind::StaticText: case ControlKind::PageControl: case ControlKind::RichEdit: case ControlKind::TrackBar:
    case ControlKind::ProgressBar: case ControlKind::UpDown: case ControlKind::Animate: case ControlKind::CheckListBox:
    case ControlKind::TreeView: case ControlKind::HtmlViewer: case ControlKind::FlashFrame: case ControlKind::FileListBox:
    case ControlKind::DirectoryListBox: case ControlKind::DriveComboBox: case ControlKind::FilterComboBox:
    case ControlKind::ShellTree: case ControlKind::ShellList: case ControlKind::ShellCombo:
      return true;
    default:
      return false;
  }
}

void setDoubleBuffered(HWND window, bool on) {
  const LONG style = GetWindowLongA(window, GWL_EXSTYLE);
  // Only WS_EX_COMPOSITED is toggled; the other extended styles stay as they were.
  SetWindowLongA(window, GWL_EXSTYLE, on ? style | WS_EX_COMPOSITED : style & ~WS_EX_COMPOSITED);
}

bool vistaOrLater() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // Major version 6 or higher counts as Vista or later; the deprecation warning for GetVersionExA
  // is silenced only around this call.
  return GetVersionExA(&version) && version.dwMajorVersion >= 6;
#pragma GCC diagnostic pop
}

}  // namespace

void DialogWindow::setGlassEnabled(bool enabled) {
  // While the window's Tag is 1 the request is ignored completely, and the stored flag keeps its
  // value.
  if (tag_ == 1) return;
  glass_.enabled = enabled;
  // Until the window exists only the flag is recorded. Controls created after this call are not
  // switched by it.
  if (!window_) return;
  setDoubleBuffered(window_.get(), enabled);
  for (const auto& control : controls_)
    if (control->window && bufferedKind(control->kind->kind)) setDoubleBuffered(control->window, enabled);
  applyGlassFrame();
}

void DialogWindow::setGlassMargin(int side, int value) {
  // side follows the order left, top, right, bottom; the frame is reapplied only while glass is
  // on.
  glass_.margins[side] = value;
  if (glass_.enabled) applyGlassFrame();
}

void DialogWindow::setSheetOfGlass(bool sheet) {
  glass_.sheet = sheet;
  if (glass_.enabled) applyGlassFrame();
}

bool DialogWindow::glassActive() const { return glass_.enabled && vistaOrLater(); }

// The desktop window manager is asked when the system has one; where it has
// none (or composition is off) the window keeps its ordinary frame.
void DialogWindow::applyGlassFrame() const {
  if (!window_ || !vistaOrLater()) return;
  // dwmapi is found at run time, so the program still starts on systems that lack it.
  HMODULE dwm = GetModuleHandleA("dwmapi.dll");
  if (!dwm) dwm = LoadLibraryA("dwmapi.dll");
  if (!dwm) return;
  struct Margins {
    int left, right, top, bottom;
  };
  using Extend = HRESULT(WINAPI*)(HWND, const Margins*);
  auto extend = reinterpret_cast<Extend>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmExtendFrameIntoClientArea")));
  if (!extend) return;
  Margins margins{0, 0, 0, 0};
  if (glass_.enabled) {
    // The local struct follows the DWM margin layout of left, right, top, bottom, so the stored
    // left, top, right, bottom values are reordered. All -1 is the DWM convention for a sheet of
    // glass. With glass off, the zero margins remove any extension.
    margins = glass_.sheet ? Margins{-1, -1, -1, -1}
                           : Margins{glass_.margins[0], glass_.margins[2], glass_.margins[1], glass_.margins[3]};
  }
  extend(window_.get(), &margins);
}

// Uses the same subclass id 1 that tabControlSubclass runs under.
void subclassTabControl(HWND tabControl) { SetWindowSubclass(tabControl, tabControlSubclass, 1, 0); }

}  // namespace kox
