// A web build run for real under Wine against an HTTP server on 127.0.0.1:
// its recorded commands fetch their web media blocks (downloaded, extracted,
// marked complete), a second run finds them complete, and a silent run that
// reaches no server fails with the download failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/media/web/win/testing/loopback_server.h"
#include "tests/e2e/script_package.h"
#include "tests/e2e/script_setup.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {
namespace {

using media::testing::LoopbackServer;

const std::string kStub = KOX_STUB_PATH;
const std::string kLibrary = KOX_LIB_PATH;
const std::string kArchive = KOX_FIXTURE_ARCHIVE;
const std::string kWork = KOX_WORK_FOLDER;
const std::string kWebFixtures = KOX_WEB_FIXTURES;

LoopbackServer::Resource fileResource(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  LoopbackServer::Resource resource;
  resource.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return resource;
}

// Two blocks, each with an "Install Files" command that uses it. The exit
// code is 7, or 14 when a fetch failed (ABORTONERROR "FALSE" lets the script
// go on with ABORTEDONERROR "TRUE").
Package webBuild(const std::string& cache, const std::string& urls1, const std::string& urls2) {
  Package package({setVariable("OVERRIDECACHE", cache), setVariable("ABORTONERROR", "FALSE"), setVariable("CODE", "7"),
                   command("Web Media Block", {"web1", urls1}),
                   command("Install Files", {"*.*", "", "C:\\App"}),
                   command("Web Media Block", {"web2", urls2}),
                   command("Install Files", {"*.*", "", "C:\\App"}),
                   ifCommand("ABORTEDONERROR", "0", "TRUE"), setVariable("CODE", "14"), command("End"),
                   exitWith("$CODE$")});
  package.buildMode = "2";
  package.mediaFolders = {"", "", "", "", "web1\\", "", "web2\\"};
  package.commandHeaders = {"0A1B2C3D", "4", "0A1B2C3E", "6"};
  return package;
}

std::vector<std::string> requestLines(LoopbackServer& server) {
  std::vector<std::string> lines;
  for (const auto& r : server.requests()) lines.push_back(r.method + " " + r.path);
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Through the system downloader, as a setup runs by default. (Wine's takes a
// 404 page for the file, so the fall-through to a second location and the
// resume are tested with the engine's own client in kox_web_win_tests.)
TEST(WebMedia, ASilentWebBuildFetchesItsBlocksOnce) {
  LoopbackServer server;
  server.set("/web1.7zip", fileResource(kWebFixtures + "\\web1.7zip"));
  server.set("/web2.7zip", fileResource(kWebFixtures + "\\web2.7zip"));
  ScriptSetupFolder setup(kWork + "web-fetch", kStub, kLibrary, kArchive);
  const std::string cache = setup.folder() + "cache\\";
  setup.write(webBuild(cache, server.url("/web1.7zip"), server.url("/web2.7zip")));
  RunResult first = setup.run("/s");
  ASSERT_FALSE(first.timedOut);
  EXPECT_EQ(first.exitCode, 7u);
  auto requests = requestLines(server);
  EXPECT_TRUE(contains(requests, "GET /web1.7zip"));
  EXPECT_TRUE(contains(requests, "GET /web2.7zip"));
  EXPECT_TRUE(first.boxes.empty());
  // The web media folder in the engine cache: the blocks, extracted and marked complete.
  const std::string media = cache + kRevision + "\\";
  EXPECT_TRUE(fileExists(media + "web1\\readme.txt"));
  EXPECT_TRUE(fileExists(media + "web1\\sub\\notes.txt"));
  EXPECT_TRUE(fileExists(media + "web2\\two.txt"));
  EXPECT_TRUE(fileExists(media + "web1\\" + kRevision));
  EXPECT_TRUE(fileExists(media + "web2\\" + kRevision));
  EXPECT_FALSE(fileExists(media + "web1.7zip"));

  server.clearRequests();
  RunResult second = setup.run("/s");
  EXPECT_EQ(second.exitCode, 7u);
  EXPECT_TRUE(server.requests().empty()) << "complete blocks are not fetched again";
}

TEST(WebMedia, ASilentRunWithoutAServerFailsWithoutAWindow) {
  ScriptSetupFolder setup(kWork + "web-none", kStub, kLibrary, kArchive);
  setup.write(webBuild(setup.folder() + "cache\\", "http://127.0.0.1:1/web1.7zip", "http://127.0.0.1:1/web2.7zip"));
  RunResult result = setup.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 14u);
  EXPECT_TRUE(result.boxes.empty());

  // With ABORTONERROR "TRUE" (the default) the failed fetch ends the script
  // as a runtime error: no window in a silent run, and an exit code that
  // never says success.
  ScriptSetupFolder aborting(kWork + "web-none-abort", kStub, kLibrary, kArchive);
  Package package = webBuild(aborting.folder() + "cache\\", "http://127.0.0.1:1/web1.7zip", "http://127.0.0.1:1/web2.7zip");
  package.commands.at(1) = setVariable("ABORTONERROR", "TRUE");
  aborting.write(package);
  result = aborting.run("/s");
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 11u);
  EXPECT_TRUE(result.boxes.empty());
}

}  // namespace
}  // namespace kox::e2e
