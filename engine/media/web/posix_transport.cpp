#include "engine/media/web/posix_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/base/error.h"

namespace kox::media::http {
namespace {

std::string errnoText() { return std::strerror(errno); }

class PosixConnection final : public Connection {
 public:
  PosixConnection(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}
  ~PosixConnection() override { ::close(fd_); }

  void sendAll(const std::string& bytes) override {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EngineError("sending the request failed: " + errnoText());
      sent += static_cast<size_t>(n);
    }
  }

  size_t receive(char* buffer, size_t size) override {
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, timeoutMs_);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) throw EngineError("the server sent nothing for " + std::to_string(timeoutMs_ / 1000) + " s");
      if (ready < 0) throw EngineError("waiting for the server failed: " + errnoText());
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EngineError("receiving failed: " + errnoText());
      return static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  int timeoutMs_;
};

}  // namespace

std::unique_ptr<Connection> PosixConnector::connect(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw EngineError("the host \"" + host + "\" cannot be found: " + gai_strerror(rc));
  std::string failure = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (result < 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, timeoutMs_) == 1) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        errno = error;
        result = error == 0 ? 0 : -1;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (result == 0) {
      ::fcntl(fd, F_SETFL, flags);
      ::freeaddrinfo(found);
      return std::make_unique<PosixConnection>(fd, timeoutMs_);
    }
    failure = errnoText();
    ::close(fd);
  }
  ::freeaddrinfo(found);
  throw EngineError("connecting to " + host + ":" + std::to_string(port) + " failed: " + failure);
}

PosixDownloadFile::~PosixDownloadFile() { close(); }

uint64_t PosixDownloadFile::partialSize() {
  struct stat info{};
  if (::stat(partialPath().c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

void PosixDownloadFile::openAt(uint64_t offset) {
  close();
  fd_ = ::open(partialPath().c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd_ < 0) throw EngineError("Failed to open \"" + partialPath() + "\": " + errnoText());
  if (::ftruncate(fd_, static_cast<off_t>(offset)) != 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    throw EngineError("Failed to cut \"" + partialPath() + "\": " + errnoText());
}

void PosixDownloadFile::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EngineError("Failed to write \"" + partialPath() + "\": " + errnoText());
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void PosixDownloadFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void PosixDownloadFile::complete() {
  if (::rename(partialPath().c_str(), target_.c_str()) != 0)
    throw EngineError("Failed to rename \"" + partialPath() + "\" to \"" + target_ + "\": " + errnoText());
}

}  // namespace kox::media::http
