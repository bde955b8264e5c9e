/*
 * Provides Win32 reading of the archive and writing of extracted files. WindowsArchiveFile opens
 * the archive once and serves positioned reads clamped to its size. WindowsTarget joins entry path
 * parts onto its root, creates folders with their missing parents and hands out Win32OutputFile
 * objects, retrying a create once after making the parent folder. Each output file is written
 * under its name plus ".koxpart" and becomes the real file only in commit, which sets the time,
 * closes and renames; destroying it uncommitted deletes the temporary. Write failures raise Io
 * ArchiveErrors that carry the system error code.
 */
#include "archive/dll/windows_target.h"

#include <windows.h>

#include "archive/sevenzip/entry_path.h"
#include "archive/sevenzip/errors.h"

namespace kox::archive {
namespace {

using sevenzip::Entry;

std::string utf8Of(const std::wstring& path) { return sevenzip::utf16ToUtf8(std::u16string(path.begin(), path.end())); }

// Only the plain file attributes; the high half may hold a Unix mode.
constexpr DWORD kSettableAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// GetLastError is read while the message is built, so this must run right after the failing call;
// createFolder restores its saved error with SetLastError first.
[[noreturn]] void writeFailure(const std::string& what, const std::wstring& path) {
  sevenzip::fail(sevenzip::ErrorKind::Io,
                 what + " " + utf8Of(path) + " (system error " +
                     std::to_string(GetLastError()) + ")");
}

DWORD settableAttributes(const Entry& entry) { return entry.attributes ? *entry.attributes & kSettableAttributes : 0; }

// Creates a folder with its missing parents; one that exists is fine, a file
// in its place is not.
void createFolder(const std::wstring& path) {
  // An empty path is taken as already there, which ends the recursion below.
  if (path.empty() || CreateDirectoryW(path.c_str(), nullptr)) return;
  DWORD error = GetLastError();
  const size_t cut = path.find_last_of(L"\\/");
  // Recurses only when the parent is missing, and cut > 0 stops at a leading separator; e.g. for
  // C:\t\a\b with a missing, creating b fails, C:\t\a is made, and b is created on the retry.
  if (error == ERROR_PATH_NOT_FOUND && cut != std::wstring::npos && cut > 0) {
    createFolder(path.substr(0, cut));
    if (CreateDirectoryW(path.c_str(), nullptr)) return;
    error = GetLastError();
  }
  // A folder already there, or made meanwhile, counts as success; otherwise the saved error is put
  // back for the message, which says whether nothing or a file is in the way.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  SetLastError(error);
  writeFailure(attributes == INVALID_FILE_ATTRIBUTES ? "cannot create the folder" : "a file is in the way of", path);
}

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
      // Share mode 0 keeps others from opening the temporary while it is written.
      handle_ = CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            attributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (handle_ != INVALID_HANDLE_VALUE) return true;
      const DWORD error = GetLastError();
      // A missing folder is not an error here: createFile makes the folder and tries again.
      if (error == ERROR_PATH_NOT_FOUND) return false;
      // A leftover temporary file with other attributes refuses CREATE_ALWAYS.
      if (error != ERROR_ACCESS_DENIED || !SetFileAttributesW(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL)) break;
    }
    // Reached after a second failed attempt, after a first failure other than access denied, or
    // when clearing the attributes failed.
    writeFailure("cannot create", temporary_);
  }
  ~Win32OutputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Without commit the partial temporary is removed, e.g. after a write failure or a blocked
    // rename.
    if (!committed_ && !temporary_.empty()) DeleteFileW(temporary_.c_str());
  }
  void write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      // Pieces of at most 1 GiB fit WriteFile's DWORD count; e.g. 3 GiB takes three calls. A short
      // write counts as a failure.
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
    // handle_ is cleared before the close so the destructor never closes it again, even when
    // CloseHandle fails.
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) writeFailure("cannot write", temporary_);
    if (!MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      // A folder in the way is never replaced and fails at once.
      const DWORD existing = GetFileAttributesW(path_.c_str());
      if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY))
        writeFailure("a folder is in the way of", path_);
      // A read-only file in the way is replaced all the same.
      if (existing == INVALID_FILE_ATTRIBUTES || !(existing & FILE_ATTRIBUTE_READONLY) ||
          !SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL) ||
          !MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING))
        writeFailure("cannot create", path_);
    }
    // Set once the temporary has been renamed away so the destructor does not try to delete it; a
    // failure to set read-only afterwards is ignored.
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

WindowsArchiveFile::WindowsArchiveFile(const std::wstring& path) {
  handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // Any open failure is reported as NotFound, which openArchive maps to NOT_FOUND.
  if (handle_ == INVALID_HANDLE_VALUE) sevenzip::fail(sevenzip::ErrorKind::NotFound, "cannot open the archive file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) sevenzip::fail(sevenzip::ErrorKind::Io, "cannot read the archive file size");
  size_ = static_cast<uint64_t>(size.QuadPart);
}

WindowsArchiveFile::~WindowsArchiveFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// Reads are clamped to the file's end, so a request may return fewer bytes and an offset at or
// past the end returns 0; e.g. size_ 100, offset 90, size 20 reads 10. The offset travels in the
// OVERLAPPED rather than a file pointer, and zero bytes read is an error so the loop cannot spin.
size_t WindowsArchiveFile::readAt(uint64_t offset, uint8_t* out, size_t size) {
  if (offset >= size_) return 0;
  size = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_, out + done, piece, &got, &at) || got == 0)
      sevenzip::fail(sevenzip::ErrorKind::Io, "cannot read the archive file");
    done += got;
  }
  return done;
}

std::wstring WindowsTarget::pathOf(const sevenzip::EntryParts& parts) const {
  std::wstring path = root_;
  for (const auto& part : parts) {
    // A separator is added only when the path so far does not end in one; empty parts give the
    // root itself.
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path.append(part.begin(), part.end());
  }
  return path;
}

bool WindowsTarget::fileExists(const sevenzip::EntryParts& parts) {
  return GetFileAttributesW(pathOf(parts).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WindowsTarget::makeFolder(const sevenzip::EntryParts& parts) { createFolder(pathOf(parts)); }

std::unique_ptr<sevenzip::OutputFile> WindowsTarget::createFile(const sevenzip::EntryParts& parts,
                                                                const Entry& entry) {
  const std::wstring path = pathOf(parts);
  auto file = std::make_unique<Win32OutputFile>();
  if (file->open(path, entry)) return file;
  // The parent folders are made only after the first open reports a missing folder; for a
  // top-level entry the parts minus the last are empty, so the root itself is created.
  makeFolder(sevenzip::EntryParts(parts.begin(), parts.end() - 1));
  file = std::make_unique<Win32OutputFile>();
  if (!file->open(path, entry)) writeFailure("cannot create", path + L".koxpart");
  return file;
}

}  // namespace kox::archive
