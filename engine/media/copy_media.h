// TCopyMedia: the worker that brings the offline and merge-module media that
// travel beside the setup into the engine cache (Windows builds only), and
// keeps a cache copy of the outer self-extracting package when COPYWEBLOCK
// names a folder.
//
// Layout below the source root (the setup's "data\" folder, or its parent
// when "data\" holds neither media folder):
//   offline\<rel>\<file>   ->  target root + "offline\" + <rel>\<file>
//   mergemod\<rel>\<file>  ->  target root + <rel>\<file>
// A file already at its target is left as it is, so an interrupted copy can
// simply be run again. Files are moved (copied when the move fails) unless
// the setup keeps its sources, then copied; never over an existing file.
// Progress text: "<file name>, <position>% complete".
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "engine/media/media_worker.h"

namespace kox::media {

// The copy settings, written before each start.
struct CopyMediaSettings {
  std::string sourceRoot;  // with "\"
  std::string targetRoot;  // with "\"
  // Copy instead of move: "#CACHESOURCES#" is "TRUE" in a web build.
  bool keepSources = false;
  // KELD_COMPRESS_INSTALLER_CACHE: each placed file gets NTFS compression.
  bool compress = false;
  // The cache compression setting applied to a file or folder.
  std::function<void(const std::string& path)> applyCompression;
  HWND ownerWindow = nullptr;
  // COPYWEBLOCK and the outer package (SFXPATH + SFXFILE); no package copy
  // when either is empty.
  std::string copyWebLock;
  std::string outerPackage;
  // Message text 21 of the message table, read on the main thread.
  std::string percentSuffix = "% complete";
};

class TCopyMedia final : public TMediaWorker {
 public:
  TCopyMedia(CopyMediaSettings settings, ProgressReport report);
  ~TCopyMedia() override;

  // Outputs, valid once finished.
  bool result() const { return result_; }
  // Why the copy failed ("" after success).
  const std::string& errorText() const { return errorText_; }

  // The source root itself when it holds an "offline" or a "mergemod"
  // folder, else its parent folder (with "\").
  static std::string effectiveSourceRoot(const std::string& sourceRoot);

 protected:
  void execute() override;
  void failed(const std::string& message) override;

 private:
  bool placeFile(const std::wstring& source, const std::wstring& target);

  const CopyMediaSettings settings_;
  const ProgressReport report_;
  bool result_ = false;
  std::string errorText_;
};

}  // namespace kox::media
