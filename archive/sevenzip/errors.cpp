/*
 * Maps each ErrorKind to a short name and routes every failure through fail, which throws an
 * ArchiveError carrying that kind. The helpers corrupt, unsupported and notAnArchive only build
 * message text before calling fail.
 */
#include "archive/sevenzip/errors.h"

namespace kox::sevenzip {

const char* errorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Corrupt: return "corrupt data";
    case ErrorKind::Unsupported: return "unsupported feature";
    case ErrorKind::NeedPassword: return "password required";
    case ErrorKind::WrongPassword: return "wrong password";
    case ErrorKind::UnsafePath: return "unsafe entry path";
    case ErrorKind::Io: return "input/output failure";
    case ErrorKind::Cancelled: return "cancelled";
    case ErrorKind::NotFound: return "not found";
    case ErrorKind::Limit: return "memory limit";
  }
  // Reached only for a value outside the listed enumerators, because each enumerator returns
  // inside the switch.
  return "error";
}

void fail(ErrorKind kind, const std::string& message) { throw ArchiveError(kind, message); }

void corrupt(const std::string& what) { fail(ErrorKind::Corrupt, "damaged archive: " + what); }

void unsupported(const std::string& what) { fail(ErrorKind::Unsupported, "unsupported " + what); }

void notAnArchive(const std::string& detail) {
  fail(ErrorKind::Corrupt, detail.empty() ? "not a 7z archive" : "not a 7z archive: " + detail);
}

void rethrowWithLocation(const ArchiveError& error, const std::string& where) {
  // Only damage reports gain the location text; any other kind is thrown again with its kind and
  // message unchanged.
  if (error.kind() != ErrorKind::Corrupt) throw error;
  throw ArchiveError(error.kind(), std::string(error.what()) + " " + where);
}

}  // namespace kox::sevenzip
