// The download progress texts from the message table.
#include "engine/media/web/web_texts.h"

#include <gtest/gtest.h>

#include "engine/session/message_table.h"

namespace kox::media::http {
namespace {

TEST(WebTexts, MapsBindStatusCodesToMessageTexts) {
  const WebTexts texts = webTextsFrom(MessageTable());
  EXPECT_EQ(statusText(texts, 1), "Locating resource");
  EXPECT_EQ(statusText(texts, 5), "Transferring data");
  EXPECT_EQ(statusText(texts, 33), "Accept ranges");
  EXPECT_EQ(statusText(texts, 34), statusText(texts, 0));
  EXPECT_EQ(statusText(texts, 0xFFFFFFFFul), statusText(texts, 0));
  EXPECT_EQ(texts.progress.bytesReceived, "bytes received");
  EXPECT_EQ(texts.progress.percentComplete, "% complete");
}

TEST(WebTexts, BuildsTheSystemDownloadersProgressText) {
  WebTexts texts = webTextsFrom(MessageTable());
  int percent = -1;
  EXPECT_EQ(systemProgressText(texts, 0, 0, 1, "host.example", percent), "Locating resource host.example");
  EXPECT_EQ(systemProgressText(texts, 1234567, 2469134, 5, "http://host/b.7zip", percent),
            "1,234,567 bytes received, 51% complete");
  EXPECT_EQ(percent, 51);
  EXPECT_EQ(systemProgressText(texts, 5000, 0, 5, "", percent), "5,000 bytes received");
  texts.status[14] = "";
  EXPECT_EQ(systemProgressText(texts, 0, 0, 14, "C:\\cache\\b.7zip", percent), "C:\\cache\\b.7zip");
  EXPECT_EQ(systemProgressText(texts, 0, 0, 14, "", percent), "");
  // A translated table keeps the byte counts in its own words.
  texts.status[5] = "Transfert";
  texts.progress = {"octets", " %"};
  EXPECT_EQ(systemProgressText(texts, 2000, 4000, 5, "x", percent), "2,000 octets, 51 %");
}

}  // namespace
}  // namespace kox::media::http
