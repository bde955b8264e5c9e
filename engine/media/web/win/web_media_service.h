// The web media fetch as a run uses it (Windows builds only): it keeps what
// lasts for the run (the download session, the proxy and resume answers, the
// previous web media folder) and puts the web media folder in the engine
// cache: cache root for ALLUSERS + revision code + "\". When ALLUSERS changes
// between two fetches, the blocks already fetched move to the other cache
// root with it.
//
// The run environment's fetchWebMedia hook calls fetch(); the media root of
// the run (plug-in libraries, the installer's sources) is mediaDataFolder()
// afterwards.
#pragma once

#include <functional>
#include <string>

#include "engine/media/web/win/web_media_fetch.h"

namespace kox {
struct WebMediaBlock;
}

namespace kox::media {

struct WebMediaRun {
  std::string revisionCode;
  // The cache root (ending in "\") for the all-users or the current-user choice.
  std::function<std::string(bool allUsers)> cacheRoot;
  MediaExtractEnvironment extraction;
  // The cache compression setting (KELD_COMPRESS_INSTALLER_CACHE) applied to
  // a folder; may be empty.
  std::function<void(const std::string& folder, bool compressed)> setCompression;
  // "#CACHESOURCES#" is "TRUE" in a web build: the offline media beside the
  // setup are copied into the cache, not moved.
  bool keepSetupMedia = false;
};

class WebMediaService {
 public:
  explicit WebMediaService(WebMediaRun run) : run_(std::move(run)) {}

  // Fetches blockFolder ("OFFLINE\" or a command's media folder) with the
  // block's URL list and password; throws EngineError with the text to show.
  void fetch(CommandContext& context, const std::string& blockFolder, const WebMediaBlock& block,
             WebMediaQuestions* questions);

  const std::string& mediaDataFolder() const { return mediaDataFolder_; }
  WebMediaSession& session() { return session_; }

 private:
  void followAllUsers(CommandContext& context);

  WebMediaRun run_;
  WebMediaSession session_;
  std::string mediaDataFolder_;
  std::string previousFolder_;
};

}  // namespace kox::media
