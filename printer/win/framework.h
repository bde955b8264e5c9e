// The least application and dialog layer the printer installer needs, in
// plain Win32, shaped after the class library it was designed around:
//
//   CWinApp          start-up: InitInstance runs the program; returning FALSE
//                    ends it without a message loop
//   CDialog          a modal dialog from a template, with data exchange
//                    (DoDataExchange, DDX_Control) and OnInitDialog/OnOK/OnCancel
//   CListBox         a list-box control attached on data exchange
//   CWaitCursor      the wait cursor for a scope
#pragma once

#include <windows.h>

#include <string>

#include "printer/core/command_line_info.h"

namespace kox::printer {

class CWinApp {
 public:
  CWinApp() = default;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;
  virtual ~CWinApp() = default;

  // The program's body. TRUE would enter a message loop; the installer
  // always returns FALSE, so the program ends when this returns.
  virtual BOOL InitInstance() = 0;

  // The start-up that WinMain hands over to. Returns the process exit code.
  int Run(HINSTANCE instance);

  // The process arguments (without the program path) to info.
  void ParseCommandLine(CCommandLineInfo& info) const;
  // The full path of the program's own file.
  static std::string ModulePath();

  HINSTANCE m_hInstance = nullptr;
};

class CWnd {
 public:
  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND m_hWnd = nullptr;
};

class CListBox : public CWnd {
 public:
  int AddString(const std::string& text);
  int SetCurSel(int index);
  int GetCount() const;
};

class CDataExchange {
 public:
  CDataExchange(HWND dialog, bool saveAndValidate) : m_hDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}
  HWND m_hDialog;
  bool m_bSaveAndValidate;
};

// Attaches the dialog's control with that id to control.
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  CDialog(UINT templateId, HINSTANCE instance) : templateId_(templateId), instance_(instance) {}
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;
  virtual ~CDialog() = default;

  // Shows the dialog and runs its message loop until EndDialog. Returns the
  // end code, or -1 when the dialog could not be created.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);
  // Runs DoDataExchange; save is TRUE to read controls into members.
  BOOL UpdateData(BOOL save = TRUE);
  void CenterWindow();

 protected:
  virtual void DoDataExchange(CDataExchange* exchange) {}
  // The default exchanges data into the controls and gives focus to the
  // first control (TRUE).
  virtual BOOL OnInitDialog();
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  HINSTANCE instance() const { return instance_; }

 private:
  static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  HINSTANCE instance_;
};

class CWaitCursor {
 public:
  CWaitCursor() : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  ~CWaitCursor() { Restore(); }
  void Restore() {
    if (restored_) return;
    restored_ = true;
    SetCursor(previous_ ? previous_ : LoadCursorA(nullptr, IDC_ARROW));
  }

 private:
  HCURSOR previous_;
  bool restored_ = false;
};

}  // namespace kox::printer
