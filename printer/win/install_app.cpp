#include "printer/win/install_app.h"

#include "printer/win/install_dlg.h"

namespace kox::printer {
namespace {

std::string profileValue(const std::string& path, const char* key, const char* fallback) {
  char buffer[kSettingsValueBuffer] = {};
  GetPrivateProfileStringA(kSettingsSection, key, fallback, buffer, sizeof(buffer), path.c_str());
  return buffer;
}

}  // namespace

InstCommandLine readSettings(const std::string& programPath, const CWinApp& app) {
  InstCommandLine settings;
  const std::string path = settingsPathFor(programPath);
  settings.printerName = profileValue(path, kPrinterNameKey, kDefaultPrinterName);
  settings.portName = profileValue(path, kPortNameKey, "");
  app.ParseCommandLine(settings);
  return settings;
}

BOOL CInstallApp::InitInstance() {
  const std::string programPath = ModulePath();
  const InstCommandLine settings = readSettings(programPath, *this);
  m_uninstall = settings.uninstall;

  // Lets the window come to the front although another program started us.
  // Without it the window only flashes in the taskbar: nothing to stop for.
  SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);

  // Every relative name (".\", the driver files, the log) means our own folder.
  const size_t slash = programPath.find_last_of('\\');
  if (slash != std::string::npos) SetCurrentDirectoryA(programPath.substr(0, slash + 1).c_str());

  CInstallDlg dialog(*this, settings);
  if (settings.silent)
    dialog.RunFlow();
  else
    dialog.DoModal();
  return FALSE;
}

}  // namespace kox::printer
