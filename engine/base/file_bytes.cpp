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
  // No size is asked for in advance: the end position of a folder opened on
  // Linux is a huge number, and a file may grow while it is read.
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
