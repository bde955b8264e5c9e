// The engine's own HTTP client for web media: one location into one target
// file, with a HEAD request first, a GET that resumes a broken download from
// a range start, bounded redirections and an optional proxy. The sockets and
// the file are reached through the two small interfaces below, so the same
// code runs over Winsock in the engine and over POSIX sockets on the host.
//
// The body is written to target + ".part" and renamed to target only when
// it is complete (its declared length, its last chunk, or the range answer's
// total reached): a broken download never leaves a target that looks
// complete, and the ".part" file is what a later resume builds on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/media/web/http_protocol.h"

namespace kox::media::http {

// One connection; every failure (including a timeout) throws EngineError.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void sendAll(const std::string& bytes) = 0;
  // Up to size bytes; 0 when the peer has closed the connection.
  virtual size_t receive(char* buffer, size_t size) = 0;
};

class Connector {
 public:
  virtual ~Connector() = default;
  virtual std::unique_ptr<Connection> connect(const std::string& host, uint16_t port) = 0;
};

// The download's file on disk. Failures throw EngineError.
class DownloadFile {
 public:
  virtual ~DownloadFile() = default;
  // Size of the partial file ("" target + ".part"), 0 when there is none.
  virtual uint64_t partialSize() = 0;
  // Opens the partial file (created when missing), cuts it at offset and
  // positions there.
  virtual void openAt(uint64_t offset) = 0;
  virtual void write(const char* data, size_t size) = 0;
  virtual void close() = 0;
  // Replaces the target by the closed partial file.
  virtual void complete() = 0;
};

// The texts of the progress display (message texts 22 and 21).
struct ProgressTexts {
  std::string bytesReceived = "bytes received";
  std::string percentComplete = "% complete";
};

// 1234567 -> "1,234,567".
std::string groupedDigits(uint64_t value);
// "<received in groups> bytes received[, <percent>% complete]"; the percent
// part only when total is known (above 0).
std::string receivedText(uint64_t received, uint64_t total, int percent, const ProgressTexts& texts);
// received * 100 / total + 1, at most 100; without a total the position
// moves through 0..99 as the bytes come in.
int receivedPercent(uint64_t received, uint64_t total);

// Position 0 to 100 and text; answers false to stop the transfer.
using TransferProgress = std::function<bool(int position, const std::string& text)>;

struct TransferResult {
  bool ok = false;
  std::string failure;  // why not, for the trace log and the tests
  int status = 0;       // the last HTTP status seen, 0 when none
  bool resumed = false;  // the GET carried on from a range start
};

class HttpClient {
 public:
  HttpClient(Connector& connector, ProgressTexts texts = {}) : connector_(connector), texts_(std::move(texts)) {}

  // Resume: a partial file above 2048 bytes is continued from its size less
  // 2048 (the last bytes written before a break are fetched again); a
  // smaller one, or no resume, downloads the whole file.
  TransferResult transfer(const std::string& location, DownloadFile& file, const Proxy& proxy, bool resume,
                          const TransferProgress& progress);

  // Bytes asked for per receive call.
  static constexpr size_t kReceiveBlock = 256 * 1024;

 private:
  struct Exchange;
  // Sends method for url (following redirections) and reads the response
  // header; the returned exchange's connection is positioned at the body.
  std::unique_ptr<Exchange> request(const std::string& method, Url url, std::optional<uint64_t> rangeStart,
                                    const Proxy& proxy, TransferResult& result);
  bool receiveBody(Exchange& exchange, DownloadFile& file, uint64_t start, uint64_t total,
                   const TransferProgress& progress, TransferResult& result);

  Connector& connector_;
  ProgressTexts texts_;
};

}  // namespace kox::media::http
