/*
 * Writes the installer's log. create opens a new, truncated file, replacing any handle held
 * before; writeLine appends the text with CR LF and does nothing while the file is closed.
 */
#include "printer/win/log_file.h"

#include "printer/core/log_text.h"
#include "printer/core/setup_rules.h"

namespace kox::printer {

bool LogFile::create(const std::string& path) {
  file_ = FileHandle(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  return isOpen();
}

void LogFile::writeLine(const std::string& text) {
  if (!isOpen()) return;
  const std::string line = text + "\r\n";
  DWORD written = 0;
  // A full disk loses log lines, never the installation.
  WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void openInstallLog(LogFile& log) {
  // The temporary folder is tried only when the current folder fails, and only if its path fits
  // the buffer.
  if (log.create(kLogFileName)) return;
  char temp[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof(temp), temp);
  if (length == 0 || length >= sizeof(temp)) return;
  log.create(withBackslash(temp) + kLogFileName);
}

}  // namespace kox::printer
