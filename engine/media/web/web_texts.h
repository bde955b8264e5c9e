// The texts of the download progress display: the system downloader's bind
// status codes as message texts and the byte counts of both downloaders.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/media/web/http_transfer.h"

namespace kox {
class MessageTable;
}

namespace kox::media::http {

struct WebTexts {
  // Status code 0 to 33: message texts 54 to 87 ("Locating resource" is 1).
  std::array<std::string, 34> status;
  ProgressTexts progress;  // message texts 22 and 21
};

WebTexts webTextsFrom(const MessageTable& table);

// The text of a bind status code; 0 and every code above 33 give text 54.
const std::string& statusText(const WebTexts& texts, unsigned long code);

// What the system downloader's progress shows: the status text and the extra
// text (either alone when the other is empty), and while data is coming in
// ("Transferring data", status 5), the bytes so far and, with a known
// maximum, the percentage. percent receives the position 0 to 100.
std::string systemProgressText(const WebTexts& texts, uint64_t position, uint64_t maximum, unsigned long code,
                               const std::string& extra, int& percent);

}  // namespace kox::media::http
