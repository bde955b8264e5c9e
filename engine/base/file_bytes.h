// Whole files read and written through the C library in binary mode: the
// bytes are the file's bytes, CR and NUL included, with no line-end
// translation. Paths are 8-bit texts in the system's ANSI code page, as
// everywhere in the engine. The engine carries no C++ streams: their locale
// machinery alone would weigh more than the rest of the C++ library it needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kox {

// kMissing: neither the file nor its folder is there; kCannotOpen: it is
// there (or its path is not even valid) but cannot be opened for reading.
enum class FileRead { kRead, kMissing, kCannotOpen, kCannotRead };

struct FileBytes {
  FileRead status = FileRead::kRead;
  std::string bytes;  // what was read; empty unless status is kRead
};

FileBytes readFileBytes(const std::string& path);

// The file's bytes, or nothing when it is missing or cannot be opened or read.
std::optional<std::string> readFileIfReadable(const std::string& path);

enum class FileWrite { kWritten, kCannotCreate, kCannotWrite };

// Creates or truncates the file and writes bytes as its whole content. A
// failure after the file was created (a full disk) leaves what was written;
// callers that must not lose an older file write beside it and move.
FileWrite writeFileBytes(const std::string& path, std::string_view bytes);
// Adds bytes at the end of the file, creating it when absent.
FileWrite appendFileBytes(const std::string& path, std::string_view bytes);

}  // namespace kox
