// Locations, requests, redirect decisions and the response parser.
#include "engine/media/web/http_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kox::media::http {
namespace {

TEST(HttpUrl, ParsesTheLocationsOfAUrlList) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
    const char* target;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"http://example.com/a/b.7zip", true, "example.com", 80, "/a/b.7zip", "", ""},
      {"HTTP://Example.com:8080", true, "Example.com", 8080, "/", "", ""},
      {"http://user:pa:ss@host:81/x?y=1#frag", true, "host", 81, "/x?y=1", "user", "pa:ss"},
      {"https://host/x", true, "host", 443, "/x", "", ""},
      {"http://[::1]:8000/f", true, "::1", 8000, "/f", "", ""},
      {"  http://host/with space/\xe9  ", true, "host", 80, "/with%20space/%E9", "", ""},
      {"http://host?q", true, "host", 80, "/?q", "", ""},
      {"ftp://host/x", false, "", 0, "", "", ""},
      {"http:///x", false, "", 0, "", "", ""},
      {"http://host:0/", false, "", 0, "", "", ""},
      {"http://host:65536/", false, "", 0, "", "", ""},
      {"http://host:8a/", false, "", 0, "", "", ""},
      {"http://ho st/", false, "", 0, "", "", ""},
      {"http://host/a\r\nX-Injected: 1", false, "", 0, "", "", ""},
      {"host/x", false, "", 0, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = parseUrl(c.text);
    ASSERT_EQ(url.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->target, c.target);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->password, c.password);
  }
  EXPECT_EQ(parseUrl("http://u:p@Host:80/x")->text(), "http://Host/x");
  EXPECT_EQ(parseUrl("http://[::1]:81/")->hostHeader(), "[::1]:81");
}

TEST(HttpUrl, ResolvesRedirectLocations) {
  const Url base = *parseUrl("http://user:pw@host:8000/dir/file.7zip?x=1");
  struct Case {
    const char* location;
    const char* resolved;  // "" when it cannot be followed
  };
  const Case cases[] = {
      {"http://other/y", "http://other/y"},
      {"//other:81/z", "http://other:81/z"},
      {"/root.7zip", "http://host:8000/root.7zip"},
      {"next.7zip", "http://host:8000/dir/next.7zip"},
      {"../up/./x.7zip", "http://host:8000/up/x.7zip"},
      {"/a/../../b/", "http://host:8000/b/"},
      {"?x=2", "http://host:8000/dir/file.7zip?x=2"},
      {"https://secure/x", "https://secure/x"},
      {"ftp://host/x", ""},
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    auto url = resolveLocation(base, c.location);
    if (*c.resolved == 0) {
      EXPECT_FALSE(url.has_value());
      continue;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->text(), c.resolved);
  }
  // Credentials of the first location do not travel to a redirect target.
  EXPECT_EQ(resolveLocation(base, "/x")->user, "");
  std::string scheme;
  EXPECT_FALSE(resolveLocation(base, "ftp://host/x", &scheme));
  EXPECT_EQ(scheme, "ftp");
}

TEST(HttpRequest, CarriesTheRangeTheCredentialsAndTheProxy) {
  const Url url = *parseUrl("http://me:secret@files.example:8080/blocks/b1.7zip");
  EXPECT_EQ(buildRequest("GET", url, 7952, nullptr),
            "GET /blocks/b1.7zip HTTP/1.1\r\n"
            "Host: files.example:8080\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "Range: bytes=7952-\r\n"
            "Authorization: Basic bWU6c2VjcmV0\r\n"
            "Connection: close\r\n\r\n");

  const Proxy proxy{"http://proxy.lan:3128/", "", "pu", "pp"};
  std::string viaProxy = buildRequest("HEAD", *parseUrl("http://host/x"), std::nullopt, &proxy);
  EXPECT_EQ(viaProxy.substr(0, viaProxy.find("\r\n")), "HEAD http://host/x HTTP/1.1");
  EXPECT_NE(viaProxy.find("Proxy-Authorization: Basic cHU6cHA=\r\n"), std::string::npos);
  EXPECT_EQ(viaProxy.find("Range:"), std::string::npos);

  // An empty proxy server means a direct request.
  const Proxy none{"", "8080", "pu", "pp"};
  std::string direct = buildRequest("GET", *parseUrl("http://host/x"), std::nullopt, &none);
  EXPECT_EQ(direct.substr(0, direct.find("\r\n")), "GET /x HTTP/1.1");
  EXPECT_EQ(direct.find("Proxy-Authorization"), std::string::npos);
}

TEST(HttpRequest, ReadsTheProxyFields) {
  struct Case {
    Proxy proxy;
    const char* host;
    int port;  // 0: not usable
  };
  const Case cases[] = {
      {{"proxy", "3128", "", ""}, "proxy", 3128},
      {{"proxy:8080", "", "", ""}, "proxy", 8080},
      {{"http://proxy:8080/", "9000", "", ""}, "proxy", 9000},
      {{"proxy", "", "", ""}, "proxy", 80},
      {{"proxy", "port", "", ""}, "", 0},
      {{"", "3128", "", ""}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy.server + " / " + c.proxy.port);
    auto endpoint = proxyEndpoint(c.proxy);
    ASSERT_EQ(endpoint.has_value(), c.port != 0);
    if (!endpoint) continue;
    EXPECT_EQ(endpoint->first, c.host);
    EXPECT_EQ(endpoint->second, c.port);
  }
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("a"), "YQ==");
  EXPECT_EQ(base64("ab"), "YWI=");
  EXPECT_EQ(base64("abc"), "YWJj");
}

TEST(HttpContentRange, ParsesRangeAnswers) {
  auto range = parseContentRange("bytes 7952-9999/10000");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 7952u);
  EXPECT_EQ(range->last, 9999u);
  EXPECT_EQ(range->total, 10000u);
  EXPECT_FALSE(parseContentRange("bytes 5-9/*")->total.has_value());
  for (const char* bad : {"bytes 9-5/10", "bytes 0-9/9", "bytes -9/10", "items 0-1/2", "bytes 0-1", "bytes a-b/c"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseContentRange(bad));
  }
}

struct Parsed {
  ResponseParser::State state;
  std::string body;
  std::string failure;
  int status;
};

// Feeds the response in pieces of the given size (0: all at once), then ends
// the connection.
Parsed parse(const std::string& response, size_t piece = 0, bool head = false) {
  ResponseParser parser(head);
  std::string body;
  auto sink = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  if (piece == 0) piece = response.size() + 1;
  for (size_t at = 0; at < response.size() && parser.state() != ResponseParser::State::Failed &&
                      parser.state() != ResponseParser::State::Done;
       at += piece)
    parser.feed(response.data() + at, std::min(piece, response.size() - at), sink);
  if (parser.state() != ResponseParser::State::Failed) parser.finish();
  return {parser.state(), body, parser.failure(), parser.status()};
}

TEST(HttpResponse, ReadsBodiesInEveryFraming) {
  struct Case {
    const char* name;
    std::string response;
    bool head;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello"},
      {"bare LF", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", false, 200, "hi"},
      {"to end", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nuntil the end", false, 200, "until the end"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
       false, 200, "hello world"},
      {"chunked over length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", false,
       200, "abc"},
      {"interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 206 Partial\r\nContent-Length: 1\r\n\r\nz", false, 206,
       "z"},
      {"head", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", true, 200, ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
      {"folded", "HTTP/1.1 404 Not Found\r\nX: a\r\n  b\r\nContent-Length: 0\r\n\r\n", false, 404, ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{0}, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Parsed parsed = parse(c.response, piece, c.head);
      EXPECT_EQ(parsed.state, ResponseParser::State::Done) << parsed.failure;
      EXPECT_EQ(parsed.status, c.status);
      EXPECT_EQ(parsed.body, c.body);
    }
  }
  ResponseParser folded;
  folded.feed("HTTP/1.1 200 OK\r\nX-Long: a\r\n\tb\r\n\r\n", 35, {});
  EXPECT_EQ(folded.header("x-long").value_or("?"), "a b");
}

TEST(HttpResponse, FailsWhatAServerMustNotSend) {
  struct Case {
    const char* name;
    std::string response;
    const char* failure;  // part of the failure text
  };
  const Case cases[] = {
      {"longer than declared", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "more data than the declared length"},
      {"data after the last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nextra",
       "more data than the response declared"},
      {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "after 3 of 10 bytes"},
      {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "before the last chunk"},
      {"cut in the header", "HTTP/1.1 200 OK\r\nContent-Len", "before the response header was complete"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc", "two different lengths"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "not a number"},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "not a number"},
      {"chunk too long", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
       "longer than its size"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "malformed chunk size"},
      {"chunk size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
       "malformed chunk size"},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "status line"},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", "status code"},
      {"bad header", "HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", "malformed header line"},
      {"space in name", "HTTP/1.1 200 OK\r\nBad Name: x\r\n\r\n", "malformed header name"},
      {"huge header", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", "too large"},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{0}, size_t{3}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      Parsed parsed = parse(c.response, piece);
      EXPECT_EQ(parsed.state, ResponseParser::State::Failed);
      EXPECT_NE(parsed.failure.find(c.failure), std::string::npos) << parsed.failure;
    }
  }
}

TEST(HttpResponse, StaysFailedAndStopsWhenTheSinkSaysSo) {
  ResponseParser parser;
  int calls = 0;
  auto stop = [&](const char*, size_t) { return ++calls < 2; };
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n";
  parser.feed(head.data(), head.size(), stop);
  parser.feed("ab", 2, stop);
  EXPECT_EQ(parser.state(), ResponseParser::State::Body);
  parser.feed("cd", 2, stop);
  EXPECT_EQ(parser.state(), ResponseParser::State::Failed);
  EXPECT_EQ(parser.failure(), "stopped");
  parser.feed("ef", 2, stop);
  parser.finish();
  EXPECT_EQ(parser.state(), ResponseParser::State::Failed);
  EXPECT_EQ(calls, 2);
}

ResponseParser answer(const std::string& response) {
  ResponseParser parser(true);
  parser.feed(response.data(), response.size(), {});
  return parser;
}

TEST(HttpRedirect, FollowsWithinBoundsAndRefusesLoopsAndOtherSchemes) {
  const Url url = *parseUrl("http://host/a");
  std::vector<std::string> visited{url.text()};

  auto moved = decideRedirect(answer("HTTP/1.1 302 Found\r\nLocation: b\r\n\r\n"), url, visited);
  ASSERT_EQ(moved.kind, RedirectDecision::Kind::Follow);
  EXPECT_EQ(moved.next.text(), "http://host/b");

  EXPECT_EQ(decideRedirect(answer("HTTP/1.1 200 OK\r\nLocation: b\r\n\r\n"), url, visited).kind,
            RedirectDecision::Kind::None);
  EXPECT_EQ(decideRedirect(answer("HTTP/1.1 301 Moved\r\n\r\n"), url, visited).kind, RedirectDecision::Kind::None);

  struct Case {
    const char* location;
    const char* failure;
  };
  const Case failing[] = {
      {"/a", "loop"},
      {"ftp://host/x", "not HTTP"},
      {"https://host/x", "not plain HTTP"},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.location);
    auto decision =
        decideRedirect(answer(std::string("HTTP/1.1 307 Temporary\r\nLocation: ") + c.location + "\r\n\r\n"), url, visited);
    EXPECT_EQ(decision.kind, RedirectDecision::Kind::Fail);
    EXPECT_NE(decision.failure.find(c.failure), std::string::npos) << decision.failure;
  }

  std::vector<std::string> many;
  for (int i = 0; i <= kMaxRedirects; ++i) many.push_back("http://host/" + std::to_string(i));
  auto tooMany = decideRedirect(answer("HTTP/1.1 308 Permanent\r\nLocation: /next\r\n\r\n"), url, many);
  EXPECT_EQ(tooMany.kind, RedirectDecision::Kind::Fail);
  EXPECT_NE(tooMany.failure.find("more than 10 times"), std::string::npos);
}

}  // namespace
}  // namespace kox::media::http
