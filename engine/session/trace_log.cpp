/*
 * Writes trace lines under one mutex and opens and closes the file for each line. The first line
 * of a run recreates the file, and every line is then appended: as UTF-16LE on NT-family Windows,
 * as code-page bytes otherwise. block writes to a file the caller names and shares the same
 * first-write flag, so whichever of the two writes first in the process starts its file anew.
 */
#include "engine/session/trace_log.h"

#include <windows.h>

#include <vector>

#include "engine/base/win/handle.h"
#include "engine/base/win/wide_text.h"

namespace kox {
namespace {

// The top bit of GetVersion's result is clear on NT-family systems and set on Windows 9x.
bool isWindowsNt() { return (GetVersion() & 0x80000000u) == 0; }

void appendUtf16(const std::string& path, std::string_view text) {
  const std::wstring wide = win::toWide(std::string(text) + "\r\n");
  // An empty conversion result writes nothing, not even the line break.
  if (wide.empty()) return;
  win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  // INVALID_SET_FILE_POINTER is also a valid low position, so the write is skipped only when the
  // last error is set as well.
  if (SetFilePointer(file.get(), 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return;
  DWORD written = 0;
  WriteFile(file.get(), wide.data(), static_cast<DWORD>(wide.size() * sizeof(wchar_t)), &written, nullptr);
}

void appendAnsi(const std::string& path, std::string_view text) {
  win::UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  SetFilePointer(file.get(), 0, nullptr, FILE_END);
  std::string withBreak = std::string(text) + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), withBreak.data(), static_cast<DWORD>(withBreak.size()), &written, nullptr);
}

}  // namespace

void TraceLog::setPath(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

std::string TraceLog::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void TraceLog::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (path_.empty()) return;
  // The flag clears before the create, so a failed create is not retried; the handle closes at
  // once, leaving an empty file for the appends that follow.
  if (firstWrite_) {
    firstWrite_ = false;
    win::UniqueHandle created(CreateFileA(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  if (isWindowsNt())
    appendUtf16(path_, text);
  else
    appendAnsi(path_, text);
}

void TraceLog::block(const std::string& path, const std::vector<std::string>& lines, bool wideText) {
  std::lock_guard lock(mutex_);
  // A missing target file is always created, even after the trace has already written.
  if (firstWrite_ || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    win::UniqueHandle created(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  firstWrite_ = false;
  for (const std::string& text : lines) {
    if (wideText)
      appendUtf16(path, text);
    else
      appendAnsi(path, text);
  }
}

TraceLog& traceLog() {
  static TraceLog log;
  return log;
}

}  // namespace kox
