/*
 * Downloads one HTTP location into a DownloadFile. transfer checks the location, sends a HEAD
 * through request, then picks a range start from the partial file's size and sends a GET, retrying
 * once without a range on a 416. It checks the status and any Content-Range, opens the file at the
 * start offset and hands the exchange to receiveBody. request follows redirections, building a
 * fresh Exchange for each hop and keeping any body bytes that came with the header. Both helpers
 * write into the caller's TransferResult, so its status is the last one any request saw.
 */
#include "engine/media/web/http_transfer.h"

#include <exception>
#include <vector>

#include "engine/base/error.h"

namespace kox::media::http {
namespace {

// Resume re-fetches the last bytes written before a break.
constexpr uint64_t kResumeOverlap = 2048;

}  // namespace

// A comma goes before each digit, other than the first, whose count of remaining digits is a
// multiple of three: for 1234567 the remaining counts are 6 at index 1 and 3 at index 4, giving
// "1,234,567".
std::string groupedDigits(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

int receivedPercent(uint64_t received, uint64_t total) {
  // Without a total, the position is received in 64 KiB units modulo 100, so it cycles through
  // 0..99; 200,000 bytes give 3.
  if (total == 0) return static_cast<int>((received / (64 * 1024)) % 100);
  // In long double: received * 100 would overflow 64 bits near the top.
  uint64_t percent = received >= total ? 100
                                       : static_cast<uint64_t>(static_cast<long double>(received) * 100 / total) + 1;
  // 999 of 1000 gives floor(99.9) + 1 = 100 and 500 of 1000 gives 51; the clamp keeps the result
  // at 100 whatever the long double rounding gives.
  return static_cast<int>(percent > 100 ? 100 : percent);
}

std::string receivedText(uint64_t received, uint64_t total, int percent, const ProgressTexts& texts) {
  std::string text = groupedDigits(received) + " " + texts.bytesReceived;
  if (total > 0) text += ", " + std::to_string(percent) + texts.percentComplete;
  return text;
}

// One request's live state: the connection read up to the end of the header, the parser holding
// status, headers and body state, and the URL after redirections, which the failure texts name.
struct HttpClient::Exchange {
  std::unique_ptr<Connection> connection;
  ResponseParser parser;
  Url url;
  // Body bytes that came with the header.
  std::vector<char> early;
  explicit Exchange(bool head) : parser(head) {}
};

std::unique_ptr<HttpClient::Exchange> HttpClient::request(const std::string& method, Url url,
                                                          std::optional<uint64_t> rangeStart, const Proxy& proxy,
                                                          TransferResult& result) {
  // Holds every URL text requested so far, starting with the first; decideRedirect receives it to
  // tell a repeated location.
  std::vector<std::string> visited{url.text()};
  auto endpoint = proxyEndpoint(proxy);
  // An empty server means no proxy; a named proxy without a usable endpoint fails before any
  // connection is made.
  if (!endpoint && !proxy.server.empty()) {
    result.failure = "the proxy \"" + proxy.server + "\" with port \"" + proxy.port + "\" cannot be used";
    return nullptr;
  }
  // One 16 KiB buffer serves the header reads of every hop.
  std::vector<char> buffer(16 * 1024);
  while (true) {
    // A new exchange per hop keeps the previous hop's parser state and early bytes out of the next
    // one.
    auto exchange = std::make_unique<Exchange>(method == "HEAD");
    exchange->url = url;
    try {
      // With a proxy, every hop connects to the proxy and buildRequest gets the proxy; otherwise
      // each hop connects to its own URL's host and port.
      exchange->connection = endpoint ? connector_.connect(endpoint->first, endpoint->second)
                                      : connector_.connect(url.host, url.port);
      exchange->connection->sendAll(buildRequest(method, url, rangeStart, endpoint ? &proxy : nullptr));
      // Read until the header is complete; body bytes that arrive with it are kept.
      auto keepEarly = [&](const char* data, size_t size) {
        exchange->early.insert(exchange->early.end(), data, data + size);
        return true;
      };
      while (!exchange->parser.headerComplete() && exchange->parser.state() != ResponseParser::State::Failed) {
        size_t got = exchange->connection->receive(buffer.data(), buffer.size());
        // A close before the header is complete is passed to finish so the parser can judge it,
        // then the loop ends.
        if (got == 0) {
          exchange->parser.finish();
          break;
        }
        // Only the first block's tail can hold body bytes the sink keeps.
        exchange->parser.feed(buffer.data(), got, keepEarly);
      }
    } catch (const std::exception& error) {
      // Connection failures, including timeouts, throw; they become the failure text with method
      // and URL.
      result.failure = method + " " + url.text() + ": " + error.what();
      return nullptr;
    }
    if (exchange->parser.state() == ResponseParser::State::Failed) {
      result.failure = method + " " + url.text() + ": " + exchange->parser.failure();
      return nullptr;
    }
    // Set on every hop, so after redirections it holds the final answer's status.
    result.status = exchange->parser.status();
    RedirectDecision redirect = decideRedirect(exchange->parser, url, visited);
    if (redirect.kind == RedirectDecision::Kind::None) return exchange;
    if (redirect.kind == RedirectDecision::Kind::Fail) {
      result.failure = method + " " + url.text() + ": " + redirect.failure;
      return nullptr;
    }
    // The loop then reconnects for the new URL.
    url = redirect.next;
    visited.push_back(url.text());
  }
}

// received starts at start, so progress and the final length check count the whole file, not just
// this response's bytes.
bool HttpClient::receiveBody(Exchange& exchange, DownloadFile& file, uint64_t start, uint64_t total,
                             const TransferProgress& progress, TransferResult& result) {
  uint64_t received = start;
  bool stopped = false;
  auto sink = [&](const char* data, size_t size) {
    file.write(data, size);
    received += size;
    const int percent = receivedPercent(received, total);
    if (progress && !progress(percent, receivedText(received, total, percent, texts_))) {
      // stopped lets the failure read "cancelled" instead of the parser's own message.
      stopped = true;
      return false;
    }
    return true;
  };
  std::vector<char> buffer(kReceiveBlock);
  try {
    // Early bytes go to the file first so they stay in order ahead of everything read later.
    if (!exchange.early.empty()) {
      // The parser already counted these bytes; they still go to the file.
      if (!sink(exchange.early.data(), exchange.early.size())) {
        result.failure = "cancelled";
        return false;
      }
    }
    ResponseParser& parser = exchange.parser;
    while (parser.state() == ResponseParser::State::Body) {
      size_t got = exchange.connection->receive(buffer.data(), buffer.size());
      // A close while the body is still expected goes to finish, which decides whether the body
      // was cut short.
      if (got == 0) {
        parser.finish();
        break;
      }
      parser.feed(buffer.data(), got, sink);
    }
    // The request asked the server to close after its answer: whatever comes
    // before the close is more than it declared, however the bytes were cut
    // into packets. A server that keeps the connection open delivered its
    // whole body all the same.
    try {
      // A connection error after a complete body is swallowed, so a server that leaves the
      // connection open and times out does not fail the download; extra bytes fed here move the
      // parser out of Done.
      while (parser.state() == ResponseParser::State::Done) {
        size_t got = exchange.connection->receive(buffer.data(), buffer.size());
        if (got == 0) break;
        parser.feed(buffer.data(), got, sink);
      }
    } catch (const std::exception&) {
    }
    if (parser.state() != ResponseParser::State::Done) {
      result.failure = stopped ? "cancelled" : "GET " + exchange.url.text() + ": " + parser.failure();
      return false;
    }
  } catch (const std::exception& error) {
    result.failure = "GET " + exchange.url.text() + ": " + error.what();
    return false;
  }
  // With a known total the received count must reach it exactly: a resume from 7952 of a
  // 20000-byte file needs 12048 more bytes.
  if (total > 0 && received != total) {
    result.failure = "GET " + exchange.url.text() + ": the file has " + std::to_string(received) +
                     " bytes where the server announced " + std::to_string(total);
    return false;
  }
  return true;
}

TransferResult HttpClient::transfer(const std::string& location, DownloadFile& file, const Proxy& proxy, bool resume,
                                    const TransferProgress& progress) {
  TransferResult result;
  auto url = parseUrl(location);
  if (!url) {
    result.failure = "\"" + location + "\" is not an HTTP location";
    return result;
  }
  // Only plain http is handled; every other scheme fails before any connection.
  if (url->scheme != "http") {
    result.failure = "\"" + location + "\" needs a secure connection, which the built-in client does not make";
    return result;
  }

  // HEAD: a location that answers with an error is not tried further.
  if (!request("HEAD", *url, std::nullopt, proxy, result)) return result;
  // The partial file is left as it is, and no GET is sent.
  if (result.status >= 400) {
    result.failure = "HEAD " + url->text() + ": status " + std::to_string(result.status);
    return result;
  }

  uint64_t partial = 0;
  try {
    // The partial size is read even without resume; a read failure ends the transfer.
    partial = file.partialSize();
  } catch (const std::exception& error) {
    result.failure = error.what();
    return result;
  }
  std::optional<uint64_t> rangeStart;
  // Only a partial file above the overlap resumes: 10000 bytes start at 7952, 2049 at 1, and 2048
  // downloads the whole file.
  if (resume && partial > kResumeOverlap) rangeStart = partial - kResumeOverlap;

  auto exchange = request("GET", *url, rangeStart, proxy, result);
  // A partial file of 9000 bytes against a 5000-byte resource asks for 6952 onwards, gets 416 and
  // is fetched again without a range.
  if (exchange && rangeStart && result.status == 416) {
    // The partial file is not a beginning of this resource: start afresh.
    rangeStart.reset();
    exchange = request("GET", *url, rangeStart, proxy, result);
  }
  if (!exchange) return result;
  // Only 200 and 206 go on to the body.
  if (result.status >= 400 || (result.status != 200 && result.status != 206)) {
    result.failure = "GET " + exchange->url.text() + ": status " + std::to_string(result.status);
    return result;
  }

  uint64_t start = 0;
  // Without Content-Length, as with a chunked body, total is 0: progress cycles and no length
  // check is made.
  uint64_t total = exchange->parser.contentLength().value_or(0);
  if (result.status == 206) {
    auto range = parseContentRange(exchange->parser.header("Content-Range").value_or(""));
    // A 206 must answer a range that was asked for and begin exactly at rangeStart; a missing
    // Content-Range parses from an empty string.
    if (!rangeStart || !range || range->first != *rangeStart) {
      result.failure = "GET " + exchange->url.text() + ": the server answered with a range that was not asked for";
      return result;
    }
    start = range->first;
    if (range->total) {
      total = *range->total;
      // The range must run to the end of the file: "bytes 7952-19999/20000" passes, since 19999 +
      // 1 equals 20000.
      if (range->last + 1 != total) {
        result.failure = "GET " + exchange->url.text() + ": the server sent only part of the rest of the file";
        return result;
      }
    } else {
      total = 0;
    }
    result.resumed = true;
  }
  // A 200 answer to a range request is the whole file: the partial one is
  // cut to nothing and written again from the start.

  try {
    // For a 200, start is 0, so the partial file is cut to nothing; for a 206 it is cut at the
    // range start and the overlap is written over.
    file.openAt(start);
  } catch (const std::exception& error) {
    result.failure = error.what();
    return result;
  }
  // The file is closed even after a failure so the partial file stays for the next resume; only a
  // complete body replaces the target.
  bool complete = receiveBody(*exchange, file, start, total, progress, result);
  try {
    file.close();
    if (complete) file.complete();
  } catch (const std::exception& error) {
    result.failure = error.what();
    return result;
  }
  result.ok = complete;
  return result;
}

}  // namespace kox::media::http
