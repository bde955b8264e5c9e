// The step window (dialog template 102): one list line per step. Its
// initialisation runs the whole installation; OK closes it afterwards. In a
// silent run the flow runs without the window.
#pragma once

#include <string>

#include "printer/core/inst_command_line.h"
#include "printer/win/framework.h"

namespace kox::printer {

class CInstallApp;

class CInstallDlg : public CDialog {
 public:
  CInstallDlg(CInstallApp& app, const InstCommandLine& settings);

  // Opens the log, installs or removes, writes the verdict.
  void RunFlow();
  // One message: into the list (unless silent) and the log, with the error
  // lines for a non-zero last-error value and the dash line. The thread's
  // last-error value is the same afterwards.
  void LogLine(const std::string& text);

  std::string m_printerName;
  std::string m_portName;
  bool m_silent;
  bool m_noLogFile;
  CListBox m_list;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;

 private:
  static int progress(int progress, DWORD error, int messageId, void* context);
  void addLine(const std::string& text);

  CInstallApp& app_;
};

}  // namespace kox::printer
