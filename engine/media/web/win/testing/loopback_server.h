// A small HTTP server on 127.0.0.1 for the Windows tests of the web media
// download: a free port, HEAD and GET with "Range: bytes=N-", and faults on
// request (an error status, a redirect, a connection cut part-way, a range
// ignored, a body longer than its declared length). It records every request.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kox::media::testing {

class LoopbackServer {
 public:
  struct Resource {
    std::string body;
    int status = 200;           // 200 serves the body; others answer with an empty body
    std::string location;       // sent with a 3xx status
    bool honourRange = true;
    size_t cutFirstGetAfter = std::string::npos;  // the first GET closes after this many body bytes
    size_t extraBytes = 0;      // bytes sent beyond the declared length
  };
  struct Request {
    std::string method;
    std::string path;
    std::string range;  // the Range header, "" when none
    std::string raw;
  };

  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void set(const std::string& path, Resource resource);
  std::vector<Request> requests();
  void clearRequests();

 private:
  void run();
  void serve(SOCKET client);

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::map<std::string, Resource> resources_;
  std::map<std::string, int> gets_;
  std::vector<Request> requests_;
  std::thread thread_;
};

}  // namespace kox::media::testing
