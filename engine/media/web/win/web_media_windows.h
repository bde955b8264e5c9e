// The retry windows of the web media fetch (Windows builds only), shown
// modally over the visible dialog while no worker runs:
//   TkoxProxyEx  after a failed system download: resume or a new copy
//   TkoxProxy    after a failed download with the engine's client: the proxy
//   TkoxExtract  after a failed extraction: download again or extract again
// Fixed-size windows with a white background and 8-point Tahoma, centred on
// their owner, texts from the message table; the task bar button is paused
// while one is shown. The window class names are the window names.
#pragma once

#include <windows.h>

#include "engine/media/web/win/web_media_fetch.h"

namespace kox::media {

class WebMediaWindows final : public WebMediaQuestions {
 public:
  // owner: the visible dialog (may be null). timeoutMs: how long TkoxProxyEx
  // and TkoxExtract wait for the user before they close on their own.
  explicit WebMediaWindows(HWND owner, UINT timeoutMs = 60000) : owner_(owner), timeoutMs_(timeoutMs) {}

  std::optional<bool> retryDownload(bool resume) override;
  bool retryWithProxy(http::Proxy& proxy) override;
  ExtractChoice afterFailedExtraction() override;

 private:
  HWND owner_;
  UINT timeoutMs_;
};

}  // namespace kox::media
