// Failures of the 7z reader and its decoders. Every failure is one ArchiveError
// whose kind tells the callers what went wrong, so the library can map it to the
// codes of its exported functions: damaged data is never reported as a missing
// feature, and a wrong password is told apart from both.
#pragma once

#include <string>

#include "engine/base/error.h"

namespace kox::sevenzip {

enum class ErrorKind {
  Corrupt,        // the bytes contradict the format (sizes, CRCs, coder streams)
  Unsupported,    // well-formed, but uses a method or feature we do not decode
  NeedPassword,   // encrypted and no password was offered
  WrongPassword,  // encrypted data did not decrypt to anything valid
  UnsafePath,     // an entry would land outside the target folder
  Io,             // reading the archive or writing the output failed
  Cancelled,      // a caller's callback asked to stop
  NotFound,       // the archive file or a requested entry does not exist
  Limit,          // the archive asks for more memory than we allow
};

const char* errorKindName(ErrorKind kind);

class ArchiveError : public kox::EngineError {
 public:
  ArchiveError(ErrorKind kind, const std::string& message)
      : kox::EngineError(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// Messages name what is refused in a setup author's words: "damaged archive:
// <what> [at offset N]", "unsupported <what>", "not a 7z archive", "wrong
// password".
[[noreturn]] void fail(ErrorKind kind, const std::string& message);
// "damaged archive: " + what.
[[noreturn]] void corrupt(const std::string& what);
// "unsupported " + what.
[[noreturn]] void unsupported(const std::string& what);
// A file that is no 7z archive at all (kind Corrupt).
[[noreturn]] void notAnArchive(const std::string& detail = {});
// Rethrows `error` with " at offset N" (or `where`) added to damage reports;
// other kinds pass unchanged.
[[noreturn]] void rethrowWithLocation(const ArchiveError& error, const std::string& where);

}  // namespace kox::sevenzip
