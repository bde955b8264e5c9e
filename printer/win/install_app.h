// The printer installer's application object: reads its settings and command
// line, brings its window forward, works in its own folder, runs the flow in
// the step window (or without one when silent) and ends.
#pragma once

#include "printer/core/inst_command_line.h"
#include "printer/win/framework.h"
#include "printer/win/log_file.h"

namespace kox::printer {

class CInstallApp : public CWinApp {
 public:
  BOOL InitInstance() override;

  // Process-wide by design: what the flow does and where its lines go.
  bool m_uninstall = false;
  LogFile m_log;
};

// The settings file's values, then the command line over them.
InstCommandLine readSettings(const std::string& programPath, const CWinApp& app);

}  // namespace kox::printer
