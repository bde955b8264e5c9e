// The system's own downloader (URL monikers through the internet cache,
// honouring the system's proxy settings), bound at run time (Windows builds
// only). When urlmon.dll or wininet.dll or one of the functions the download
// needs is missing, the caller's availability flag is cleared for the rest of
// the run and the engine's HTTP client takes over.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace kox::media {

// The web transfer's state that lasts for the run.
struct WebTransferState {
  // The system downloader is used while this is set.
  std::atomic<bool> systemDownloaderAvailable{true};
  // The internet-cache file that the system downloader reported last.
  std::mutex lock;
  std::string lastCacheFile;
};

// Progress of a system download: position (bytes so far), maximum (0 when
// unknown), bind status code and its extra text; answers false to stop.
using SystemDownloadProgress =
    std::function<bool(unsigned long position, unsigned long maximum, unsigned long statusCode, const std::string& extra)>;

// Splits "scheme://user:password@host/..." into the location without the
// credentials and the two parts; gives false (and leaves the outputs alone)
// when the location carries none before its host.
bool splitUrlCredentials(const std::string& url, std::string& plainUrl, std::string& user, std::string& password);

// Downloads url through the internet cache and copies the cache file to
// target (through target + ".part", renamed when the copy is whole). Writes
// the user's "ReceiveTimeout" of 10 s first; credentials in the location are
// handed to the system for this download only. Gives false when the download
// fails; then state.systemDownloaderAvailable tells whether it was the
// downloader itself that is missing. Throws EngineError when the system
// reports that it ran out of memory.
bool systemDownload(const std::string& url, const std::string& target, WebTransferState& state,
                    const SystemDownloadProgress& progress, std::string& failure);

}  // namespace kox::media
