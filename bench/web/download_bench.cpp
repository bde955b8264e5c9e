// Web media download speed: the engine's HTTP client (the transfer with its
// HEAD request, the parser, the .part file and the progress texts) against
// `curl` for the same file from the same loopback server, best of a few
// rounds each, alternating.
//
//   kox_web_download_bench [megabytes] [rounds]     (default 200 x 3)
//
// The server is part of the program: it answers HEAD and GET with sendfile(),
// so that the clients, not the server, set the pace.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/web/http_transfer.h"
#include "engine/media/web/posix_transport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Listens on a loopback port chosen by the kernel and answers every connection, one at a time on a
// background thread, with the same file whatever path is asked for.
class FileServer {
 public:
  // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
  // back. A failed bind or listen ends the program.
  explicit FileServer(std::string path) : path_(std::move(path)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
      std::perror("bind");
      std::exit(1);
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  // stop_ must be set before the shutdown: the shutdown makes the blocked accept fail, and the
  // loop then sees stop_ and ends, so join can return.
  ~FileServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  // Reads until the blank line that ends the headers, or until the client closes. Both HEAD and
  // GET get the status line and Content-Length. Only GET gets the body, sent by sendfile, which
  // advances offset itself and stops on error or zero.
  void run() {
    while (!stop_) {
      int client = ::accept(listener_, nullptr, nullptr);
      // Also reached after the destructor's shutdown. The loop condition then ends the thread.
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      int file = ::open(path_.c_str(), O_RDONLY);
      struct stat info{};
      ::fstat(file, &info);
      std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(info.st_size) +
                           "\r\nContent-Type: application/octet-stream\r\n\r\n";
      ::send(client, header.data(), header.size(), MSG_NOSIGNAL);
      // rfind from position 0 is a prefix test.
      if (request.rfind("GET ", 0) == 0) {
        off_t offset = 0;
        while (offset < info.st_size)
          if (::sendfile(client, file, &offset, static_cast<size_t>(info.st_size - offset)) <= 0) break;
      }
      ::close(file);
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  }

  std::string path_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // The process id in the name keeps concurrent runs from sharing a folder.
  const fs::path folder = fs::temp_directory_path() / ("kox_web_bench_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string source = (folder / "block.7zip").string();
  {
    std::ofstream out(source, std::ios::binary);
    std::string chunk(1 << 20, '\0');
    // Each byte is bits 24 to 31 of i * 2654435761. For example, i = 1 gives 158.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (size_t m = 0; m < megabytes; ++m) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  FileServer server(source);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/block.7zip";
  const std::string engineTarget = (folder / "engine.7zip").string();
  const std::string curlTarget = (folder / "curl.7zip").string();

  // Starting at 1e9 makes the first round's times the best so far.
  double engineBest = 1e9, curlBest = 1e9;
  for (int round = 0; round < rounds; ++round) {
    fs::remove(engineTarget);
    // The engine's time covers constructing the connector, client and file, as well as the
    // transfer. The callback counts progress reports and returns true each time.
    auto start = Clock::now();
    kox::media::http::PosixConnector connector;
    kox::media::http::HttpClient client(connector);
    kox::media::http::PosixDownloadFile file(engineTarget);
    uint64_t reports = 0;
    auto result = client.transfer(url, file, {}, false, [&](int, const std::string&) {
      ++reports;
      return true;
    });
    double engineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Comparing against the source size catches a transfer that reported success but wrote a short
    // file.
    if (!result.ok || fs::file_size(engineTarget) != fs::file_size(source)) {
      std::fprintf(stderr, "engine download failed: %s\n", result.failure.c_str());
      return 1;
    }
    engineBest = std::min(engineBest, engineSeconds);

    fs::remove(curlTarget);
    // With -f, curl exits non-zero on an HTTP error status, and -s silences its output. Its time
    // includes starting the shell and curl.
    std::string command = "curl -s -f -o '" + curlTarget + "' '" + url + "'";
    start = Clock::now();
    if (std::system(command.c_str()) != 0 || fs::file_size(curlTarget) != fs::file_size(source)) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    double curlSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    curlBest = std::min(curlBest, curlSeconds);
    std::printf("round %d: engine %.3f s (%llu progress reports), curl %.3f s\n", round + 1, engineSeconds,
                static_cast<unsigned long long>(reports), curlSeconds);
  }
  fs::remove_all(folder);
  const double mb = static_cast<double>(megabytes);
  std::printf("%zu MB from 127.0.0.1: engine %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s)\n", megabytes, engineBest,
              mb / engineBest, curlBest, mb / curlBest);
  // The engine meets its target when its best time is within 1.2 times curl's best.
  std::printf("engine / curl time ratio: %.2f (target at most 1.2): %s\n", engineBest / curlBest,
              engineBest / curlBest <= 1.2 ? "met" : "NOT met");
  return 0;
}
