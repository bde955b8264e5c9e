// DiskFile has a file of its own: it brings the C++ file streams (and with
// them the locale machinery), which a program that reads archives otherwise
// (the Windows archive library) must not pull in.
#include <algorithm>

#include "archive/sevenzip/stream.h"

namespace kox::sevenzip {

DiskFile::DiskFile(const std::filesystem::path& path) {
  in_.open(path, std::ios::binary);
  if (!in_) fail(ErrorKind::NotFound, "cannot open the archive file");
  in_.seekg(0, std::ios::end);
  auto end = in_.tellg();
  if (end < 0) fail(ErrorKind::Io, "cannot read the archive file size");
  size_ = static_cast<uint64_t>(end);
  in_.seekg(0);
}

size_t DiskFile::readAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= size_) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  if (offset != position_) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
  }
  in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
  size_t got = static_cast<size_t>(in_.gcount());
  position_ = offset + got;
  if (got != size) {
    position_ = ~uint64_t(0);
    fail(ErrorKind::Io, "cannot read the archive file");
  }
  return got;
}

}  // namespace kox::sevenzip
