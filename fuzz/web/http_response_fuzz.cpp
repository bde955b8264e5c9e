// Feeds arbitrary bytes to the HTTP response parser, once whole and once in
// pieces whose size the first byte chooses. Both must end alike, and the body
// handed on must never exceed a declared length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/media/web/http_protocol.h"

namespace {

using kox::media::http::ResponseParser;

struct Outcome {
  ResponseParser::State state;
  std::string body;
  int status;
};

Outcome parse(const char* data, size_t size, size_t piece, bool head) {
  ResponseParser parser(head);
  std::string body;
  auto sink = [&](const char* bytes, size_t n) {
    body.append(bytes, n);
    return true;
  };
  for (size_t at = 0; at < size; at += piece) parser.feed(data + at, std::min(piece, size - at), sink);
  parser.finish();
  if (parser.state() == ResponseParser::State::Body || parser.state() == ResponseParser::State::Header) std::abort();
  if (parser.bodyBytes() != body.size()) std::abort();
  if (auto length = parser.contentLength(); length && body.size() > *length) std::abort();
  if (parser.state() == ResponseParser::State::Done) {
    const bool bodyless = head || parser.status() == 204 || parser.status() == 304;
    if (auto length = parser.contentLength(); length && !bodyless && body.size() != *length) std::abort();
    if (parser.status() < 200 || parser.status() > 999) std::abort();
  }
  return {parser.state(), body, parser.status()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const size_t piece = (bytes[0] & 0x3f) + 1;
  const bool head = (bytes[0] & 0x40) != 0;
  const char* data = reinterpret_cast<const char*>(bytes + 1);
  --size;
  Outcome whole = parse(data, size, size + 1, head);
  Outcome pieces = parse(data, size, piece, head);
  if (whole.state != pieces.state || whole.status != pieces.status) std::abort();
  if (whole.state == ResponseParser::State::Done && whole.body != pieces.body) std::abort();
  return 0;
}
