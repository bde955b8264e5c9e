#include "engine/media/web/win/testing/loopback_server.h"

#include <ws2tcpip.h>

#include <stdexcept>

namespace kox::media::testing {
namespace {

void sendAll(SOCKET s, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int n = send(s, bytes.data() + at, static_cast<int>(std::min<size_t>(bytes.size() - at, 1 << 20)), 0);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

std::string headerValue(const std::string& request, const std::string& name) {
  size_t at = 0;
  while ((at = request.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (_strnicmp(request.c_str() + at, (name + ":").c_str(), name.size() + 1) == 0) {
      size_t start = request.find_first_not_of(' ', at + name.size() + 1);
      return request.substr(start, request.find("\r\n", start) - start);
    }
  }
  return "";
}

}  // namespace

LoopbackServer::LoopbackServer() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0)
    throw std::runtime_error("the loopback server cannot listen");
  int length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  closesocket(listener_);
  thread_.join();
  WSACleanup();
}

void LoopbackServer::set(const std::string& path, Resource resource) {
  std::lock_guard<std::mutex> guard(lock_);
  resources_[path] = std::move(resource);
  gets_.erase(path);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

void LoopbackServer::clearRequests() {
  std::lock_guard<std::mutex> guard(lock_);
  requests_.clear();
}

void LoopbackServer::run() {
  while (!stop_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener_, &readable);
    timeval wait{0, 100000};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    serve(client);
    shutdown(client, SD_SEND);
    closesocket(client);
  }
}

void LoopbackServer::serve(SOCKET client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  Request seen;
  seen.raw = request;
  seen.method = request.substr(0, request.find(' '));
  size_t pathStart = request.find(' ') + 1;
  seen.path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
  seen.range = headerValue(request, "Range");
  Resource resource;
  bool found;
  int getNumber = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(seen);
    auto it = resources_.find(seen.path);
    found = it != resources_.end();
    if (found) resource = it->second;
    if (found && seen.method == "GET") getNumber = ++gets_[seen.path];
  }
  const bool head = seen.method == "HEAD";
  if (!found || resource.status >= 400) {
    int status = found ? resource.status : 404;
    sendAll(client, "HTTP/1.1 " + std::to_string(status) + " Failed\r\nContent-Length: 6\r\n\r\n" + (head ? "" : "failed"));
    return;
  }
  if (resource.status >= 300) {
    sendAll(client, "HTTP/1.1 " + std::to_string(resource.status) + " Moved\r\nLocation: " + resource.location +
                        "\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  const std::string& body = resource.body;
  size_t start = 0;
  std::string header;
  if (!seen.range.empty() && resource.honourRange && seen.range.rfind("bytes=", 0) == 0) {
    start = std::stoull(seen.range.substr(6));
    if (start >= body.size()) {
      sendAll(client, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    header = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
             std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
  } else {
    header = "HTTP/1.1 200 OK\r\n";
  }
  header += "Accept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size() - start) + "\r\n\r\n";
  sendAll(client, header);
  if (head) return;
  size_t length = body.size() - start;
  if (getNumber == 1 && resource.cutFirstGetAfter < length) length = resource.cutFirstGetAfter;
  sendAll(client, body.substr(start, length));
  if (resource.extraBytes > 0) sendAll(client, std::string(resource.extraBytes, 'x'));
}

}  // namespace kox::media::testing
