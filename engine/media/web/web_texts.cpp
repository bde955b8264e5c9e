#include "engine/media/web/web_texts.h"

#include "engine/session/message_table.h"

namespace kox::media::http {
namespace {

constexpr int kFirstStatusText = 54;
constexpr int kBytesReceivedText = 22;
constexpr int kPercentCompleteText = 21;
constexpr int kTransferringDataText = 59;

}  // namespace

WebTexts webTextsFrom(const MessageTable& table) {
  WebTexts texts;
  for (size_t code = 0; code < texts.status.size(); ++code)
    texts.status[code] = table.text(kFirstStatusText + static_cast<int>(code));
  texts.progress.bytesReceived = table.text(kBytesReceivedText);
  texts.progress.percentComplete = table.text(kPercentCompleteText);
  return texts;
}

const std::string& statusText(const WebTexts& texts, unsigned long code) {
  return code < texts.status.size() ? texts.status[code] : texts.status[0];
}

std::string systemProgressText(const WebTexts& texts, uint64_t position, uint64_t maximum, unsigned long code,
                               const std::string& extra, int& percent) {
  const std::string& status = statusText(texts, code);
  std::string text = status.empty() ? extra : extra.empty() ? status : status + " " + extra;
  percent = receivedPercent(position, maximum);
  // Status 5 is "Transferring data" (text 59); a translation keeps its place.
  const std::string& transferring = texts.status[kTransferringDataText - kFirstStatusText];
  if (!transferring.empty() && text.compare(0, transferring.size(), transferring) == 0)
    text = receivedText(position, maximum, percent, texts.progress);
  return text;
}

}  // namespace kox::media::http
