// The web server as the IIS commands (and settings code 59 of "Get System
// Settings") see it: IIS 7 and later through the engine's own library
// "ahadmin_wrapper.dll", written from the engine's resource "DLL" into the
// support folder; earlier versions through the IIS administration objects
// ("IIS://host/w3svc"). Every call catches the failures of the server and
// gives the command's default result; problem() then says what was missing
// or what failed, for LASTERROR.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/script/admin/admin_rules.h"

namespace kox::win {

struct WebServerTarget {
  std::string host = "localhost";  // "IISHOST"
  std::string supportFolder;       // ends in "\"
  REGSAM registryView = 0;         // for the INetStp version key
};

class WebServer {
 public:
  explicit WebServer(WebServerTarget target);

  std::string siteList();                                  // "" on error
  int64_t siteIndex(const std::string& description);       // 0 when none
  std::optional<std::string> property(bool siteLevel, int64_t site, const std::string& folder,
                                      const std::string& name);  // nullopt: "!ERROR!"
  void setProperty(bool siteLevel, int64_t site, const std::string& folder, const std::string& name,
                   const std::string& value);
  std::string anonymousUser();                             // "" on error
  int64_t freeSiteNumber();                                // -1 on error
  void createSite(const SiteSettings& settings);
  // Returns whether the folder was created (so ASP.NET is registered for it)
  // and steps 1 to 7 succeeded. protectionAndPool and levelAndVersion are the
  // command's texts, which the IIS 7 library takes as they are.
  bool createVirtualFolder(const VirtualFolderSettings& settings, const std::string& protectionAndPool,
                           const std::string& levelAndVersion);
  void deleteSite(int64_t site);
  void deleteVirtualFolder(int64_t site, const std::string& folder);
  void controlSite(int64_t site, int action);

  // What the last failed call met ("" after a success).
  const std::string& problem() const { return problem_; }
  bool usesIis7Library() const { return iis7Library_; }

 private:
  class Iis7Call;
  void fail(const std::string& what) { problem_ = what; }

  WebServerTarget target_;
  bool iis7Library_ = false;
  std::string libraryPath_;
  std::string problem_;
};

// Writes the engine's resource "DLL" to folder + "ahadmin_wrapper.dll" unless
// the file is there already (once per run: the support folder is the run's).
// Returns the path, or "" with reason set.
std::string WriteIis7Library(const std::string& folder, std::string& reason);

// The IIS version of HKLM "SOFTWARE\Microsoft\INetStp" (major, minor), nullopt
// when the key is missing.
std::optional<std::pair<uint32_t, uint32_t>> InstalledIisVersion(REGSAM view);

}  // namespace kox::win
