/*
 * Shows the three questions the web media fetch can ask (proxy settings, resume or restart a
 * download, and what to do after a failed extraction) as Win32 popup windows built from fixed
 * control tables. show registers the window class on first use, creates each control of the spec
 * with its message-table text, and runs its own message loop until windowProcedure calls finish.
 * finish copies the radio choice and the edit texts into the WindowState that the window carries
 * in GWLP_USERDATA. The WebMediaWindows methods then turn each Ending into the answer
 * WebMediaQuestions expects.
 */
#include "engine/media/web/win/web_media_windows.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/base/error.h"
#include "engine/base/win/handle.h"
#include "engine/script/command/engine_windows.h"
#include "engine/session/session_state.h"

namespace kox::media {
namespace {

// Control identifiers; the buttons use the standard ones.
enum : int { kRadioFirst = 101, kRadioSecond = 102, kEditFirst = 111 };
// Each window has at most one timer, so this single id is enough.
constexpr UINT_PTR kTimeoutTimer = 1;

enum class Kind { Static, Group, Edit, Password, Radio, Button };

// Static and group controls use id -1 because nothing looks them up.
struct Control {
  Kind kind;
  int text;  // message text number, 0 for none
  int id;
  int x, y, width, height;
};

struct WindowSpec {
  const char* className;
  int caption;
  int width, height;  // client size
  std::vector<Control> controls;
};

// What a shown window ends with.
struct Ending {
  int button = 0;  // IDOK, IDCANCEL, IDYES, IDNO; 0 when closed otherwise
  bool secondRadio = false;
  std::vector<std::string> edits;
};

// Lives on show's stack; the window reaches it through GWLP_USERDATA only while show runs.
struct WindowState {
  const WindowSpec* spec = nullptr;
  UINT timeoutMs = 0;
  bool timeoutSelectsFirst = false;  // TkoxExtract: the timeout chooses the first radio
  Ending ending;
  bool done = false;
};

void readEnding(HWND window, WindowState& state) {
  state.ending.secondRadio = IsDlgButtonChecked(window, kRadioSecond) == BST_CHECKED;
  state.ending.edits.clear();
  // Edits are read from kEditFirst upward until an id is missing, so edit ids must be consecutive;
  // the proxy window's ids 111 to 114 yield four strings. Text longer than the buffer is cut off.
  for (int id = kEditFirst; GetDlgItem(window, id) != nullptr; ++id) {
    char text[1024] = {0};
    GetDlgItemTextA(window, id, text, sizeof text);
    state.ending.edits.emplace_back(text);
  }
}

void finish(HWND window, WindowState& state, int button) {
  // A timer or close message handled after the window has already ended cannot overwrite the first
  // button.
  if (state.done) return;
  // The controls are read before DestroyWindow, because they are destroyed with the window.
  readEnding(window, state);
  state.ending.button = button;
  state.done = true;
  KillTimer(window, kTimeoutTimer);
  DestroyWindow(window);
  // The modal loop sleeps in GetMessage, which handles sent messages without
  // returning: wake it.
  PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Before WM_NCCREATE the user data is still zero, so state is null for the earliest messages;
  // hence the null checks below.
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_NCCREATE:
      // Stores the WindowState pointer given as CreateWindowExA's last argument. The message then
      // goes on to DefWindowProcA so that creation continues.
      SetWindowLongPtrA(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
      break;
    case WM_COMMAND:
      if (state != nullptr && HIWORD(wParam) == BN_CLICKED) {
        int id = LOWORD(wParam);
        // Only these four ids end the window; radio clicks do nothing here beyond the automatic
        // check.
        if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO) finish(window, *state, id);
      }
      return 0;
    case WM_TIMER:
      if (state != nullptr && wParam == kTimeoutTimer) {
        // On the extract window the timeout forces the first radio (Download). On the resume
        // window the choice shown at that moment is kept, and it starts on the first radio.
        if (state->timeoutSelectsFirst) CheckRadioButton(window, kRadioFirst, kRadioSecond, kRadioFirst);
        finish(window, *state, IDOK);
      }
      return 0;
    case WM_CLOSE:
      // Closing from the caption gives button 0, which the callers below treat as neither IDCANCEL
      // nor IDNO.
      if (state != nullptr) finish(window, *state, 0);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // Makes static and button backgrounds match the class's white brush.
      SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};

// Shows the window modally over owner until it ends.
Ending show(const WindowSpec& spec, HWND owner, UINT timeoutMs, bool timeoutSelectsFirst,
            const std::vector<std::string>& editTexts) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  // The class is registered only once per class name and module; later calls reuse it.
  if (!GetClassInfoA(instance, spec.className, &windowClass)) {
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = spec.className;
    if (!RegisterClassA(&windowClass)) throw EngineError("Failed to register the " + std::string(spec.className) + " window");
  }
  const MessageTable& texts = messageTable();
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  RECT frame{0, 0, spec.width, spec.height};
  // Turns the client size into the outer window size, adding the caption and frame.
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  RECT area{};
  if (owner == nullptr || !GetWindowRect(owner, &area)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  // Centres the window on the owner, or on the work area without one. With a work area 1920 wide
  // and a window 330 wide, x is (1920 - 330) / 2 = 795.
  const int x = area.left + (area.right - area.left - width) / 2, y = area.top + (area.bottom - area.top - height) / 2;

  WindowState state;
  state.spec = &spec;
  state.timeoutMs = timeoutMs;
  state.timeoutSelectsFirst = timeoutSelectsFirst;
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, spec.className, texts.text(spec.caption).c_str(), style, x, y,
                                width, height, owner, nullptr, instance, &state);
  if (window == nullptr) throw EngineError("Failed to create the " + std::string(spec.className) + " window: " + win::systemErrorText());
  HDC screen = GetDC(window);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window, screen);
  // An 8-point font: at 96 dpi the height is -MulDiv(8, 96, 72) = -11, and the negative value
  // selects character height. It is deleted when show returns, after the window is gone.
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font(CreateFontA(
      -MulDiv(8, pixelsPerInch, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma"));
  size_t edit = 0;
  for (const Control& c : spec.controls) {
    const char* cls = "STATIC";
    DWORD controlStyle = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    std::string text = c.text != 0 ? texts.text(c.text) : "";
    switch (c.kind) {
      case Kind::Static: break;
      case Kind::Group: cls = "BUTTON"; controlStyle |= BS_GROUPBOX; break;
      case Kind::Edit:
      case Kind::Password:
        cls = "EDIT";
        controlStyle |= WS_TABSTOP | ES_AUTOHSCROLL | (c.kind == Kind::Password ? ES_PASSWORD : 0);
        exStyle = WS_EX_CLIENTEDGE;
        // Edit texts are handed out in the order the edit controls appear in the spec; missing
        // entries leave a control empty.
        text = edit < editTexts.size() ? editTexts[edit] : "";
        ++edit;
        break;
      case Kind::Radio: cls = "BUTTON"; controlStyle |= BS_AUTORADIOBUTTON | WS_TABSTOP; break;
      case Kind::Button:
        cls = "BUTTON";
        // OK and Yes are the default buttons, so Enter pressed through IsDialogMessageA chooses
        // them.
        controlStyle |= WS_TABSTOP | ((c.id == IDOK || c.id == IDYES) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    }
    HWND control = CreateWindowExA(exStyle, cls, text.c_str(), controlStyle, c.x, c.y, c.width, c.height, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), instance, nullptr);
    if (control != nullptr && font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  }
  CheckRadioButton(window, kRadioFirst, kRadioSecond, kRadioFirst);
  // The timer runs only on windows with radios, so the proxy window never times out.
  if (timeoutMs > 0 && GetDlgItem(window, kRadioFirst) != nullptr) SetTimer(window, kTimeoutTimer, timeoutMs, nullptr);

  engineWindows().setTaskbarAttention(true, false);
  // The owner is disabled to make the window modal, and it is enabled again afterwards only if it
  // was enabled before.
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  MSG message;
  // The loop ends once finish has run, or when GetMessageA returns 0 or -1.
  while (!state.done && GetMessageA(&message, nullptr, 0, 0) > 0) {
    // IsDialogMessageA provides Tab navigation and the Enter key for these plain windows.
    if (!IsDialogMessageA(window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  if (owner != nullptr) SetForegroundWindow(owner);
  engineWindows().setTaskbarAttention(false, false);
  return state.ending;
}

const WindowSpec& proxyWindow() {
  // The edits hold the server, port, user and password, in the order retryWithProxy passes and
  // reads them.
  static const WindowSpec spec{"TkoxProxy", 25, 310, 290,
                               {{Kind::Static, 26, -1, 12, 10, 286, 40},
                                {Kind::Group, 27, -1, 12, 55, 286, 150},
                                {Kind::Static, 28, -1, 24, 78, 100, 16},
                                {Kind::Edit, 0, kEditFirst, 130, 75, 156, 22},
                                {Kind::Static, 29, -1, 24, 108, 100, 16},
                                {Kind::Edit, 0, kEditFirst + 1, 130, 105, 156, 22},
                                {Kind::Static, 41, -1, 24, 138, 100, 16},
                                {Kind::Edit, 0, kEditFirst + 2, 130, 135, 156, 22},
                                {Kind::Static, 42, -1, 24, 168, 100, 16},
                                {Kind::Password, 0, kEditFirst + 3, 130, 165, 156, 22},
                                {Kind::Static, 30, -1, 12, 212, 286, 36},
                                {Kind::Button, 31, IDYES, 140, 255, 75, 25},
                                {Kind::Button, 32, IDNO, 223, 255, 75, 25}}};
  return spec;
}

const WindowSpec& resumeWindow() {
  static const WindowSpec spec{"TkoxProxyEx", 25, 435, 207,
                               {{Kind::Static, 49, -1, 12, 10, 411, 40},
                                {Kind::Static, 50, -1, 12, 55, 411, 16},
                                {Kind::Radio, 51, kRadioFirst, 30, 75, 390, 20},
                                {Kind::Radio, 52, kRadioSecond, 30, 98, 390, 20},
                                {Kind::Static, 53, -1, 12, 128, 411, 36},
                                {Kind::Button, 38, IDOK, 265, 172, 75, 25},
                                {Kind::Button, 39, IDCANCEL, 348, 172, 75, 25}}};
  return spec;
}

const WindowSpec& extractWindow() {
  static const WindowSpec spec{"TkoxExtract", 33, 354, 200,
                               {{Kind::Static, 34, -1, 12, 10, 330, 40},
                                {Kind::Radio, 35, kRadioFirst, 30, 60, 310, 20},
                                {Kind::Radio, 36, kRadioSecond, 30, 84, 310, 20},
                                {Kind::Static, 37, -1, 12, 115, 330, 44},
                                {Kind::Button, 38, IDOK, 184, 165, 75, 25},
                                {Kind::Button, 39, IDCANCEL, 267, 165, 75, 25}}};
  return spec;
}

}  // namespace

std::optional<bool> WebMediaWindows::retryDownload(bool) {
  Ending ending = show(resumeWindow(), owner_, timeoutMs_, false, {});
  if (ending.button == IDCANCEL) return std::nullopt;
  // The first radio gives true and the second false; a window closed without Cancel also answers
  // from the radio.
  return !ending.secondRadio;  // Resume is the first choice
}

bool WebMediaWindows::retryWithProxy(http::Proxy& proxy) {
  Ending ending = show(proxyWindow(), owner_, 0, false, {proxy.server, proxy.port, proxy.user, proxy.password});
  if (ending.button == IDNO) return false;
  // The proxy is replaced only when all four edits were read; otherwise the old values remain and
  // true is still returned.
  if (ending.edits.size() == 4) proxy = {ending.edits[0], ending.edits[1], ending.edits[2], ending.edits[3]};
  return true;
}

WebMediaQuestions::ExtractChoice WebMediaWindows::afterFailedExtraction() {
  Ending ending = show(extractWindow(), owner_, timeoutMs_, true, {});
  if (ending.button == IDCANCEL) return ExtractChoice::Cancel;
  // The first radio, which is also what a timeout picks, gives Download; the second gives Extract.
  return ending.secondRadio ? ExtractChoice::Extract : ExtractChoice::Download;
}

}  // namespace kox::media
