// The HTTP client's connection over Winsock and its file over Win32 (Windows
// builds only). Paths are texts in the system ANSI code page.
#pragma once

#include <windows.h>

#include <string>

#include "engine/base/win/handle.h"
#include "engine/media/web/http_transfer.h"

namespace kox::media::http {

class WinsockConnector final : public Connector {
 public:
  // Starts Winsock for the connector's life; throws when it cannot.
  explicit WinsockConnector(DWORD timeoutMs = 30000);
  ~WinsockConnector() override;
  WinsockConnector(const WinsockConnector&) = delete;
  WinsockConnector& operator=(const WinsockConnector&) = delete;
  std::unique_ptr<Connection> connect(const std::string& host, uint16_t port) override;

 private:
  DWORD timeoutMs_;
};

class WinDownloadFile final : public DownloadFile {
 public:
  explicit WinDownloadFile(std::string target) : target_(std::move(target)) {}
  uint64_t partialSize() override;
  void openAt(uint64_t offset) override;
  void write(const char* data, size_t size) override;
  void close() override;
  void complete() override;
  std::string partialPath() const { return target_ + ".part"; }

 private:
  std::string target_;
  win::UniqueHandle file_;
};

}  // namespace kox::media::http
