#include "engine/media/web/win/grab_media.h"

#include "engine/base/text.h"
#include "engine/media/media_files.h"
#include "engine/media/web/http_transfer.h"
#include "engine/media/web/win/winsock_transport.h"

namespace kox::media {

TGrabMedia::TGrabMedia(GrabMediaSettings settings, WebTransferState& state, ProgressReport report)
    : TMediaWorker(settings.ownerWindow), settings_(std::move(settings)), state_(state), report_(std::move(report)) {}

TGrabMedia::~TGrabMedia() { stopThread(); }

void TGrabMedia::failed(const std::string& message) {
  result_ = false;
  failures_.push_back(message);
}

bool TGrabMedia::progress(int position, const std::string& text) {
  if (report_) report_(settings_.progressPrefix + "\r" + text, 0, 100, position);
  if (terminateRequested()) return false;
  sendNullToOwner();
  return true;
}

void TGrabMedia::execute() {
  result_ = false;
  if (settings_.target.empty()) return;
  forceFolders(folderOf(settings_.target));
  for (std::string_view line : splitLines(settings_.urlList)) {
    std::string url(line);
    while (!url.empty() && (url.back() == ' ' || url.back() == '\t')) url.pop_back();
    while (!url.empty() && (url.front() == ' ' || url.front() == '\t')) url.erase(0, 1);
    if (url.empty()) continue;
    if (transfer(url)) {
      result_ = true;
      return;
    }
    if (terminateRequested()) return;
  }
}

bool TGrabMedia::transfer(const std::string& url) {
  std::string failure;
  if (state_.systemDownloaderAvailable) {
    if (!settings_.resume) {
      // A fresh download: the system must not hand back its cached copy.
      std::string lastCache;
      {
        std::lock_guard<std::mutex> guard(state_.lock);
        lastCache = state_.lastCacheFile;
      }
      if (!lastCache.empty()) deleteFileForced(lastCache);
    }
    auto onProgress = [&](unsigned long position, unsigned long maximum, unsigned long code, const std::string& extra) {
      int percent = 0;
      std::string text = http::systemProgressText(settings_.texts, position, maximum, code, extra, percent);
      return progress(percent, text);
    };
    if (systemDownload(url, settings_.target, state_, onProgress, failure)) return true;
    failures_.push_back(failure);
    if (state_.systemDownloaderAvailable) return false;
  }
  http::WinsockConnector connector;
  http::HttpClient client(connector, settings_.texts.progress);
  http::WinDownloadFile file(settings_.target);
  http::TransferResult outcome = client.transfer(url, file, settings_.proxy, settings_.resume,
                                                 [this](int position, const std::string& text) { return progress(position, text); });
  if (!outcome.ok) failures_.push_back(outcome.failure);
  return outcome.ok;
}

}  // namespace kox::media
