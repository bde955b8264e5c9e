#include "archive/dll/windows_target.h"

#include <windows.h>

#include "archive/sevenzip/entry_path.h"
#include "archive/sevenzip/errors.h"

namespace kox::archive {
namespace {

namespace fs = std::filesystem;
using sevenzip::Entry;

// Only the plain file attributes; the high half may hold a Unix mode.
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

[[noreturn]] void writeFailure(const std::string& what, const std::wstring& path) {
  sevenzip::fail(sevenzip::ErrorKind::Io,
                 what + " " + sevenzip::utf16ToUtf8(fs::path(path).generic_u16string()) + " (system error " +
                     std::to_string(GetLastError()) + ")");
}

DWORD settableAttributes(const Entry& entry) { return entry.attributes ? *entry.attributes & kSettableAttributes : 0; }

class Win32OutputFile : public sevenzip::OutputFile {
 public:
  // Returns false (and keeps nothing open) when the file's folder is missing.
  bool open(std::wstring path, const Entry& entry) {
    path_ = std::move(path);
    entry_ = &entry;
    temporary_ = path_ + L".koxpart";
    // Hidden, system and archive go on at the create; read-only only after the
    // rename, so that a replaced file can still be renamed over.
    const DWORD attributes = (settableAttributes(entry) & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    for (int attempt = 0; attempt < 2; ++attempt) {
      handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            attributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return true;
      const DWORD error = GetLastError();
      if (error == ERROR_PATH_NOT_FOUND) return false;
      // A leftover temporary file with other attributes refuses CREATE_ALWAYS.
      if (error != ERROR_ACCESS_DENIED || !SetFileAttributesW(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL)) break;
    }
    writeFailure("cannot create", temporary_);
  }
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    if (!committed_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
  }
  void write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
      DWORD written = 0;
      if (!WriteFile(handle_, data, piece, &written, nullptr) || written != piece)
        writeFailure("cannot write", temporary_);
      data += piece;
      size -= piece;
    }
  }
  void commit() override {
    if (entry_->modified) {
      const FILETIME time{static_cast<DWORD>(*entry_->modified), static_cast<DWORD>(*entry_->modified >> 32)};
      SetFileTime(handle_, nullptr, nullptr, &time);
    }
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) writeFailure("cannot write", temporary_);
    if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      const DWORD existing = GetFileAttributesW(path_.c_str());
      if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        writeFailure("a folder is in the way of", path_);
      // A read-only file in the way is replaced all the same.
      if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_READONLY) ||
          !SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL) ||
          !MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING))
        writeFailure("cannot create", path_);
    }
    committed_ = true;
    if (settableAttributes(*entry_) & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(path_.c_str(), settableAttributes(*entry_));
  }

 private:
  std::wstring path_, temporary_;
  const Entry* entry_ = nullptr;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<sevenzip::OutputFile> WindowsTarget::createFile(const sevenzip::EntryParts& parts,
                                                                const Entry& entry) {
  const std::wstring path = pathOf(parts).wstring();
  auto file = std::make_unique<Win32OutputFile>();
  if (file->open(path, entry)) return file;
  makeFolder(sevenzip::EntryParts(parts.begin(), parts.end() - 1));
  file = std::make_unique<Win32OutputFile>();
  if (!file->open(path, entry)) writeFailure("cannot create", path + L".koxpart");
  return file;
}

}  // namespace kox::archive
