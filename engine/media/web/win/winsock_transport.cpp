/*
 * Carries the HTTP client's bytes over a TCP socket and writes the download into a ".part" file
 * beside its target. WinsockConnector resolves the host, tries each address with a bounded connect
 * and returns a SocketConnection that owns the socket and closes it when destroyed. One timeout
 * bounds the connect wait and every later send and receive wait. WinDownloadFile is driven as
 * openAt, any number of writes, then complete, which renames the part file over the target;
 * partialSize tells how far an earlier attempt got.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine/media/web/win/winsock_transport.h"

#include "engine/base/error.h"
#include "engine/media/media_files.h"

namespace kox::media::http {
namespace {

std::string socketErrorText(int code) { return win::systemErrorText(static_cast<DWORD>(code)); }

class SocketConnection final : public Connection {
 public:
  SocketConnection(SOCKET socket, DWORD timeoutMs) : socket_(socket), timeoutMs_(timeoutMs) {}
  ~SocketConnection() override { closesocket(socket_); }

  void sendAll(const std::string& bytes) override {
    size_t sent = 0;
    // send may take fewer bytes than offered, so the loop advances by what went out until
    // everything is sent.
    while (sent < bytes.size()) {
      int n = send(socket_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
      if (n == SOCKET_ERROR) throw EngineError("sending the request failed: " + socketErrorText(WSAGetLastError()));
      sent += static_cast<size_t>(n);
    }
  }

  size_t receive(char* buffer, size_t size) override {
    // A return of 0 passes through unchanged; recv gives 0 when the peer has closed the
    // connection.
    int n = recv(socket_, buffer, static_cast<int>(size), 0);
    if (n == SOCKET_ERROR) {
      int code = WSAGetLastError();
      // With SO_RCVTIMEO set in connect, a wait that runs out fails with WSAETIMEDOUT; the text
      // gives whole seconds, e.g. 30000 ms as 30 s and 1500 ms as 1 s.
      if (code == WSAETIMEDOUT)
        throw EngineError("the server sent nothing for " + std::to_string(timeoutMs_ / 1000) + " s");
      throw EngineError("receiving failed: " + socketErrorText(code));
    }
    return static_cast<size_t>(n);
  }

 private:
  SOCKET socket_;
  DWORD timeoutMs_;
};

// Connects with the timeout: non-blocking connect, then select.
bool connectWithin(SOCKET s, const sockaddr* address, int length, DWORD timeoutMs, int& error) {
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  // In non-blocking mode connect normally fails at once with WSAEWOULDBLOCK while the handshake
  // runs; any other error is final.
  if (::connect(s, address, length) == 0) {
    error = 0;
  } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
    error = WSAGetLastError();
  } else {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval wait{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    // Winsock ignores the first argument of select; a finished connect marks the socket writable,
    // a failed one puts it in the except set.
    int ready = select(0, nullptr, &writable, &failed, &wait);
    if (ready == 0) {
      error = WSAETIMEDOUT;
    } else if (ready == SOCKET_ERROR) {
      error = WSAGetLastError();
    } else {
      int soError = 0;
      int soLength = sizeof soError;
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &soLength);
      // A failure flagged by the except set without a stored socket error is reported as a refused
      // connection, so error is never 0 on that path.
      error = FD_ISSET(s, &failed) && soError == 0 ? WSAECONNREFUSED : soError;
    }
  }
  // Back to blocking mode so SocketConnection's send and recv wait, bounded by the timeouts set
  // after a successful connect.
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  return error == 0;
}

}  // namespace

WinsockConnector::WinsockConnector(DWORD timeoutMs) : timeoutMs_(timeoutMs) {
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(2, 2), &data);
  if (rc != 0) throw EngineError("Failed to start Winsock: " + socketErrorText(rc));
}

WinsockConnector::~WinsockConnector() { WSACleanup(); }

std::unique_ptr<Connection> WinsockConnector::connect(const std::string& host, uint16_t port) {
  addrinfo hints{};
  // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses; they are tried in the order
  // given, and error keeps the last failure for the message.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) throw EngineError("the host \"" + host + "\" cannot be found: " + socketErrorText(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  int error = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) {
      error = WSAGetLastError();
      continue;
    }
    if (connectWithin(s, a->ai_addr, static_cast<int>(a->ai_addrlen), timeoutMs_, error)) {
      DWORD timeout = timeoutMs_;
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
      setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
      int bufferSize = 1 << 20;
      setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bufferSize), sizeof bufferSize);
      return std::make_unique<SocketConnection>(s, timeoutMs_);
    }
    closesocket(s);
  }
  throw EngineError("connecting to " + host + ":" + std::to_string(port) + " failed: " + socketErrorText(error));
}

uint64_t WinDownloadFile::partialSize() { return fileSizeOf(partialPath()); }

void WinDownloadFile::openAt(uint64_t offset) {
  close();
  // OPEN_ALWAYS creates the part file when missing and keeps its bytes otherwise; the end is then
  // cut at offset, so 0 starts afresh and partialSize() resumes.
  file_.reset(CreateFileA(partialPath().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file_) throw EngineError("Failed to open \"" + partialPath() + "\": " + win::systemErrorText());
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(file_.get()))
    throw EngineError("Failed to cut \"" + partialPath() + "\": " + win::systemErrorText());
}

void WinDownloadFile::write(const char* data, size_t size) {
  while (size > 0) {
    DWORD written = 0;
    // WriteFile takes a DWORD count, so at most 1 GiB goes per call; a call that writes nothing
    // throws instead of looping forever.
    DWORD now = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(file_.get(), data, now, &written, nullptr) || written == 0)
      throw EngineError("Failed to write \"" + partialPath() + "\": " + win::systemErrorText());
    data += written;
    size -= written;
  }
}

void WinDownloadFile::close() { file_.reset(); }

void WinDownloadFile::complete() {
  // MOVEFILE_COPY_ALLOWED lets the rename cross volumes by copying; an existing target is
  // replaced.
  if (!MoveFileExA(partialPath().c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
    throw EngineError("Failed to rename \"" + partialPath() + "\" to \"" + target_ + "\": " + win::systemErrorText());
}

}  // namespace kox::media::http
