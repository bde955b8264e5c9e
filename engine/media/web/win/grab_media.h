// TGrabMedia: the worker that brings one web media archive to its archive
// path from the first location of the block's URL list that delivers it
// (Windows builds only). It uses the system's downloader while that is
// available and the engine's HTTP client otherwise; progress text: prefix +
// CR + the download status or "<bytes> bytes received, <n>% complete".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "engine/media/media_worker.h"
#include "engine/media/web/http_protocol.h"
#include "engine/media/web/web_texts.h"
#include "engine/media/web/win/system_download.h"

namespace kox::media {

// The download settings, written before each start.
struct GrabMediaSettings {
  std::string urlList;  // one location per line
  std::string target;   // the archive path
  http::Proxy proxy;
  bool resume = false;
  HWND ownerWindow = nullptr;
  std::string progressPrefix;
  http::WebTexts texts;  // read from the message table on the main thread
};

class TGrabMedia final : public TMediaWorker {
 public:
  // state lasts for the run: the system-downloader flag and the last cache file.
  TGrabMedia(GrabMediaSettings settings, WebTransferState& state, ProgressReport report);
  ~TGrabMedia() override;

  // Outputs, valid once finished.
  bool result() const { return result_; }
  // Why each location tried failed, in order (for the trace log).
  const std::vector<std::string>& failures() const { return failures_; }

 protected:
  void execute() override;
  void failed(const std::string& message) override;

 private:
  bool transfer(const std::string& url);
  bool progress(int position, const std::string& text);

  const GrabMediaSettings settings_;
  WebTransferState& state_;
  const ProgressReport report_;
  bool result_ = false;
  std::vector<std::string> failures_;
};

}  // namespace kox::media
