// One Windows Installer run on the installer thread (TMSIThread) while the
// main thread waits with messages processed (or blocks, when silent), so
// that the progress page stays live and can cancel.
//
// The worker derives the run's folders (short forms where the system has
// them), writes the property hand-over file for the product's custom
// actions, puts the engine's header into the installer log, prepares the
// database, hands Windows Installer the engine's message handler and calls
// it with the command line of the run's mode, retrying while another
// installation holds the installer. Its outcome is read after it finished.
#pragma once

#include <string>
#include <vector>

#include "engine/msi/run/installer_outcome.h"

namespace kox {
class CommandContext;
}

namespace kox::msi {

struct InstallerRunRequest {
  bool patch = false;
  std::string databasePath;      // the database, or the ".msp" of a patch run
  std::string dialogFilePath;    // the progress page's definition file; only its folder counts
  std::string installLocation;   // expanded TARGETDIR
  bool install = true;           // false: remove
  bool advertise = false;        // forces install
  std::string productCode;
  std::string patchSourceFolder; // patch runs only
  std::string dataFolder;        // the media data folder
  std::string advertisedMarker;  // the "__ad" folder of the engine cache
  std::vector<std::string> properties;  // the run property list (name, value ...)
  std::vector<std::string> variables;   // every variable (name, value ...)
  bool languageSelected = false;
  // The Windows family the run is decided for: the caller fills it from the
  // system's version. Windows 9x removes the product through an opened
  // package, gets the installer log's header as ANSI text, the source list's
  // values as plain strings and the patch source registered for the logon
  // name.
  bool ntFamily = true;
};

struct InstallerRunResult {
  int result = 1;       // 1 completed, 2 reboot needed, -1 failed, 0 cancelled
  std::string message;  // the run's error message
};

// Runs the installer as the command's worker; blocks until it has finished.
InstallerRunResult runInstaller(CommandContext& context, const InstallerRunRequest& request);

// Delphi-style comma text of a list: entries that hold blanks, commas,
// quotes or control characters are quoted, inner quotes doubled.
std::string commaText(const std::vector<std::string>& entries);

}  // namespace kox::msi
