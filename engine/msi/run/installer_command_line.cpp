/*
 * Assembles the Windows Installer property string for one run: installerCommandLine picks mode
 * pieces from the run mode and the product's state, then appends commonPrefix, arpPiece for
 * installs and sourcePieces, each ending in one blank. The two quoting flags of RunPaths decide
 * which folder values get double quotes, while windows9xRemovalProperties returns the removal
 * values as bare name/value pairs.
 */
#include "engine/msi/run/installer_command_line.h"

namespace kox::msi {
namespace {

std::string quoted(const std::string& value) { return "\"" + value + "\""; }

// NAME=value with one blank after it; the value quoted when asked.
std::string piece(const char* name, const std::string& value, bool quote) {
  return std::string(name) + "=" + (quote ? quoted(value) : value) + " ";
}

std::string commonPrefix(const CommandLineInput& input) {
  // Anything but exactly "TRUE" gives ALLUSERS="" rather than leaving it out; the other two flags
  // are simply omitted.
  std::string prefix = input.allUsers == "TRUE" ? "ALLUSERS=1 " : "ALLUSERS=\"\" ";
  if (input.disableRollback == "TRUE") prefix += "DISABLEROLLBACK=1 ";
  if (input.disableRestartManager == "TRUE") prefix += "MSIRESTARTMANAGERCONTROL=Disable ";
  return prefix;
}

std::string arpPiece(const CommandLineInput& input) {
  return "ARPSYSTEMCOMPONENT=1 ARPNOREMOVE=1 ARPNOMODIFY=1 ARPNOREPAIR=1 ARPINSTALLLOCATION=" +
         quoted(input.installLocation) + " ";
}

// SRCDIR and MEDIAPACKAGEPATH follow dataQuoting alone; SOURCELIST is quoted as a whole when
// either flag is set.
std::string sourcePieces(const RunPaths& paths) {
  return piece("SRCDIR", paths.dataFolder, paths.dataQuoting) + "SOURCELIST=" + sourceListOf(paths) + " " +
         piece("MEDIAPACKAGEPATH", paths.mediaPackagePath, paths.dataQuoting) + "REBOOT=R ";
}

}  // namespace

std::string mediaPackagePathOf(const std::string& dataFolder) {
  std::string folder = dataFolder;
  // Dropping a trailing backslash makes find_last_of hit the separator before the folder's own
  // name: "C:\Setup\data\" and "C:\Setup\data" both give "C:\Setup\".
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  const size_t lastSlash = folder.find_last_of('\\');
  // No separator at all ("data\") gives ""; a UNC path keeps "\\server\share\" since its second
  // character is no colon.
  std::string parent = lastSlash == std::string::npos ? std::string() : folder.substr(0, lastSlash + 1);
  if (parent.size() >= 2 && parent[1] == ':') parent.erase(0, 2);  // the drive goes
  return parent;
}

std::string sourceListOf(const RunPaths& paths) {
  const std::string list = paths.dataFolder + ";" + paths.installerFolder;
  return paths.dataQuoting || paths.installerQuoting ? quoted(list) : list;
}

std::string installerCommandLine(const CommandLineInput& input) {
  const std::string prefix = commonPrefix(input);
  const RunPaths& paths = input.paths;
  switch (input.mode) {
    case RunMode::Patch:
      // Patch runs get no ARP or source pieces; both properties take the patch source folder under
      // dataQuoting.
      return "ADDLOCAL=ALL " + prefix + piece("SRCDIR", paths.patchSourceFolder, paths.dataQuoting) +
             piece("SRCDIREX", paths.patchSourceFolder, paths.dataQuoting);
    case RunMode::Remove:
      return "REMOVE=ALL " + prefix + sourcePieces(paths);
    case RunMode::Install:
      break;
  }
  std::string mode;
  // Advertising a product that is already installed falls through to the reinstall branch.
  if (!input.productInstalled)
    mode = input.advertise ? "ADVERTISE=ALL " : "ADDLOCAL=ALL ";
  else if (!input.advertise && input.advertisedMarker)
    mode = "ADDLOCAL=ALL ADVERTISE=\"\" ";
  else
    mode = "REINSTALL=ALL REINSTALLMODE=vomus ";
  return mode + prefix + arpPiece(input) + sourcePieces(paths);
}

std::vector<std::pair<std::string, std::string>> windows9xRemovalProperties(const std::string& allUsers,
                                                                            const RunPaths& paths) {
  return {{"ALLUSERS", allUsers == "TRUE" ? "1" : ""},
          {"REMOVE", "ALL"},
          {"SRCDIR", paths.dataFolder},
          {"SOURCELIST", paths.dataFolder + ";" + paths.installerFolder},
          {"MEDIAPACKAGEPATH", paths.mediaPackagePath},
          {"REBOOT", "R"}};
}

}  // namespace kox::msi
