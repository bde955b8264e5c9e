// Install.exe: installs or removes the Norvale PDF printer. See install_app.h.
#include "printer/win/install_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  kox::printer::CInstallApp app;
  return app.Run(instance);
}
