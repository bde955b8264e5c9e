// HTTP/1.1 as the web media download speaks it: locations, requests,
// redirect decisions, range answers and the response parser (RFC 9110/9112).
// Plain data and parsing only: the connection lives in http_transfer.h.
//
// The client sends one request per connection ("Connection: close"), so a
// response ends with its declared length, its last chunk, or, without
// either, with the end of the connection. Bytes beyond the declared end are
// a fault of the server and fail the response.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kox::media::http {

inline constexpr const char* kUserAgent = "Mozilla/3.0 (compatible)";
inline constexpr const char* kAcceptHeader = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
// Redirections followed for one request before it fails.
inline constexpr int kMaxRedirects = 10;

// A download location. The scheme is "http" or "https" in lower case; target
// is the path and query as sent ("/" at least; the fragment is dropped).
struct Url {
  std::string scheme;
  std::string host;  // without the brackets of an IPv6 literal
  uint16_t port = 80;
  std::string target = "/";
  std::string user;  // credentials written before the host, "" for none
  std::string password;

  // scheme://host[:port]target, without the credentials.
  std::string text() const;
  // host, or host:port when the port is not the scheme's default.
  std::string hostHeader() const;
};

// Parses an absolute http or https location. Gives nothing for another
// scheme, an empty or malformed host or port, or control characters (a CR
// or LF would let the location write its own request lines). Spaces in the
// path are sent as "%20".
std::optional<Url> parseUrl(std::string_view text);

// The location a redirect names, resolved against the request's location
// (absolute, scheme-relative "//host/...", absolute path or relative path).
// Gives nothing when it cannot be parsed or names another scheme than http
// or https; the scheme is then in *otherScheme when that is non-null.
std::optional<Url> resolveLocation(const Url& base, std::string_view location, std::string* otherScheme = nullptr);

// A proxy as the user gives it; the server may carry its own ":port" and a
// leading "http://". An empty server means no proxy.
struct Proxy {
  std::string server;
  std::string port;
  std::string user;
  std::string password;
};

// Host and port to connect to for a proxy; nothing when the server is empty
// or the host or port cannot be read.
std::optional<std::pair<std::string, uint16_t>> proxyEndpoint(const Proxy& proxy);

std::string base64(std::string_view bytes);

// One request: method "HEAD" or "GET". Through a proxy the request line names
// the whole location and the proxy credentials go with it.
std::string buildRequest(std::string_view method, const Url& url, std::optional<uint64_t> rangeStart,
                         const Proxy* proxy);

// "Content-Range: bytes FIRST-LAST/TOTAL" (TOTAL may be "*").
struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  std::optional<uint64_t> total;
};
std::optional<ContentRange> parseContentRange(std::string_view value);

// Decimal digits only, no sign, no overflow.
std::optional<uint64_t> parseDecimal(std::string_view text);

struct Header {
  std::string name;  // as sent
  std::string value;  // trimmed
};

// The incremental response parser. feed() takes the bytes as they arrive and
// hands the body on; finish() is called when the connection has ended. Once
// it has failed it stays failed.
class ResponseParser {
 public:
  enum class State { Header, Body, Done, Failed };
  // Answers false to stop (the response then fails as "stopped").
  using BodySink = std::function<bool(const char* data, size_t size)>;

  // A response to HEAD has a header only.
  explicit ResponseParser(bool headRequest = false) : headRequest_(headRequest) {}

  // Feeds received bytes; body bytes go to sink (which may be empty while
  // only the header is wanted). Returns the state afterwards.
  State feed(const char* data, size_t size, const BodySink& sink);
  // The connection has ended.
  State finish();

  State state() const { return state_; }
  bool headerComplete() const { return state_ == State::Body || state_ == State::Done; }
  const std::string& failure() const { return failure_; }

  int status() const { return status_; }
  const std::vector<Header>& headers() const { return headers_; }
  // The first header of that name (letter case ignored), or nothing.
  std::optional<std::string> header(std::string_view name) const;
  // The declared body length (none for chunked or read-to-end bodies).
  std::optional<uint64_t> contentLength() const { return contentLength_; }
  bool chunked() const { return chunked_; }
  uint64_t bodyBytes() const { return bodyBytes_; }

 private:
  enum class Chunk { Size, Data, DataEnd, Trailer };
  bool parseHeader(std::string_view text);
  bool feedBody(const char* data, size_t size, const BodySink& sink);
  bool deliver(const char* data, size_t size, const BodySink& sink);
  bool fail(std::string text);

  bool headRequest_;
  State state_ = State::Header;
  std::string failure_;
  std::string pending_;  // header or chunk line bytes not yet complete
  int status_ = 0;
  std::vector<Header> headers_;
  std::optional<uint64_t> contentLength_;
  bool chunked_ = false;
  bool toEnd_ = false;  // body runs to the end of the connection
  bool noBody_ = false;  // HEAD, 204, 304: bytes after the header are ignored
  uint64_t bodyBytes_ = 0;
  Chunk chunk_ = Chunk::Size;
  uint64_t chunkLeft_ = 0;
  size_t trailerBytes_ = 0;
};

// What a client does with a response to a request for url.
struct RedirectDecision {
  enum class Kind { None, Follow, Fail } kind = Kind::None;
  Url next;
  std::string failure;
};
// A status 301, 302, 303, 307 or 308 with a Location is followed unless it
// leads to another scheme than http, back to a location already visited, or
// beyond kMaxRedirects hops; visited holds the locations requested so far.
RedirectDecision decideRedirect(const ResponseParser& response, const Url& url, const std::vector<std::string>& visited);

}  // namespace kox::media::http
