// The HTTP client's transfer over a scripted server: each connection gets the
// answer the script gives for its request, in small pieces, and the file is
// a real one in a temporary folder.
#include "engine/media/web/http_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/error.h"
#include "engine/media/web/posix_transport.h"

namespace kox::media::http {
namespace {

namespace fs = std::filesystem;

// One record per request sent, in the order they were sent, for the tests to check.
struct Seen {
  std::string endpoint;  // host:port connected to
  std::string request;
};

// Answers a request; the connection closes after the answer.
using Handler = std::function<std::string(const std::string& endpoint, const std::string& request)>;

// sendAll logs the request and computes the whole answer at once; receive then hands it out piece
// by piece until it is used up.
class ScriptedConnection final : public Connection {
 public:
  ScriptedConnection(std::vector<Seen>& log, std::string endpoint, const Handler& handler)
      : log_(log), endpoint_(std::move(endpoint)), handler_(handler) {}
  void sendAll(const std::string& bytes) override {
    log_.push_back({endpoint_, bytes});
    answer_ = handler_(endpoint_, bytes);
  }
  // Up to 1000 bytes at a time; a kPacketEnd in the answer ends a receive
  // there, as the end of a network packet would.
  size_t receive(char* buffer, size_t size) override {
    // The "!reset" answer makes every receive throw, as a dropped connection would.
    if (answer_ == "!reset") throw EngineError("connection reset by peer");
    // A marker at the read position is skipped, so marker bytes never reach the client.
    if (answer_.compare(at_, kPacketEnd.size(), kPacketEnd) == 0) at_ += kPacketEnd.size();
    // n is the smallest of the caller's size, the bytes left, 1000 and the distance to the next
    // marker; with no marker find gives npos, which is too large to win. At the end n is 0, which
    // the client reads as a closed connection.
    size_t n = std::min({size, answer_.size() - at_, size_t{1000}, answer_.find(kPacketEnd, at_) - at_});
    std::copy_n(answer_.data() + at_, n, buffer);
    at_ += n;
    return n;
  }
  static constexpr std::string_view kPacketEnd = "\x01packet end\x01";

 private:
  std::vector<Seen>& log_;
  std::string endpoint_;
  // Refers to the connector's handler, so the connector must outlive its connections, as it does
  // within each test.
  const Handler& handler_;
  std::string answer_;
  size_t at_ = 0;
};

class ScriptedConnector final : public Connector {
 public:
  explicit ScriptedConnector(Handler handler) : handler_(std::move(handler)) {}
  std::unique_ptr<Connection> connect(const std::string& host, uint16_t port) override {
    std::string endpoint = host + ":" + std::to_string(port);
    // The host "unreachable" throws before any request is logged.
    if (host == "unreachable") throw EngineError("connecting to " + endpoint + " failed: refused");
    return std::make_unique<ScriptedConnection>(log, endpoint, handler_);
  }
  std::vector<Seen> log;

 private:
  Handler handler_;
};

std::string requestLine(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// Searching for CRLF before the name never matches the request line; the 4 skipped characters are
// the CRLF and ": ". An absent header gives "", which the tests read as "not sent".
std::string headerOf(const std::string& request, const std::string& name) {
  size_t at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return request.substr(at, request.find("\r\n", at) - at);
}

// The content of a block: 10,000 bytes that differ from position to position.
std::string blockBytes(size_t size = 10000) {
  std::string bytes(size, '\0');
  // The i/251 term keeps the content from repeating every 26 bytes, so bytes written at the wrong
  // offset show up in the comparisons.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

// A server for one file with HEAD, GET and "Range: bytes=N-".
std::string serveFile(const std::string& request, const std::string& content, bool honourRange = true) {
  // rfind at position 0 tests only for the prefix.
  bool head = request.rfind("HEAD ", 0) == 0;
  std::string range = headerOf(request, "Range");
  if (!range.empty() && honourRange) {
    // substr(6) skips "bytes=", and stoull stops at the "-".
    uint64_t start = std::stoull(range.substr(6));
    // A start at or past the end answers 416, the case that makes the client start afresh.
    if (start >= content.size()) return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
    std::string rest = content.substr(start);
    // The range always runs to the last byte, so its last + 1 equals its total.
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
           std::to_string(content.size() - 1) + "/" + std::to_string(content.size()) +
           "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n\r\n" + (head ? "" : rest);
  }
  // HEAD answers carry the length but no body.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content.size()) + "\r\n\r\n" + (head ? "" : content);
}

class HttpTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    // The process id and counter keep test processes and successive tests from sharing a folder;
    // remove_all clears anything left from an earlier run.
    folder = fs::temp_directory_path() / ("kox-http-transfer-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    target = (folder / "block.7zip").string();
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string partial() const { return target + ".part"; }

  // Each call makes a new client and file over the same target, so a second run sees the partial
  // file the first one left.
  TransferResult run(ScriptedConnector& connector, const std::string& url, bool resume = false, Proxy proxy = {},
                     TransferProgress progress = {}) {
    HttpClient client(connector);
    PosixDownloadFile file(target);
    return client.transfer(url, file, proxy, resume, progress);
  }

  fs::path folder;
  std::string target;
};

TEST_F(HttpTransferTest, DownloadsWithHeadThenGetAndReportsGroupedByteCounts) {
  const std::string content = blockBytes(1234567);
  ScriptedConnector server([&](const std::string&, const std::string& request) { return serveFile(request, content); });
  std::vector<std::pair<int, std::string>> reports;
  TransferResult result = run(server, "http://media.example:8080/b1.7zip", false, {}, [&](int position, const std::string& text) {
    reports.emplace_back(position, text);
    return true;
  });
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(read(target), content);
  EXPECT_FALSE(fs::exists(partial()));
  ASSERT_EQ(server.log.size(), 2u);
  EXPECT_EQ(requestLine(server.log[0].request), "HEAD /b1.7zip HTTP/1.1");
  EXPECT_EQ(requestLine(server.log[1].request), "GET /b1.7zip HTTP/1.1");
  EXPECT_EQ(server.log[1].endpoint, "media.example:8080");
  EXPECT_EQ(headerOf(server.log[1].request, "Range"), "");
  EXPECT_EQ(headerOf(server.log[1].request, "User-Agent"), "Mozilla/3.0 (compatible)");
  ASSERT_FALSE(reports.empty());
  // The last report carries both the grouped count and 100%.
  EXPECT_EQ(reports.back(), std::make_pair(100, std::string("1,234,567 bytes received, 100% complete")));
  // The positions must never go down.
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
}

TEST_F(HttpTransferTest, AFailingHeadEndsTheLocationBeforeAnyGet) {
  write(partial(), "keep me");
  ScriptedConnector server([](const std::string&, const std::string&) {
    return std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
  });
  TransferResult result = run(server, "http://host/missing.7zip", true);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.status, 404);
  // Only the HEAD was sent.
  EXPECT_EQ(server.log.size(), 1u);
  EXPECT_EQ(read(partial()), "keep me");
  EXPECT_FALSE(fs::exists(target));

  ScriptedConnector nobody([](const std::string&, const std::string&) { return std::string(); });
  // The connect throws for "unreachable", and "https" is refused before connecting; neither logs a
  // request.
  EXPECT_FALSE(run(nobody, "http://unreachable/x").ok);
  EXPECT_FALSE(run(nobody, "https://host/x").ok);  // no TLS here; the system downloader fetches those
  EXPECT_TRUE(nobody.log.empty());
}

TEST_F(HttpTransferTest, ResumesFromTheRangeStartOrStartsAfresh) {
  const std::string content = blockBytes(20000);
  struct Case {
    const char* name;
    size_t partialSize;
    bool resume;
    bool honourRange;
    const char* range;  // the GET's Range header
    bool resumed;
  };
  // 7952 is 10000 less the 2048 overlap; a server that ignores the range answers 200, so the file
  // is rewritten and resumed stays false.
  const Case cases[] = {
      {"resumed 10,000 bytes", 10000, true, true, "bytes=7952-", true},
      {"2,048 bytes are fetched again", 2048, true, true, "", false},
      {"2,049 bytes resume from byte 1", 2049, true, true, "bytes=1-", true},
      {"no resume asked", 10000, false, true, "", false},
      {"server ignores the range", 10000, true, false, "bytes=7952-", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The partial file's tail is damaged; the overlap fetched again repairs it.
    std::string damaged = content.substr(0, c.partialSize);
    // The last 100 bytes are damaged; the 2048-byte overlap re-fetched covers them, and a whole
    // download writes over them anyway.
    std::fill(damaged.end() - std::min<size_t>(100, damaged.size()), damaged.end(), '#');
    write(partial(), damaged);
    ScriptedConnector server(
        [&](const std::string&, const std::string& request) { return serveFile(request, content, c.honourRange); });
    TransferResult result = run(server, "http://host/b.7zip", c.resume);
    ASSERT_TRUE(result.ok) << result.failure;
    EXPECT_EQ(result.resumed, c.resumed);
    ASSERT_EQ(server.log.size(), 2u);
    EXPECT_EQ(headerOf(server.log[1].request, "Range"), c.range);
    EXPECT_TRUE(read(target) == content);
    EXPECT_FALSE(fs::exists(partial()));
    // Removing the target lets the next case start with only its own partial file.
    fs::remove(target);
  }
}

TEST_F(HttpTransferTest, APartialFileLongerThanTheResourceStartsAfresh) {
  const std::string content = blockBytes(5000);
  write(partial(), blockBytes(9000));
  ScriptedConnector server([&](const std::string&, const std::string& request) { return serveFile(request, content); });
  TransferResult result = run(server, "http://host/b.7zip", true);
  ASSERT_TRUE(result.ok) << result.failure;
  // HEAD, the 416 range GET, then the plain GET.
  ASSERT_EQ(server.log.size(), 3u);
  EXPECT_EQ(headerOf(server.log[1].request, "Range"), "bytes=6952-");
  EXPECT_EQ(headerOf(server.log[2].request, "Range"), "");
  EXPECT_TRUE(read(target) == content);
}

TEST_F(HttpTransferTest, ABrokenDownloadKeepsItsPartForTheNextResumeAndNeverTheTarget) {
  const std::string content = blockBytes(30000);
  write(target, "the complete block of an earlier run");
  int gets = 0;
  ScriptedConnector server([&](const std::string&, const std::string& request) {
    std::string answer = serveFile(request, content);
    // The first GET's answer is cut after the header and 12000 body bytes, so the connection
    // closes in the middle of the body.
    if (request.rfind("GET ", 0) == 0 && ++gets == 1) return answer.substr(0, answer.find("\r\n\r\n") + 4 + 12000);
    return answer;
  });
  TransferResult broken = run(server, "http://host/b.7zip", true);
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.failure.find("after 12000 of 30000 bytes"), std::string::npos) << broken.failure;
  EXPECT_EQ(read(target), "the complete block of an earlier run");
  // The partial file holds exactly the 12000 bytes received.
  EXPECT_EQ(read(partial()), content.substr(0, 12000));

  TransferResult resumed = run(server, "http://host/b.7zip", true);
  ASSERT_TRUE(resumed.ok) << resumed.failure;
  // 12000 less 2048 gives 9952.
  EXPECT_EQ(headerOf(server.log.back().request, "Range"), "bytes=9952-");
  EXPECT_TRUE(read(target) == content);
}

TEST_F(HttpTransferTest, FailsWithoutTouchingTheTargetOnServerFaults) {
  const std::string content = blockBytes(3000);
  struct Case {
    const char* name;
    Handler handler;
    const char* failure;
  };
  const Case cases[] = {
      {"body longer than declared",
       [&](const std::string&, const std::string& request) {
         return serveFile(request, content) + (request.rfind("GET", 0) == 0 ? "trailing bytes" : "");
       },
       "more data than the declared length"},
      {"more data after the declared body, in a packet of its own",
       [&](const std::string&, const std::string& request) {
         // The marker puts the extra bytes in a receive of their own, after the parser has reached
         // Done.
         return serveFile(request, content) +
                (request.rfind("GET", 0) == 0 ? std::string(ScriptedConnection::kPacketEnd) + "trailing bytes" : "");
       },
       "more data than the declared length"},
      {"redirect loop",
       [](const std::string&, const std::string& request) {
         return std::string(requestLine(request).find("/a ") != std::string::npos ? "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\n"
                                                                                 : "HTTP/1.1 301 Moved\r\nLocation: http://host/a\r\n\r\n");
       },
       "loop"},
      {"redirect to another scheme",
       [](const std::string&, const std::string&) { return std::string("HTTP/1.1 302 Found\r\nLocation: file:///c:/boot.ini\r\n\r\n"); },
       "not HTTP"},
      {"range not asked for",
       [&](const std::string&, const std::string& request) {
         if (request.rfind("HEAD", 0) == 0) return serveFile(request, content);
         // resume is false, so this 206 answers a GET that carried no range.
         return std::string("HTTP/1.1 206 Partial\r\nContent-Range: bytes 100-2999/3000\r\nContent-Length: 2900\r\n\r\n") +
                content.substr(100);
       },
       "not asked for"},
      {"status on the GET", [&](const std::string&, const std::string& request) {
         return request.rfind("HEAD", 0) == 0 ? serveFile(request, content)
                                              : std::string("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n");
       }, "status 503"},
      {"connection reset", [&](const std::string&, const std::string& request) {
         return request.rfind("HEAD", 0) == 0 ? serveFile(request, content) : std::string("!reset");
       }, "connection reset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, so a case that touched it would fail its own check.
    write(target, "complete");
    ScriptedConnector server(c.handler);
    TransferResult result = run(server, "http://host/a", false);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.failure.find(c.failure), std::string::npos) << result.failure;
    EXPECT_EQ(read(target), "complete");
    // Each case allows at most the HEAD, the GET and kMaxRedirects further hops.
    EXPECT_LE(server.log.size(), 2u + kMaxRedirects);
  }
}

TEST_F(HttpTransferTest, FollowsRedirectsAndChunkedBodies) {
  const std::string content = blockBytes(7000);
  ScriptedConnector server([&](const std::string&, const std::string& request) {
    std::string line = requestLine(request);
    // The relative "../new/b.7zip" resolves against /old/ to /new/b.7zip; HEAD and GET each follow
    // it, giving four requests.
    if (line.find(" /old/b.7zip ") != std::string::npos) return std::string("HTTP/1.1 302 Found\r\nLocation: ../new/b.7zip\r\n\r\n");
    if (line.find(" /new/b.7zip ") == std::string::npos) return std::string("HTTP/1.1 404 Not Found\r\n\r\n");
    // The HEAD answer declares a chunked body but sends none.
    if (line.rfind("HEAD", 0) == 0) return std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    std::string body;
    for (size_t at = 0; at < content.size(); at += 3000) {
      std::string piece = content.substr(at, 3000);
      char size[16];
      // Chunk sizes are written in hex; 7000 bytes give chunks of 3000, 3000 and 1000.
      std::snprintf(size, sizeof size, "%zx", piece.size());
      body += std::string(size) + "\r\n" + piece + "\r\n";
    }
    // The zero-size chunk ends the body.
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + body + "0\r\n\r\n";
  });
  TransferResult result = run(server, "http://host/old/b.7zip");
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_TRUE(read(target) == content);
  ASSERT_EQ(server.log.size(), 4u);
  EXPECT_EQ(requestLine(server.log[1].request), "HEAD /new/b.7zip HTTP/1.1");
}

TEST_F(HttpTransferTest, GoesThroughTheProxyWithItsCredentials) {
  const std::string content = blockBytes(100);
  ScriptedConnector server([&](const std::string&, const std::string& request) { return serveFile(request, content); });
  TransferResult result = run(server, "http://far.example/b.7zip", false, Proxy{"proxy.lan", "3128", "user", "pass"});
  ASSERT_TRUE(result.ok) << result.failure;
  ASSERT_EQ(server.log.size(), 2u);
  for (const Seen& seen : server.log) {
    EXPECT_EQ(seen.endpoint, "proxy.lan:3128");
    // The expected value is the header the client builds from the user and password given.
    EXPECT_EQ(headerOf(seen.request, "Proxy-Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(headerOf(seen.request, "Host"), "far.example");
  }
  // Through a proxy, the request line carries the absolute URL.
  EXPECT_EQ(requestLine(server.log[1].request), "GET http://far.example/b.7zip HTTP/1.1");

  ScriptedConnector unused([](const std::string&, const std::string&) { return std::string(); });
  // A port that is not a number makes the proxy unusable, so nothing is connected.
  TransferResult badPort = run(unused, "http://far.example/b.7zip", false, Proxy{"proxy.lan", "port", "", ""});
  EXPECT_FALSE(badPort.ok);
  EXPECT_TRUE(unused.log.empty());
}

TEST_F(HttpTransferTest, StopsWhenTheProgressCallbackSaysSo) {
  const std::string content = blockBytes(50000);
  ScriptedConnector server([&](const std::string&, const std::string& request) { return serveFile(request, content); });
  int calls = 0;
  // The third report answers false; exactly three calls show that no report follows the stop.
  TransferResult result = run(server, "http://host/b.7zip", false, {}, [&](int, const std::string&) { return ++calls < 3; });
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, "cancelled");
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(fs::exists(target));
  // The partial file keeps the bytes written before the stop.
  EXPECT_GT(fs::file_size(partial()), 0u);
}

TEST(HttpProgressText, GroupsDigitsAndCountsPercent) {
  const std::pair<uint64_t, const char*> groups[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& [value, text] : groups) EXPECT_EQ(groupedDigits(value), text);
  // 0 of 1000 gives 1 because of the +1; 999 gives 100.
  EXPECT_EQ(receivedPercent(0, 1000), 1);
  EXPECT_EQ(receivedPercent(500, 1000), 51);
  EXPECT_EQ(receivedPercent(999, 1000), 100);
  EXPECT_EQ(receivedPercent(1000, 1000), 100);
  // floor(49.99...) + 1 gives 50.
  EXPECT_EQ(receivedPercent(UINT64_MAX / 2, UINT64_MAX), 50);  // no overflow in received * 100
  // Without a total the position stays in 0..99.
  EXPECT_LT(receivedPercent(UINT64_MAX, 0), 100);
  // The percent text follows the number directly, so any space belongs to the text.
  ProgressTexts texts{"octets reçus", " % terminé"};
  EXPECT_EQ(receivedText(1234, 0, 7, texts), "1,234 octets reçus");
  EXPECT_EQ(receivedText(1234, 5000, 25, texts), "1,234 octets reçus, 25 % terminé");
}

}  // namespace
}  // namespace kox::media::http
