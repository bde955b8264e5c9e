// The web media fetch (Windows builds only): makes one web media block
// available in the media data folder just before it is needed. A block is
// complete once its folder holds the completion marker (an empty file named
// by the revision code); a complete block is never fetched again. Otherwise
// the block's archive comes from beside the setup (SFXPATH, else EXEDIR) or,
// failing that, from the block's URL list (TGrabMedia), and is extracted and
// placed (TExtractMedia). The user is asked what to do when a download or an
// extraction fails; a failure that ends the fetch is raised as an EngineError
// whose message is message text 12, 14 or 16.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/extract_media.h"
#include "engine/media/web/http_protocol.h"
#include "engine/media/web/win/system_download.h"

namespace kox {
class CommandContext;
}

namespace kox::media {

struct WebMediaRequest {
  std::string blockFolder;  // relative to the media data folder, ending in "\"
  std::string urls;         // one location per line
  std::string archivePath;  // media data folder + block name + ".7zip"
  std::string password;     // the block's archive password
};

// What lasts for the run, so that answers given in the windows carry over
// to later fetches.
struct WebMediaSession {
  WebTransferState transfer;
  bool resume = false;
  http::Proxy proxy;
  // Upper-case paths of archives beside the setup that the user asked to
  // replace by a fresh download.
  std::vector<std::string> failedLocalArchives;
  // Why the downloads and extractions of the last fetch failed, in order.
  std::vector<std::string> failures;
};

// The retry windows. Silent runs ask nothing.
class WebMediaQuestions {
 public:
  virtual ~WebMediaQuestions() = default;
  // After a failed system download: nothing for Cancel, else whether to resume.
  virtual std::optional<bool> retryDownload(bool resume) = 0;
  // After a failed download with the engine's client: the proxy fields to
  // edit; false for No.
  virtual bool retryWithProxy(http::Proxy& proxy) = 0;
  enum class ExtractChoice { Cancel, Download, Extract };
  virtual ExtractChoice afterFailedExtraction() = 0;
};

struct WebMediaPlaces {
  std::string mediaDataFolder;  // with "\"
  std::string revisionCode;     // the completion marker's name
  MediaExtractEnvironment extraction;
  // The cache compression setting applied to a folder the fetch creates.
  std::function<void(const std::string& folder)> applyCompression;
  // The setup keeps its offline media ("#CACHESOURCES#" is "TRUE" in a web
  // build): they are copied into the cache, not moved.
  bool keepSetupMedia = false;
};

inline constexpr const char* kExtractCancelContext = "GrabMediaEx Extract Failure Cancel Trickle";

// Fetch proper. The block "OFFLINE\" is filled by copying the offline and
// merge-module media beside the setup (TCopyMedia); a failed copy raises
// message text 12. Gives true or throws EngineError.
bool fetchWebMediaBlock(CommandContext& context, const WebMediaRequest& request, WebMediaSession& session,
                        const WebMediaPlaces& places, WebMediaQuestions* questions);

}  // namespace kox::media
