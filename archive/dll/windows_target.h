// The archive library's file access on Windows, in plain Win32 so that the
// library carries neither the C++ streams nor std::filesystem (with their
// locale machinery they would be most of its size).
//
// Writing: under Wine every file-system call is a round trip to the
// wineserver, so a file costs what safety needs and no more: one create under
// the temporary name (its folder is made only when the create says it is
// missing), the writes, the modification time set on the open handle, one
// rename over the real name. Existence probes the create or the rename
// already answer are left out.
#pragma once

#include <windows.h>

#include <string>

#include "archive/sevenzip/output.h"
#include "archive/sevenzip/stream.h"

namespace kox::archive {

// The archive file, read at any offset.
class WindowsArchiveFile : public sevenzip::RandomAccessFile {
 public:
  // Throws NotFound when the file cannot be opened.
  explicit WindowsArchiveFile(const std::wstring& path);
  ~WindowsArchiveFile() override;
  WindowsArchiveFile(const WindowsArchiveFile&) = delete;
  WindowsArchiveFile& operator=(const WindowsArchiveFile&) = delete;
  uint64_t size() const override { return size_; }
  size_t readAt(uint64_t offset, uint8_t* out, size_t size) override;

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  uint64_t size_ = 0;
};

// Writes below a folder; entry paths were checked by safeEntryPath.
class WindowsTarget : public sevenzip::OutputTarget {
 public:
  explicit WindowsTarget(std::wstring root) : root_(std::move(root)) {}
  bool fileExists(const sevenzip::EntryParts& parts) override;
  void makeFolder(const sevenzip::EntryParts& parts) override;
  std::unique_ptr<sevenzip::OutputFile> createFile(const sevenzip::EntryParts& parts,
                                                   const sevenzip::Entry& entry) override;
  std::wstring pathOf(const sevenzip::EntryParts& parts) const;

 private:
  std::wstring root_;
};

}  // namespace kox::archive
