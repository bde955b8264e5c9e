// The HTTP client's connection and file over POSIX (host builds: the tests
// and the download benchmark).
#pragma once

#include <cstdio>
#include <string>

#include "engine/media/web/http_transfer.h"

namespace kox::media::http {

class PosixConnector final : public Connector {
 public:
  // A connection that stays silent this long fails.
  explicit PosixConnector(int timeoutMs = 30000) : timeoutMs_(timeoutMs) {}
  std::unique_ptr<Connection> connect(const std::string& host, uint16_t port) override;

 private:
  int timeoutMs_;
};

class PosixDownloadFile final : public DownloadFile {
 public:
  explicit PosixDownloadFile(std::string target) : target_(std::move(target)) {}
  ~PosixDownloadFile() override;
  uint64_t partialSize() override;
  void openAt(uint64_t offset) override;
  void write(const char* data, size_t size) override;
  void close() override;
  void complete() override;
  std::string partialPath() const { return target_ + ".part"; }

 private:
  std::string target_;
  int fd_ = -1;
};

}  // namespace kox::media::http
