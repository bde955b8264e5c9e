/*
 * Runs the installation or removal from the step dialog's initialisation and turns each progress
 * report into lines for the list and the log. RunFlow calls installPrinter with the static
 * progress callback and this dialog as context. Every message passes through LogLine, which reads
 * the thread's last-error value as that message's error.
 */
#include "printer/win/install_dlg.h"

#include <optional>

#include "printer/core/log_text.h"
#include "printer/core/setup_rules.h"
#include "printer/win/install_app.h"
#include "printer/win/printer_setup.h"
#include "printer/win/resource.h"

namespace kox::printer {
namespace {

// Gives the system's text for an error code, or nullopt when there is none; the buffer
// FormatMessageA allocated is freed once its length characters are copied.
std::optional<std::string> systemText(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
  if (length == 0 || !text) return std::nullopt;
  std::string result(text, length);
  LocalFree(text);
  return result;
}

}  // namespace

CInstallDlg::CInstallDlg(CInstallApp& app, const InstCommandLine& settings)
    : CDialog(IDD_INSTALL_DIALOG, app.m_hInstance),
      m_printerName(settings.printerName),
      m_portName(settings.portName),
      m_silent(settings.silent),
      m_noLogFile(settings.noLogFile),
      app_(app) {}

void CInstallDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_STEP_LIST, m_list);
}

BOOL CInstallDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  ShowWindow(m_hWnd, SW_SHOW);
  RunFlow();
  // In a silent run the window closes itself once the flow has finished, so the modal loop ends
  // without a click.
  if (m_silent) PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
  return TRUE;
}

void CInstallDlg::RunFlow() {
  CWaitCursor wait;
  if (!m_noLogFile) openInstallLog(app_.m_log);
  installPrinter(instance(), kSourceFolder, kDriverName, kVersionText, m_printerName,
                 app_.m_uninstall ? kRemoveOperation : kInstallOperation, &CInstallDlg::progress, this, m_portName);
  const DWORD lastError = GetLastError();
  for (const std::string& message : verdictMessages(lastError, app_.m_uninstall)) LogLine(message);
  if (lastError == 0) SetLastError(0);
  wait.Restore();
}

// Message id 0 only moves progress and logs nothing. The report's error is set as the last-error
// value so that LogLine adds its system text.
int CInstallDlg::progress(int, DWORD error, int messageId, void* context) {
  if (messageId == 0) return 1;
  auto* dialog = static_cast<CInstallDlg*>(context);
  char text[512] = {};
  LoadStringA(dialog->instance(), static_cast<UINT>(messageId), text, sizeof(text));
  SetLastError(error);
  dialog->LogLine(text);
  return 1;
}

void CInstallDlg::addLine(const std::string& text) {
  if (!m_silent && m_list.GetSafeHwnd()) m_list.SetCurSel(m_list.AddString(text));
  app_.m_log.writeLine(text);
}

void CInstallDlg::LogLine(const std::string& text) {
  // Read first because building and writing the lines can change it, and set back at the end.
  const DWORD code = GetLastError();
  const std::vector<std::string> lines = messageLines(text, code, code ? systemText(code) : std::nullopt);
  for (const std::string& line : lines) addLine(line);
  if (!m_silent && m_hWnd) UpdateWindow(m_hWnd);
  SetLastError(code);
}

}  // namespace kox::printer
