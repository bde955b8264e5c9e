#include "engine/base/file_bytes.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kox {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

FileWrite writeWith(const std::string& path, std::string_view bytes, const char* mode) {
  UniqueFile file(std::fopen(path.c_str(), mode));
  if (!file) return FileWrite::kCannotCreate;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose flushes: a write the buffer held back can still fail here.
  const bool closed = std::fclose(file.release()) == 0;
  return written && closed ? FileWrite::kWritten : FileWrite::kCannotWrite;
}

}  // namespace

FileBytes readFileBytes(const std::string& path) {
  errno = 0;
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return {errno == ENOENT ? FileRead::kMissing : FileRead::kCannotOpen, {}};
  FileBytes result;
  // The size is only a hint for the first allocation; reading goes on to the real end.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) result.bytes.reserve(static_cast<size_t>(size));
    std::rewind(file.get());
  }
  char buffer[64 * 1024];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), file.get());
    result.bytes.append(buffer, got);
    if (got < sizeof(buffer)) break;
  }
  if (std::ferror(file.get())) return {FileRead::kCannotRead, {}};
  return result;
}

std::optional<std::string> readFileIfReadable(const std::string& path) {
  FileBytes read = readFileBytes(path);
  if (read.status != FileRead::kRead) return std::nullopt;
  return std::move(read.bytes);
}

FileWrite writeFileBytes(const std::string& path, std::string_view bytes) { return writeWith(path, bytes, "wb"); }

FileWrite appendFileBytes(const std::string& path, std::string_view bytes) { return writeWith(path, bytes, "ab"); }

}  // namespace kox
