// TGrabMedia against a real HTTP server on 127.0.0.1: the engine's HTTP
// client over Winsock, and the system downloader (URL monikers) of the
// Windows under test.
#include "engine/media/web/win/grab_media.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "engine/media/media_worker_wait.h"
#include "engine/media/web/win/testing/loopback_server.h"
#include "engine/session/message_table.h"

namespace kox::media {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;

std::string blockBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
  return bytes;
}

LoopbackServer::Resource resourceOf(std::string body) {
  LoopbackServer::Resource resource;
  resource.body = std::move(body);
  return resource;
}

LoopbackServer::Resource redirectTo(int status, std::string location) {
  LoopbackServer::Resource resource;
  resource.status = status;
  resource.location = std::move(location);
  return resource;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Reports {
  std::mutex lock;
  std::vector<std::pair<std::string, int64_t>> items;
  ProgressReport reporter() {
    return [this](const std::string& text, int64_t, int64_t, int64_t position) {
      std::lock_guard<std::mutex> guard(lock);
      items.emplace_back(text, position);
    };
  }
};

class GrabMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    folder = fs::temp_directory_path() / ("kox-grab-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    target = (folder / "media" / "Block1.7zip").string();  // the folder is made by the worker
    state.systemDownloaderAvailable = false;                 // the engine's own client
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  bool grab(const std::string& urls, bool resume = false, http::Proxy proxy = {}) {
    GrabMediaSettings settings;
    settings.urlList = urls;
    settings.target = target;
    settings.resume = resume;
    settings.proxy = proxy;
    settings.progressPrefix = "Downloading Web Media: Block1";
    settings.texts = http::webTextsFrom(MessageTable());
    TGrabMedia worker(settings, state, reports.reporter());
    worker.start();
    EXPECT_TRUE(waitUntilFinished(worker, 60000));
    failures = worker.failures();
    return worker.result();
  }
  std::string failureText() const {
    std::string all;
    for (const std::string& f : failures) all += f + "\n";
    return all;
  }

  LoopbackServer server;
  WebTransferState state;
  Reports reports;
  fs::path folder;
  std::string target;
  std::vector<std::string> failures;
};

TEST_F(GrabMediaTest, FallsThroughAFailingLocationToTheNext) {
  const std::string content = blockBytes(300000);
  server.set("/mirror2/Block1.7zip", resourceOf(content));
  ASSERT_TRUE(grab(server.url("/mirror1/Block1.7zip") + "\r\n\r\n  " + server.url("/mirror2/Block1.7zip") + "  \r\n"))
      << failureText();
  EXPECT_TRUE(readFile(target) == content);
  EXPECT_FALSE(fs::exists(target + ".part"));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "HEAD /mirror1/Block1.7zip");
  EXPECT_EQ(requests[1].method + " " + requests[1].path, "HEAD /mirror2/Block1.7zip");
  EXPECT_EQ(requests[2].method + " " + requests[2].path, "GET /mirror2/Block1.7zip");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("status 404"), std::string::npos) << failures[0];
  ASSERT_FALSE(reports.items.empty());
  EXPECT_EQ(reports.items.back().first, "Downloading Web Media: Block1\r300,000 bytes received, 100% complete");
  EXPECT_EQ(reports.items.back().second, 100);
}

TEST_F(GrabMediaTest, ResumesACutDownloadFromTheRightOffset) {
  const std::string content = blockBytes(500000);
  LoopbackServer::Resource resource = resourceOf(content);
  resource.cutFirstGetAfter = 200000;
  server.set("/Block1.7zip", resource);
  EXPECT_FALSE(grab(server.url("/Block1.7zip"), true));
  EXPECT_FALSE(fs::exists(target));
  ASSERT_EQ(fs::file_size(target + ".part"), 200000u);
  EXPECT_NE(failureText().find("after 200000 of 500000 bytes"), std::string::npos) << failureText();

  server.clearRequests();
  ASSERT_TRUE(grab(server.url("/Block1.7zip"), true)) << failureText();
  EXPECT_TRUE(readFile(target) == content);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].range, "bytes=197952-");
}

TEST_F(GrabMediaTest, RestartsCleanlyWhenTheServerIgnoresTheRange) {
  const std::string content = blockBytes(100000);
  LoopbackServer::Resource resource = resourceOf(content);
  resource.honourRange = false;
  server.set("/Block1.7zip", resource);
  fs::create_directories(folder / "media");
  std::ofstream(target + ".part", std::ios::binary) << std::string(60000, '#');
  ASSERT_TRUE(grab(server.url("/Block1.7zip"), true)) << failureText();
  EXPECT_EQ(server.requests().back().range, "bytes=57952-");
  EXPECT_TRUE(readFile(target) == content);
}

TEST_F(GrabMediaTest, FailsClearlyOnServerFaultsAndKeepsACompleteTarget) {
  LoopbackServer::Resource longer = resourceOf(blockBytes(5000));
  longer.extraBytes = 100;
  server.set("/longer.7zip", longer);
  server.set("/loop1", redirectTo(302, "/loop2"));
  server.set("/loop2", redirectTo(307, server.url("/loop1")));
  server.set("/elsewhere", redirectTo(301, "ftp://127.0.0.1/Block1.7zip"));
  struct Case {
    const char* path;
    const char* failure;
  };
  const Case cases[] = {
      {"/longer.7zip", "more data than the declared length"},
      {"/loop1", "loop"},
      {"/elsewhere", "not HTTP"},
  };
  fs::create_directories(folder / "media");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::ofstream(target, std::ios::binary) << "complete block";
    EXPECT_FALSE(grab(server.url(c.path)));
    EXPECT_NE(failureText().find(c.failure), std::string::npos) << failureText();
    EXPECT_EQ(readFile(target), "complete block");
  }
  // Nobody listening.
  EXPECT_FALSE(grab("http://127.0.0.1:1/Block1.7zip"));
  EXPECT_FALSE(grab(""));
}

TEST_F(GrabMediaTest, TheSystemDownloaderFetchesThroughTheInternetCache) {
  const std::string content = blockBytes(70000);
  server.set("/system/Block1.7zip", resourceOf(content));
  state.systemDownloaderAvailable = true;
  ASSERT_TRUE(grab(server.url("/system/Block1.7zip"))) << failureText();
  EXPECT_TRUE(state.systemDownloaderAvailable);
  EXPECT_TRUE(readFile(target) == content);
  {
    std::lock_guard<std::mutex> guard(state.lock);
    EXPECT_FALSE(state.lastCacheFile.empty());
    EXPECT_NE(state.lastCacheFile, target);
  }
  DWORD value = 0, size = sizeof value;
  ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                         "ReceiveTimeout", RRF_RT_REG_DWORD, nullptr, &value, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 10000u);
  bool sawStatusText = false;
  for (const auto& [text, position] : reports.items)
    sawStatusText |= text.rfind("Downloading Web Media: Block1\r", 0) == 0 && text.size() > 31;
  EXPECT_TRUE(sawStatusText);
}

TEST(SystemDownload, TakesCredentialsOutOfTheLocation) {
  struct Case {
    const char* url;
    bool split;
    const char* plain;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"http://me:secret@host/b.7zip", true, "http://host/b.7zip", "me", "secret"},
      {"https://me:s:x@host:81/", true, "https://host:81/", "me", "s:x"},
      {"http://me@host/b.7zip", false, "", "", ""},
      {"http://host/b@c:d", false, "", "", ""},
      {"ftp://me:secret@host/", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string plain = "unchanged", user, password;
    ASSERT_EQ(splitUrlCredentials(c.url, plain, user, password), c.split);
    if (!c.split) {
      EXPECT_EQ(plain, "unchanged");
      continue;
    }
    EXPECT_EQ(plain, c.plain);
    EXPECT_EQ(user, c.user);
    EXPECT_EQ(password, c.password);
  }
}

}  // namespace
}  // namespace kox::media
