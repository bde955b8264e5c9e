// The web media fetch with the real workers: downloads from a loopback HTTP
// server, the archive library on archives 7-Zip made at build time, and the
// command context test double for the run's variables.
#include "engine/media/web/win/web_media_fetch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/base/error.h"
#include "engine/base/win/handle.h"
#include "engine/media/web/win/testing/loopback_server.h"
#include "engine/media/web/win/web_media_service.h"
#include "engine/script/interpreter/web_media_block.h"
#include "engine/script/command/testing/recording_engine_windows.h"
#include "engine/script/command/testing/test_command_context.h"

namespace kox::media {
namespace {

namespace fs = std::filesystem;
using kox::testing::TestCommandContext;
using media::testing::LoopbackServer;

const fs::path kFixtures = KOX_WEB_FIXTURES;

void handleOneMessage() {
  MSG message;
  if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
  }
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

LoopbackServer::Resource serving(const fs::path& file) {
  LoopbackServer::Resource resource;
  resource.body = readText(file);
  return resource;
}

// The windows' answers, in order; counts what was asked.
struct ScriptedQuestions : WebMediaQuestions {
  std::vector<ExtractChoice> extractAnswers;
  http::Proxy proxyAnswer;
  int proxyAsked = 0, retryAsked = 0, extractAsked = 0;
  std::optional<bool> retryDownload(bool) override {
    ++retryAsked;
    return std::nullopt;
  }
  bool retryWithProxy(http::Proxy& proxy) override {
    if (proxyAsked++ > 0) return false;
    proxy = proxyAnswer;
    return true;
  }
  ExtractChoice afterFailedExtraction() override {
    size_t at = static_cast<size_t>(extractAsked++);
    return at < extractAnswers.size() ? extractAnswers[at] : ExtractChoice::Cancel;
  }
};

class WebMediaFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    root = fs::temp_directory_path() / ("kox-fetch-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root / "setup");
    context.onWaitStep = handleOneMessage;
    context.protection.silent = true;
    context.variables().Put("EXEDIR", (root / "setup").string() + "\\");
    places.mediaDataFolder = (root / "cache" / "{REV}").string() + "\\";
    places.revisionCode = "{REV}";
    places.extraction.tempFolder = (root / "temp").string() + "\\";
    session.transfer.systemDownloaderAvailable = false;  // the engine's own client
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  WebMediaRequest request(const std::string& block, const std::string& urls, const std::string& password = "") {
    return {block + "\\", urls, places.mediaDataFolder + block + ".7zip", password};
  }
  bool fetch(const WebMediaRequest& r, WebMediaQuestions* questions = nullptr) {
    return fetchWebMediaBlock(context, r, session, places, questions);
  }
  std::string fetchError(const WebMediaRequest& r, WebMediaQuestions* questions = nullptr) {
    try {
      fetch(r, questions);
    } catch (const EngineError& error) {
      return error.what();
    }
    return "(no error)";
  }
  fs::path media() const { return fs::path(places.mediaDataFolder); }

  LoopbackServer server;
  fs::path root;
  TestCommandContext context{"Install Files"};
  kox::testing::RecordingEngineWindows windows;
  WebMediaPlaces places;
  WebMediaSession session;
};

TEST_F(WebMediaFetchTest, DownloadsTwoBlocksAndFindsThemCompleteTheNextTime) {
  server.set("/web/web1.7zip", serving(kFixtures / "web1.7zip"));
  server.set("/web/web2.7zip", serving(kFixtures / "web2.7zip"));
  for (const char* block : {"web1", "web2"}) {
    SCOPED_TRACE(block);
    const std::string name = std::string(block) + ".7zip";
    ASSERT_TRUE(fetch(request(block, server.url("/gone/" + name) + "\r\n" + server.url("/web/" + name))));
    EXPECT_TRUE(fs::exists(media() / block / "{REV}"));
    EXPECT_FALSE(fs::exists(root / "temp" / "keld" / block));
    EXPECT_FALSE(fs::exists(media() / name));  // a downloaded archive goes once extracted
  }
  // The archive's top folder lands in the block's folder.
  EXPECT_EQ(readText(media() / "web1" / "readme.txt"), "first block\n");
  EXPECT_EQ(readText(media() / "web1" / "sub" / "notes.txt"), "first block, below\n");
  EXPECT_EQ(readText(media() / "web2" / "two.txt"), "second block\n");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].method + " " + requests[0].path, "HEAD /gone/web1.7zip");
  EXPECT_EQ(requests[2].method + " " + requests[2].path, "GET /web/web1.7zip");

  server.clearRequests();
  EXPECT_TRUE(fetch(request("web1", server.url("/web/web1.7zip"))));
  EXPECT_TRUE(fetch(request("web2", server.url("/web/web2.7zip"))));
  EXPECT_TRUE(server.requests().empty());

  context.variables().Put("REMOVE", "TRUE");
  EXPECT_TRUE(fetch(request("web3", server.url("/web/web3.7zip"))));
  EXPECT_FALSE(fs::exists(media() / "web3"));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebMediaFetchTest, AnArchiveBesideTheSetupIsExtractedAndStays) {
  fs::copy_file(kFixtures / "web1.7zip", root / "setup" / "web1.7zip");
  ASSERT_TRUE(fetch(request("web1", server.url("/web/web1.7zip"))));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(fs::exists(root / "setup" / "web1.7zip"));
  EXPECT_TRUE(fs::exists(media() / "web1" / "{REV}"));
  EXPECT_EQ(readText(media() / "web1" / "readme.txt"), "first block\n");
}

TEST_F(WebMediaFetchTest, AWrongPasswordEndsSilentRunsWithTheExtractionFailure) {
  fs::copy_file(kFixtures / "locked.7zip", root / "setup" / "locked.7zip");
  EXPECT_EQ(fetchError(request("locked", server.url("/web/locked.7zip"), "wrong")),
            "Unable to extract installation data downloaded from the web");
  EXPECT_EQ(context.readVariable("KELD_IsCancelled"), "TRUE");
  EXPECT_FALSE(fs::exists(media() / "locked"));
  EXPECT_TRUE(fs::exists(root / "setup" / "locked.7zip"));
  // Ten attempts of an archive that cannot be opened, then the end.
  EXPECT_EQ(session.failures.size(), 10u);

  // The right password opens it.
  context.variables().Put("KELD_IsCancelled", "FALSE");
  ASSERT_TRUE(fetch(request("locked", server.url("/web/locked.7zip"), "Secret")));
  EXPECT_EQ(readText(media() / "locked" / "inside.txt"), "behind a password\n");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebMediaFetchTest, AFreshDownloadReplacesALocalArchiveThatFailed) {
  context.protection.silent = false;
  fs::copy_file(kFixtures / "locked.7zip", root / "setup" / "locked.7zip");
  server.set("/web/locked.7zip", serving(kFixtures / "locked.7zip"));
  ScriptedQuestions questions;
  questions.extractAnswers = {WebMediaQuestions::ExtractChoice::Extract, WebMediaQuestions::ExtractChoice::Download};
  // The download is the same locked archive, so it fails alike: what counts
  // is the path the choices take.
  WebMediaRequest r = request("locked", server.url("/web/locked.7zip"), "wrong");
  EXPECT_EQ(fetchError(r, &questions), "Unable to extract installation data downloaded from the web");
  // Asked after ten attempts (Extract), after the eleventh (Download), then
  // after the downloaded copy's ten attempts (Cancel).
  EXPECT_EQ(questions.extractAsked, 3);
  ASSERT_EQ(session.failedLocalArchives.size(), 1u);
  EXPECT_EQ(session.failedLocalArchives[0], toUpperAscii((root / "setup" / "locked.7zip").string()));
  EXPECT_TRUE(fs::exists(root / "setup" / "locked.7zip"));  // never deleted
  EXPECT_EQ(server.requests().size(), 2u);                    // HEAD and GET of the fresh download
  EXPECT_TRUE(fs::exists(media() / "locked.7zip"));          // kept: only a good extraction removes it
}

TEST_F(WebMediaFetchTest, AFailedDownloadAsksForAProxyOrEndsSilentRuns) {
  EXPECT_EQ(fetchError(request("web1", "http://127.0.0.1:1/web1.7zip\r\nhttp://far.example/web1.7zip")),
            "Unable to download installation data from the web");

  // The loopback server stands in for the proxy the user types in.
  context.protection.silent = false;
  server.set("http://far.example/web1.7zip", serving(kFixtures / "web1.7zip"));
  ScriptedQuestions questions;
  questions.proxyAnswer = {"127.0.0.1", std::to_string(server.port()), "user", "pass"};
  ASSERT_TRUE(fetch(request("web1", "http://far.example/web1.7zip"), &questions));
  EXPECT_EQ(questions.proxyAsked, 1);
  EXPECT_EQ(session.proxy.server, "127.0.0.1");  // kept for the later downloads of the run
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].raw.find("Proxy-Authorization: Basic dXNlcjpwYXNz"), std::string::npos);
  EXPECT_TRUE(fs::exists(media() / "web1" / "{REV}"));
}

TEST_F(WebMediaFetchTest, BlockFoldersStayInsideTheMediaDataFolder) {
  for (const char* folder : {"..\\", "a\\..\\..\\", "C:\\x\\", "\\x\\", "web1"}) {
    SCOPED_TRACE(folder);
    WebMediaRequest r{folder, server.url("/x"), places.mediaDataFolder + "x.7zip", ""};
    EXPECT_EQ(fetchError(r), "Unable to download installation data from the web");
  }
  EXPECT_TRUE(server.requests().empty());
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(WebMediaFetchTest, TheOfflineBlockCompletesWhenTheSetupHasNoOfflineMedia) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_TRUE(fs::exists(media() / "OFFLINE" / "{REV}"));
}

// Offline files keep their "offline\" level in the cache; merge-module files
// lose the "mergemod\" level. No server is involved.
TEST_F(WebMediaFetchTest, OfflineMediaAreMovedIntoTheCacheByTheLayout) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  const fs::path data = root / "setup" / "data";
  writeFile(data / "offline" / "product.msi", "msi");
  writeFile(data / "offline" / "sub" / "deep" / "file.cab", "cab");
  writeFile(data / "mergemod" / "root.msm", "root msm");
  writeFile(data / "mergemod" / "sub" / "mm.msm", "sub msm");
  // A name the code page cannot hold is placed under its own long name.
  const fs::path wideName = fs::path(L"\u4e2d\u6587.txt");
  writeFile(data / "offline" / wideName, "wide");
  std::vector<std::string> compressed;
  places.applyCompression = [&](const std::string& path) { compressed.push_back(path); };
  context.variables().Put("KELD_COMPRESS_INSTALLER_CACHE", "TRUE");

  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_TRUE(fs::exists(media() / "OFFLINE" / "{REV}"));
  EXPECT_EQ(readText(media() / "offline" / "product.msi"), "msi");
  EXPECT_EQ(readText(media() / "offline" / "sub" / "deep" / "file.cab"), "cab");
  EXPECT_EQ(readText(media() / "offline" / wideName), "wide");
  EXPECT_EQ(readText(media() / "root.msm"), "root msm");
  EXPECT_EQ(readText(media() / "sub" / "mm.msm"), "sub msm");
  EXPECT_FALSE(fs::exists(media() / "mergemod"));
  // Moved: the setup's media folder is emptied file by file.
  for (const auto& gone : {data / "offline" / "product.msi", data / "offline" / "sub" / "deep" / "file.cab",
                           data / "offline" / wideName, data / "mergemod" / "root.msm", data / "mergemod" / "sub" / "mm.msm"})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(server.requests().empty());
  // Each placed file got the cache compression.
  const std::string cabTarget = (media() / "offline" / "sub" / "deep" / "file.cab").string();
  EXPECT_EQ(std::count(compressed.begin(), compressed.end(), cabTarget), 1);
  EXPECT_GE(compressed.size(), 5u);
  // Progress: "<file name>, <position>% complete"; the merge-module folder's
  // own file comes last of five.
  bool named = false;
  for (const auto& report : context.progress()) named = named || report.text == "root.msm, 81% complete";
  EXPECT_TRUE(named);

  // A complete block is not copied again.
  writeFile(data / "offline" / "product.msi", "newer msi");
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(data / "offline" / "product.msi"), "newer msi");

  // Without the marker, what is in the cache already stays as it is (also a
  // differing file); only what is missing there is brought over.
  fs::remove(media() / "OFFLINE" / "{REV}");
  writeFile(data / "offline" / "extra.txt", "extra");
  compressed.clear();
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(media() / "offline" / "product.msi"), "msi");
  EXPECT_EQ(readText(data / "offline" / "product.msi"), "newer msi");
  EXPECT_EQ(readText(media() / "offline" / "extra.txt"), "extra");
  EXPECT_FALSE(fs::exists(data / "offline" / "extra.txt"));
  const std::string extraTarget = (media() / "offline" / "extra.txt").string();
  const std::string msiTarget = (media() / "offline" / "product.msi").string();
  EXPECT_EQ(std::count(compressed.begin(), compressed.end(), extraTarget), 1);
  EXPECT_EQ(std::count(compressed.begin(), compressed.end(), msiTarget), 0);
}

TEST_F(WebMediaFetchTest, ASetupThatKeepsItsSourcesHasItsOfflineMediaCopied) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  places.keepSetupMedia = true;
  writeFile(root / "setup" / "data" / "offline" / "product.msi", "msi");
  writeFile(root / "setup" / "data" / "mergemod" / "a.msm", "msm");
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(media() / "offline" / "product.msi"), "msi");
  EXPECT_EQ(readText(media() / "a.msm"), "msm");
  EXPECT_EQ(readText(root / "setup" / "data" / "offline" / "product.msi"), "msi");
  EXPECT_EQ(readText(root / "setup" / "data" / "mergemod" / "a.msm"), "msm");
}

TEST_F(WebMediaFetchTest, OfflineMediaBesideTheDataFolderAreTakenFromItsParent) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  fs::create_directories(root / "setup" / "data");
  writeFile(root / "setup" / "offline" / "product.msi", "msi");
  writeFile(root / "setup" / "mergemod" / "x" / "a.msm", "msm");
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(media() / "offline" / "product.msi"), "msi");
  EXPECT_EQ(readText(media() / "x" / "a.msm"), "msm");
  EXPECT_FALSE(fs::exists(root / "setup" / "offline" / "product.msi"));
}

// A file that can be neither moved nor copied ends the copy with text 12;
// what was placed before it stays, and a later run completes the block.
TEST_F(WebMediaFetchTest, AnOfflineFileThatCannotBePlacedFailsTheCopy) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  const fs::path data = root / "setup" / "data";
  writeFile(data / "mergemod" / "a.msm", "msm");
  writeFile(data / "mergemod" / "locked.msm", "locked");
  {
    // Held open without sharing: neither a move nor a copy can take it.
    win::UniqueHandle held(CreateFileW((data / "mergemod" / "locked.msm").wstring().c_str(),
                                       GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(fetchError(request("OFFLINE", "")), "Unable to copy installation data to local folders");
  }
  EXPECT_FALSE(fs::exists(media() / "OFFLINE"));  // removed while empty
  EXPECT_FALSE(fs::exists(media() / "locked.msm"));
  ASSERT_FALSE(session.failures.empty());
  EXPECT_NE(session.failures.back().find("locked.msm"), std::string::npos);

  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(media() / "a.msm"), "msm");
  EXPECT_EQ(readText(media() / "locked.msm"), "locked");
  EXPECT_TRUE(fs::exists(media() / "OFFLINE" / "{REV}"));

  // A folder standing where an offline file must go blocks it just the same;
  // the block folder, which holds offline files, stays.
  fs::remove(media() / "OFFLINE" / "{REV}");
  writeFile(data / "offline" / "blocked.cab", "cab");
  fs::create_directories(media() / "offline" / "blocked.cab");
  writeFile(media() / "offline" / "other.cab", "other");
  EXPECT_EQ(fetchError(request("OFFLINE", "")), "Unable to copy installation data to local folders");
  EXPECT_FALSE(fs::exists(media() / "OFFLINE" / "{REV}"));
  EXPECT_TRUE(fs::exists(data / "offline" / "blocked.cab"));
}

// COPYWEBLOCK keeps a copy of the outer package (SFXPATH + SFXFILE) beside
// the offline media, and of each downloaded archive; a copy of the same size
// is left alone.
TEST_F(WebMediaFetchTest, CopyWebLockKeepsCopiesOfThePackageAndTheDownloadedArchives) {
  context.executableFolderPath = (root / "setup").string() + "\\";
  writeFile(root / "outer" / "Package.exe", "outer package");
  const fs::path weblock = root / "weblock" / "deeper";
  context.variables().Put("SFXPATH", (root / "outer").string());
  context.variables().Put("SFXFILE", "PACKAGE.EXE");
  context.variables().Put("COPYWEBLOCK", weblock.string());
  std::vector<std::string> compressed;
  places.applyCompression = [&](const std::string& path) { compressed.push_back(path); };
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(weblock / "Package.exe"), "outer package");
  bool folderCompressionSet =
      std::find(compressed.begin(), compressed.end(), weblock.string() + "\\") != compressed.end();
  EXPECT_TRUE(folderCompressionSet);

  // Same size: not copied again.
  writeFile(weblock / "Package.exe", "OUTER PACKAGE");
  fs::remove(media() / "OFFLINE" / "{REV}");
  ASSERT_TRUE(fetch(request("OFFLINE", "")));
  EXPECT_EQ(readText(weblock / "Package.exe"), "OUTER PACKAGE");

  // A downloaded archive.
  server.set("/web/web1.7zip", serving(kFixtures / "web1.7zip"));
  places.extraction.copyWebLock = weblock.string();
  ASSERT_TRUE(fetch(request("web1", server.url("/web/web1.7zip"))));
  EXPECT_EQ(readText(weblock / "web1.7zip"), readText(kFixtures / "web1.7zip"));
  EXPECT_FALSE(fs::exists(media() / "web1.7zip"));
  EXPECT_EQ(readText(media() / "web1" / "readme.txt"), "first block\n");
}

TEST_F(WebMediaFetchTest, FetchedBlocksFollowAChangeOfAllUsers) {
  server.set("/web1.7zip", serving(kFixtures / "web1.7zip"));
  server.set("/web2.7zip", serving(kFixtures / "web2.7zip"));
  WebMediaRun run;
  run.revisionCode = "{REV}";
  run.cacheRoot = [this](bool allUsers) { return (root / (allUsers ? "all" : "user")).string(); };
  run.extraction = places.extraction;
  std::vector<std::string> compressed;
  run.setCompression = [&](const std::string& folder, bool on) { compressed.push_back(folder + (on ? " on" : " off")); };
  WebMediaService service(run);
  service.session().transfer.systemDownloaderAvailable = false;
  const WebMediaBlock web1{"web1", "C:\\elsewhere\\web1.7zip", server.url("/web1.7zip"), ""};
  const WebMediaBlock web2{"web2", "C:\\elsewhere\\web2.7zip", server.url("/web2.7zip"), ""};

  context.variables().Put("ALLUSERS", "FALSE");
  service.fetch(context, "web1\\", web1, nullptr);
  EXPECT_EQ(service.mediaDataFolder(), (root / "user" / "{REV}").string() + "\\");
  EXPECT_EQ(readText(root / "user" / "{REV}" / "web1" / "readme.txt"), "first block\n");
  EXPECT_FALSE(fs::exists("C:\\elsewhere\\web1.7zip"));

  context.variables().Put("ALLUSERS", "TRUE");
  context.variables().Put("KELD_COMPRESS_INSTALLER_CACHE", "TRUE");
  compressed.clear();
  service.fetch(context, "web2\\", web2, nullptr);
  const fs::path all = root / "all" / "{REV}";
  EXPECT_EQ(readText(all / "web1" / "readme.txt"), "first block\n");
  EXPECT_TRUE(fs::exists(all / "web1" / "{REV}"));
  EXPECT_FALSE(fs::exists(root / "user" / "{REV}" / "web1"));
  EXPECT_EQ(readText(all / "web2" / "two.txt"), "second block\n");
  EXPECT_FALSE(compressed.empty());
  EXPECT_EQ(compressed.front(), all.string() + "\\ on");

  server.clearRequests();
  service.fetch(context, "web1\\", web1, nullptr);  // moved with its marker: complete
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace kox::media
