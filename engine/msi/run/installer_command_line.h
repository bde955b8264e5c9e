// The command line of one Windows Installer run, built from the script's
// state. Every piece ends with one blank; the pieces come in this order:
//
//   mode pieces        "ADDLOCAL=ALL ", "ADVERTISE=ALL ", "REINSTALL=ALL
//                      REINSTALLMODE=vomus ", "REMOVE=ALL " ... (table below)
//   common prefix      "ALLUSERS=1 " or ALLUSERS="" , "DISABLEROLLBACK=1 ",
//                      "MSIRESTARTMANAGERCONTROL=Disable "
//   ARP piece          install modes: the product stays out of Add/Remove
//                      Programs (the engine registers it itself) and its
//                      install location
//   source pieces      SRCDIR, SOURCELIST, MEDIAPACKAGEPATH, "REBOOT=R "
//
//   mode                                              pieces
//   patch                                             ADDLOCAL=ALL prefix SRCDIR SRCDIREX
//   install, not installed, advertise                 ADVERTISE=ALL prefix ARP sources
//   install, not installed                            ADDLOCAL=ALL prefix ARP sources
//   install, installed, advertised marker present     ADDLOCAL=ALL ADVERTISE="" prefix ARP sources
//   install, installed                                REINSTALL=ALL REINSTALLMODE=vomus prefix ARP sources
//   removal                                           REMOVE=ALL prefix sources
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kox::msi {

enum class RunMode { Install, Remove, Patch };

// Paths of a run as the worker derives them; folders end in "\".
struct RunPaths {
  std::string installerFolder;     // the database's folder (short form when available)
  std::string dataFolder;          // the media data folder (short form when available)
  std::string patchSourceFolder;   // patch runs only
  std::string mediaPackagePath;    // the data folder's parent without its drive ("\Setup\")
  bool installerQuoting = false;   // the installer folder has no short form or a blank in it
  bool dataQuoting = false;        // the same for the data folder (and a patch's source folder)
};

struct CommandLineInput {
  RunMode mode = RunMode::Install;
  bool advertise = false;
  bool productInstalled = false;   // MsiQueryProductState said 5
  bool advertisedMarker = false;   // the "__ad" folder in the engine cache folder
  // Values of the variables ALLUSERS, KELD_DISABLE_ROLLBACK and
  // KELD_DISABLE_VISTA_RESTART_MANAGER: each counts only when exactly "TRUE".
  std::string allUsers;
  std::string disableRollback;
  std::string disableRestartManager;
  std::string installLocation;     // expanded TARGETDIR
  RunPaths paths;
};

// The media package path of a data folder: its parent folder without the
// drive ("C:\Setup\data\" gives "\Setup\").
std::string mediaPackagePathOf(const std::string& dataFolder);

// The source list: data folder + ";" + installer folder, in double quotes
// when either quoting flag is set.
std::string sourceListOf(const RunPaths& paths);

std::string installerCommandLine(const CommandLineInput& input);

// Windows 9x removes the product through an opened package, whose properties
// are set one by one instead of a command line: ALLUSERS ("1" when the
// variable is exactly "TRUE", else empty), REMOVE, SRCDIR, SOURCELIST,
// MEDIAPACKAGEPATH and REBOOT, in this order. A property set this way keeps
// its value as given, so the folders carry no double quotes: they get the
// values the command line's quoting yields on Windows NT, and a folder with
// a blank stays a usable path for the product's custom actions.
std::vector<std::pair<std::string, std::string>> windows9xRemovalProperties(const std::string& allUsers,
                                                                            const RunPaths& paths);

}  // namespace kox::msi
