#include "engine/media/web/http_protocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/text.h"

namespace kox::media::http {
namespace {

// A response header larger than this is not a web server's answer.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxHeaderLines = 256;
// A chunk-size line with extensions, and the trailer section.
constexpr size_t kMaxChunkLine = 4096;
constexpr size_t kMaxTrailerBytes = 16 * 1024;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isHostChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c == '-' || c == '.' || c == '_';
}

uint16_t defaultPort(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

std::optional<uint16_t> parsePort(std::string_view text) {
  auto value = parseDecimal(text);
  if (!value || *value == 0 || *value > 65535) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

// host[:port] or [v6]:port into url; false when malformed.
bool parseHostPort(std::string_view text, Url& url) {
  std::string_view host = text;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) return false;
  } else {
    size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostChar)) return false;
  }
  url.host = std::string(host);
  if (!port.empty()) {
    auto value = parsePort(port);
    if (!value) return false;
    url.port = *value;
  }
  return true;
}

// The path as sent: spaces and bytes above 127 percent-encoded, the rest as given.
std::string encodedTarget(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte >= 0x80) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

// A path with its "." and ".." segments resolved (RFC 3986, 5.2.4); the query stays.
std::string withoutDotSegments(std::string_view target) {
  size_t query = target.find('?');
  std::string_view path = target.substr(0, query);
  std::vector<std::string_view> segments;
  size_t at = 1;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string_view segment = path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    const bool last = slash == std::string_view::npos;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.push_back("");
    } else if (segment == ".") {
      if (last) segments.push_back("");
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    at = slash + 1;
  }
  std::string out;
  for (std::string_view segment : segments) out.append(1, '/').append(segment);
  if (out.empty()) out = "/";
  if (query != std::string_view::npos) out += target.substr(query);
  return out;
}

std::optional<std::string_view> schemeOf(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, colon);
  auto isSchemeChar = [](char c) { return isTokenChar(c) && c != '!' && c != '|'; };
  if (!std::all_of(scheme.begin(), scheme.end(), isSchemeChar)) return std::nullopt;
  return scheme;
}

}  // namespace

// An IPv6 literal goes between brackets (appended piece by piece: GCC 12
// warns falsely about "[" + host).
static std::string hostPartOf(const std::string& host) {
  if (host.find(':') == std::string::npos) return host;
  std::string out;
  out.reserve(host.size() + 2);
  out.append(1, '[').append(host).append(1, ']');
  return out;
}

std::string Url::text() const {
  std::string hostPart = hostPartOf(host);
  std::string out = scheme;
  out.append("://").append(hostPart);
  if (port != defaultPort(scheme)) out.append(1, ':').append(std::to_string(port));
  return out + target;
}

std::string Url::hostHeader() const {
  std::string hostPart = hostPartOf(host);
  if (port != defaultPort(scheme)) hostPart.append(1, ':').append(std::to_string(port));
  return hostPart;
}

std::optional<uint64_t> parseDecimal(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<Url> parseUrl(std::string_view text) {
  text = trimmed(text);
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  Url url;
  url.scheme = toLowerAscii(text.substr(0, sep));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  url.port = defaultPort(url.scheme);
  std::string_view rest = text.substr(sep + 3);
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) rest = rest.substr(0, hash);
  size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view credentials = authority.substr(0, at);
    size_t colon = credentials.find(':');
    url.user = std::string(credentials.substr(0, colon));
    if (colon != std::string_view::npos) url.password = std::string(credentials.substr(colon + 1));
    authority = authority.substr(at + 1);
  }
  if (!parseHostPort(authority, url)) return std::nullopt;
  url.target = encodedTarget(path);
  return url;
}

std::optional<Url> resolveLocation(const Url& base, std::string_view location, std::string* otherScheme) {
  location = trimmed(location);
  if (location.empty()) return std::nullopt;
  for (char c : location)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  if (location.substr(0, 2) == "//") return parseUrl(base.scheme + ":" + std::string(location));
  if (location.front() != '/') {
    auto scheme = schemeOf(location);
    if (scheme && location.find('/') > scheme->size()) {
      std::string lower = toLowerAscii(*scheme);
      if (lower != "http" && lower != "https") {
        if (otherScheme) *otherScheme = lower;
        return std::nullopt;
      }
      return parseUrl(location);
    }
  }
  Url url = base;
  url.user.clear();
  url.password.clear();
  size_t hash = location.find('#');
  if (hash != std::string_view::npos) location = location.substr(0, hash);
  if (location.empty()) return url;
  if (location.front() == '/') {
    url.target = withoutDotSegments(encodedTarget(location));
  } else if (location.front() == '?') {
    url.target = base.target.substr(0, base.target.find('?')) + std::string(location);
  } else {
    std::string basePath = base.target.substr(0, base.target.find('?'));
    url.target = withoutDotSegments(encodedTarget(basePath.substr(0, basePath.rfind('/') + 1) + std::string(location)));
  }
  return url;
}

std::optional<std::pair<std::string, uint16_t>> proxyEndpoint(const Proxy& proxy) {
  std::string_view server = trimmed(proxy.server);
  if (server.empty()) return std::nullopt;
  if (startsWithIgnoreCase(server, "http://")) server.remove_prefix(7);
  if (!server.empty() && server.back() == '/') server.remove_suffix(1);
  Url url;
  url.port = 80;
  if (!parseHostPort(server, url)) return std::nullopt;
  std::string_view port = trimmed(proxy.port);
  if (!port.empty()) {
    auto value = parsePort(port);
    if (!value) return std::nullopt;
    url.port = *value;
  }
  return std::make_pair(url.host, url.port);
}

std::string base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string buildRequest(std::string_view method, const Url& url, std::optional<uint64_t> rangeStart,
                         const Proxy* proxy) {
  const bool viaProxy = proxy != nullptr && proxyEndpoint(*proxy).has_value();
  std::string out(method);
  out += ' ';
  out += viaProxy ? url.text() : url.target;
  out += " HTTP/1.1\r\nHost: " + url.hostHeader() + "\r\n";
  out += std::string("User-Agent: ") + kUserAgent + "\r\n";
  out += std::string("Accept: ") + kAcceptHeader + "\r\n";
  if (rangeStart) out += "Range: bytes=" + std::to_string(*rangeStart) + "-\r\n";
  if (!url.user.empty() || !url.password.empty())
    out += "Authorization: Basic " + base64(url.user + ":" + url.password) + "\r\n";
  if (viaProxy && (!proxy->user.empty() || !proxy->password.empty()))
    out += "Proxy-Authorization: Basic " + base64(proxy->user + ":" + proxy->password) + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

std::optional<ContentRange> parseContentRange(std::string_view value) {
  value = trimmed(value);
  if (!startsWithIgnoreCase(value, "bytes ")) return std::nullopt;
  value = trimmed(value.substr(6));
  size_t dash = value.find('-');
  size_t slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash) return std::nullopt;
  auto first = parseDecimal(value.substr(0, dash));
  auto last = parseDecimal(value.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  ContentRange range{*first, *last, std::nullopt};
  std::string_view total = value.substr(slash + 1);
  if (total != "*") {
    range.total = parseDecimal(total);
    if (!range.total || *range.total <= *last) return std::nullopt;
  }
  return range;
}

std::optional<std::string> ResponseParser::header(std::string_view name) const {
  for (const Header& h : headers_)
    if (equalsIgnoreCase(h.name, name)) return h.value;
  return std::nullopt;
}

bool ResponseParser::fail(std::string text) {
  state_ = State::Failed;
  failure_ = std::move(text);
  return false;
}

bool ResponseParser::parseHeader(std::string_view text) {
  std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty()) return fail("the response has no status line");
  std::string_view statusLine = lines.front();
  // HTTP/1.x SP 3DIGIT [SP reason]
  if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[7] < '0' || statusLine[7] > '9' ||
      statusLine[8] != ' ')
    return fail("the response does not start with an HTTP/1.x status line");
  auto status = parseDecimal(statusLine.substr(9, 3));
  if (!status || *status < 100 || (statusLine.size() > 12 && statusLine[12] != ' '))
    return fail("the response's status code is malformed");
  status_ = static_cast<int>(*status);
  headers_.clear();
  if (lines.size() > kMaxHeaderLines) return fail("the response header has too many lines");
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') {  // obsolete line folding
      if (headers_.empty()) return fail("the response header starts with a continuation line");
      headers_.back().value = std::string(trimmed(headers_.back().value + " " + std::string(trimmed(line))));
      continue;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return fail("the response has a malformed header line");
    std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), isTokenChar)) return fail("the response has a malformed header name");
    headers_.push_back({std::string(name), std::string(trimmed(line.substr(colon + 1)))});
  }

  contentLength_.reset();
  chunked_ = false;
  toEnd_ = false;
  bool transferCoded = false;
  for (const Header& h : headers_) {
    if (equalsIgnoreCase(h.name, "Transfer-Encoding")) {
      transferCoded = true;
      std::string_view codings = h.value;
      size_t comma = codings.rfind(',');
      std::string_view lastCoding = trimmed(comma == std::string_view::npos ? codings : codings.substr(comma + 1));
      chunked_ = equalsIgnoreCase(lastCoding, "chunked");
    } else if (equalsIgnoreCase(h.name, "Content-Length")) {
      // "n" or the same "n, n" list repeated; differing values are a forged length.
      std::string_view values = h.value;
      while (true) {
        size_t comma = values.find(',');
        auto value = parseDecimal(trimmed(values.substr(0, comma)));
        if (!value) return fail("the response's Content-Length is not a number");
        if (contentLength_ && *contentLength_ != *value) return fail("the response declares two different lengths");
        contentLength_ = value;
        if (comma == std::string_view::npos) break;
        values = values.substr(comma + 1);
      }
    }
  }
  if (transferCoded) {
    contentLength_.reset();
    toEnd_ = !chunked_;
  } else if (!contentLength_) {
    toEnd_ = true;
  }
  return true;
}

ResponseParser::State ResponseParser::feed(const char* data, size_t size, const BodySink& sink) {
  while (size > 0 && state_ == State::Header) {
    // Find the end of the header: an empty line (CRLF or bare LF).
    size_t before = pending_.size();
    size_t take = std::min(size, kMaxHeaderBytes + 4 - std::min(before, kMaxHeaderBytes + 4));
    pending_.append(data, take);
    size_t end = std::string::npos;
    size_t sepLength = 0;
    size_t from = before >= 3 ? before - 3 : 0;
    for (size_t i = from; i < pending_.size(); ++i) {
      if (pending_[i] != '\n') continue;
      if (i + 1 < pending_.size() && pending_[i + 1] == '\n') {
        end = i;
        sepLength = 2;
        break;
      }
      if (i + 2 < pending_.size() && pending_[i + 1] == '\r' && pending_[i + 2] == '\n') {
        end = i;
        sepLength = 3;
        break;
      }
    }
    if (end == std::string::npos) {
      if (pending_.size() >= kMaxHeaderBytes + 4) {
        fail("the response header is too large");
        return state_;
      }
      return state_;
    }
    size_t headerEnd = end + sepLength;  // bytes of pending_ that belong to the header
    std::string headerText = pending_.substr(0, end + 1);
    size_t used = headerEnd - before;   // bytes of data used by the header
    pending_.clear();
    data += used;
    size -= used;
    if (!parseHeader(headerText)) return state_;
    if (status_ >= 100 && status_ < 200) {
      // An interim answer ("100 Continue"); the real one follows.
      headers_.clear();
      continue;
    }
    if (headRequest_ || status_ == 204 || status_ == 304) {
      // No body by definition; whatever a faulty server sends after the
      // header is left unread (the connection closes after each request).
      state_ = State::Done;
      noBody_ = true;
      return state_;
    } else {
      state_ = State::Body;
      if (contentLength_ && *contentLength_ == 0) state_ = State::Done;
    }
  }
  if (size > 0 && state_ == State::Body) feedBody(data, size, sink);
  else if (size > 0 && state_ == State::Done && !noBody_)
    fail(contentLength_ ? "the server sent more data than the declared length of " + std::to_string(*contentLength_) +
                              " bytes"
                        : "the server sent more data than the response declared");
  return state_;
}

bool ResponseParser::deliver(const char* data, size_t size, const BodySink& sink) {
  if (size == 0) return true;
  bodyBytes_ += size;
  if (sink && !sink(data, size)) return fail("stopped");
  return true;
}

bool ResponseParser::feedBody(const char* data, size_t size, const BodySink& sink) {
  if (toEnd_) return deliver(data, size, sink);
  if (contentLength_) {
    uint64_t left = *contentLength_ - bodyBytes_;
    size_t now = static_cast<size_t>(std::min<uint64_t>(left, size));
    if (!deliver(data, now, sink)) return false;
    if (bodyBytes_ == *contentLength_) state_ = State::Done;
    if (size > now)
      return fail("the server sent more data than the declared length of " + std::to_string(*contentLength_) +
                  " bytes");
    return true;
  }
  // Chunked: size line, data, CRLF, ... a zero size, trailer lines, empty line.
  while (size > 0) {
    if (chunk_ == Chunk::Data) {
      size_t now = static_cast<size_t>(std::min<uint64_t>(chunkLeft_, size));
      if (!deliver(data, now, sink)) return false;
      data += now;
      size -= now;
      chunkLeft_ -= now;
      if (chunkLeft_ == 0) chunk_ = Chunk::DataEnd;
      continue;
    }
    // The other states read lines.
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', size));
    size_t take = newline ? static_cast<size_t>(newline - data) + 1 : size;
    pending_.append(data, take);
    data += take;
    size -= take;
    if (chunk_ == Chunk::Trailer) trailerBytes_ += take;
    if (pending_.size() > kMaxChunkLine && chunk_ != Chunk::Trailer) return fail("the response has a chunk line that is too long");
    if (trailerBytes_ > kMaxTrailerBytes) return fail("the response's trailer is too large");
    if (!newline) break;
    std::string_view line(pending_);
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (chunk_ == Chunk::DataEnd) {
      if (!line.empty()) return fail("the response's chunk is longer than its size says");
      chunk_ = Chunk::Size;
    } else if (chunk_ == Chunk::Size) {
      std::string_view digits = trimmed(line.substr(0, line.find(';')));
      if (digits.empty() || digits.size() > 15 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        return fail("the response has a malformed chunk size");
      chunkLeft_ = std::stoull(std::string(digits), nullptr, 16);
      chunk_ = chunkLeft_ == 0 ? Chunk::Trailer : Chunk::Data;
    } else if (line.empty()) {  // the end of the trailer
      pending_.clear();
      state_ = State::Done;
      if (size > 0) return fail("the server sent more data than the response declared");
      return true;
    }
    pending_.clear();
  }
  return true;
}

ResponseParser::State ResponseParser::finish() {
  switch (state_) {
    case State::Header:
      fail("the connection ended before the response header was complete");
      break;
    case State::Body:
      if (toEnd_) {
        state_ = State::Done;
      } else if (contentLength_) {
        fail("the connection ended after " + std::to_string(bodyBytes_) + " of " + std::to_string(*contentLength_) +
             " bytes");
      } else {
        fail("the connection ended before the last chunk");
      }
      break;
    default:
      break;
  }
  return state_;
}

RedirectDecision decideRedirect(const ResponseParser& response, const Url& url, const std::vector<std::string>& visited) {
  RedirectDecision decision;
  const int status = response.status();
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return decision;
  auto location = response.header("Location");
  if (!location) return decision;  // a 3xx without a target is the answer itself
  decision.kind = RedirectDecision::Kind::Fail;
  std::string otherScheme;
  auto next = resolveLocation(url, *location, &otherScheme);
  if (!next) {
    decision.failure = otherScheme.empty() ? "the server redirected to an unreadable location \"" + *location + "\""
                                           : "the server redirected to a location that is not HTTP: \"" + *location + "\"";
    return decision;
  }
  if (next->scheme != "http") {
    decision.failure = "the server redirected to a location that is not plain HTTP: \"" + next->text() + "\"";
    return decision;
  }
  if (std::find(visited.begin(), visited.end(), next->text()) != visited.end()) {
    decision.failure = "the server's redirections form a loop at \"" + next->text() + "\"";
    return decision;
  }
  if (visited.size() > static_cast<size_t>(kMaxRedirects)) {
    decision.failure = "the server redirected more than " + std::to_string(kMaxRedirects) + " times";
    return decision;
  }
  decision.kind = RedirectDecision::Kind::Follow;
  decision.next = std::move(*next);
  return decision;
}

}  // namespace kox::media::http
