/*
 * Implements the thin Win32 application and dialog layer. Run stores the instance, calls
 * InitInstance and pumps messages until the loop ends. DoModal passes the dialog object as the
 * creation parameter; dialogProc saves it in the window's user slot on WM_INITDIALOG and later
 * routes OK and Cancel clicks to its virtual handlers.
 */
#include "printer/win/framework.h"

#include <cstdlib>
#include <vector>

namespace kox::printer {

int CWinApp::Run(HINSTANCE instance) {
  m_hInstance = instance;
  if (!InitInstance()) return 0;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // GetMessageA returns 0 on WM_QUIT and -1 on error; either ends the loop, and the exit code is
  // taken from the last message's wParam.
  return static_cast<int>(message.wParam);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) const {
  // The C runtime splits the command line with the system's quoting rules,
  // in the ANSI code page.
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  kox::printer::ParseCommandLine(info, args);
}

std::string CWinApp::ModulePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut off. For example, a 300-character
    // path in 260 characters returns 260, so the buffer grows to 520 and the call is retried.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

int CListBox::AddString(const std::string& text) {
  return static_cast<int>(SendMessageA(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessageA(m_hWnd, LB_SETCURSEL, index, 0)); }

int CListBox::GetCount() const { return static_cast<int>(SendMessageA(m_hWnd, LB_GETCOUNT, 0, 0)); }

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  // The lookup happens only while the handle is empty, so later UpdateData calls keep the first
  // attachment.
  if (!control.m_hWnd) control.m_hWnd = GetDlgItem(exchange->m_hDialog, id);
}

INT_PTR CDialog::DoModal() {
  return DialogBoxParamA(instance_, MAKEINTRESOURCEA(templateId_), nullptr, dialogProc,
                         reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT_PTR result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange exchange(m_hWnd, save != FALSE);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::CenterWindow() {
  RECT window, area;
  if (!GetWindowRect(m_hWnd, &window) || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return;
  const int width = window.right - window.left, height = window.bottom - window.top;
  // For a work area from 0 to 1920 and a window 800 wide, the left edge is (1920 - 800) / 2 = 560.
  SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CDialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    // The pointer is stored before OnInitDialog runs, so handlers can use it. Messages that arrive
    // before WM_INITDIALOG find no pointer and return FALSE.
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    dialog->m_hWnd = window;
    return dialog->OnInitDialog();
  }
  auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  if (!dialog) return FALSE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == IDOK) {
      dialog->OnOK();
      return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
      dialog->OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace kox::printer
