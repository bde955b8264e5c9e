/*
 * Wraps the archive library's list and extract calls. The library's callbacks carry no context, so
 * a process-wide Operation pointer gives them the request and the password source;
 * CurrentOperation sets that pointer only for the span of one library call. Each callback body
 * runs inside guarded, which stores the first exception's text and answers 0 from then on. List
 * opens a listing, copies the entry paths and closes the handle. Extract lists the archive first
 * when no names are given, then passes the names as a C array of pointers. Failures come back as
 * text: an exception's message, a listing error text, or "#" plus the library's last error code.
 */
#include "engine/media/archive_access.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

#include "archive/kox_archive_api.h"

namespace kox::media {
namespace {

// The operation whose callbacks the library is calling. Process-wide because
// the library's callbacks carry no context; operations never overlap.
struct Operation {
  // onPassword asks this callback each time only when it is set and not empty; otherwise it falls
  // back to handOutPassword.
  const PasswordCallback* password = nullptr;  // nullptr: hand-out-once password
  std::string handOutPassword;
  const ExtractRequest* request = nullptr;     // nullptr while listing
  std::optional<std::string> exceptionText;    // first exception of a callback
};
// Null outside a library call, and guarded then answers 0 without running the body.
Operation* current = nullptr;

// Runs a callback body; an exception is remembered and stops the library.
template <typename Body>
int32_t guarded(Body body) {
  // Once an exception is stored, every later callback answers 0 without running, so the first
  // message is the one kept.
  if (!current || current->exceptionText) return 0;
  try {
    return body(*current);
  } catch (const std::exception& error) {
    current->exceptionText = error.what();
  } catch (...) {
    current->exceptionText = "Unknown exception in an archive callback";
  }
  return 0;
}

void copyPassword(const std::string& password, char* buffer) {
  // Keeps one byte for the terminator. With a capacity of N, a password of N+5 bytes copies N-1
  // bytes and writes '\0' at index N-1.
  size_t length = std::min<size_t>(password.size(), KOX_ARCHIVE_PASSWORD_CAPACITY - 1);
  std::memcpy(buffer, password.data(), length);
  buffer[length] = '\0';
}

// Answers 1 after writing a password into buffer and 0 when it has none to offer.
int32_t KOX_ARCHIVE_CALL onPassword(char* buffer) {
  return guarded([buffer](Operation& operation) -> int32_t {
    if (operation.password && *operation.password) {
      auto password = (*operation.password)();
      // A callback that returns no value declines, and the hand-out password is then not tried.
      if (!password) return 0;
      copyPassword(*password, buffer);
      return 1;
    }
    // The hand-out-once password: offered once, never when empty.
    if (operation.handOutPassword.empty()) return 0;
    copyPassword(operation.handOutPassword, buffer);
    // Cleared so that a second request within the same operation gets 0 instead of the same
    // password.
    operation.handOutPassword.clear();
    return 1;
  });
}

// Passed only to ExtractArchive, where request is set. Without a progress callback it answers 1;
// otherwise the callback's bool becomes 1 or 0. A null path is reported as "".
int32_t KOX_ARCHIVE_CALL onProgress(const char* entryPath, uint64_t done, uint64_t total) {
  return guarded([&](Operation& operation) -> int32_t {
    const auto& progress = operation.request->progressCallback;
    return !progress || progress(entryPath ? entryPath : "", done, total) ? 1 : 0;
  });
}

int32_t KOX_ARCHIVE_CALL onNotification(uint32_t event, uint32_t value) {
  return guarded([&](Operation& operation) -> int32_t {
    const auto& notify = operation.request->notificationCallback;
    // The notification callback's value is returned as it is; without one the answer is 1.
    return notify ? notify(event, value) : 1;
  });
}

int32_t KOX_ARCHIVE_CALL onReplace(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                   uint32_t, uint32_t) {
  // The ten numeric arguments are ignored. replaceCallback decides when it is set; otherwise
  // replaceExisting picks yes or no.
  return guarded([](Operation& operation) -> int32_t {
    const auto& replace = operation.request->replaceCallback;
    if (replace) return replace();
    return operation.request->replaceExisting ? KOX_REPLACE_YES : KOX_REPLACE_NO;
  });
}

// Makes `operation` the current one for the duration of a library call.
class CurrentOperation {
 public:
  // The previous pointer is restored in the destructor, so current is reset on every exit,
  // including exceptions.
  explicit CurrentOperation(Operation& operation) : previous_(current) { current = &operation; }
  ~CurrentOperation() { current = previous_; }
  CurrentOperation(const CurrentOperation&) = delete;
  CurrentOperation& operator=(const CurrentOperation&) = delete;

 private:
  Operation* previous_;
};

// Closes a listing handle on every path.
class ListingHandle {
 public:
  explicit ListingHandle(KoxListHandle handle) : handle_(handle) {}
  ~ListingHandle() {
    // 0 is the failed-open value, so there is nothing to close then.
    if (handle_ != 0) CloseListArchive(handle_);
  }
  ListingHandle(const ListingHandle&) = delete;
  ListingHandle& operator=(const ListingHandle&) = delete;
  explicit operator bool() const { return handle_ != 0; }

 private:
  KoxListHandle handle_;
};

}  // namespace

// Codes other than the three named ones all get the general text.
std::string listingErrorText(uint32_t code) {
  switch (code) {
    case KOX_ARCHIVE_NOT_FOUND: return "The archive file was not found";
    case KOX_ARCHIVE_ILLEGAL_WILDCARD: return "Illegal path used in a wildcard expression";
    case KOX_ARCHIVE_CANNOT_OPEN: return "The archive cannot be opened: unsupported archive or incorrect password";
    default: return "General failure opening archive";
  }
}

// Maps done/total to 1..100. Zero total, or done at or past total, gives 100. With total 200: done
// 0 gives 0+1 = 1, done 150 gives 75+1 = 76, and done 199 gives 99+1 = 100.
int progressPosition(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  if (done >= total) return 100;
  // done * 100 must not overflow: drop low bits of both for huge sizes.
  while (done > UINT64_MAX / 100) {
    done >>= 1;
    total >>= 1;
  }
  uint64_t position = done * 100 / total + 1;
  return position > 100 ? 100 : static_cast<int>(position);
}

bool List(const std::string& archivePath, const std::string& password, std::string& errorText,
          std::vector<std::string>& names, const PasswordCallback& passwordCallback) {
  // Both outputs are cleared first, so a failure never leaves an earlier error or list behind.
  errorText.clear();
  names.clear();
  try {
    Operation operation;
    operation.password = &passwordCallback;
    operation.handOutPassword = password;
    CurrentOperation scope(operation);
    const KoxListEntry* first = nullptr;
    uint32_t count = 0;
    // The password goes both as an argument and through onPassword. The handle stays open until
    // List returns, so the entries behind first are read while it is still open.
    ListingHandle handle(OpenListArchive(archivePath.c_str(), 0, onPassword, 0, 0, 0, password.c_str(), &first, &count));
    // Checked before the handle, so a callback's exception message wins over the library's error
    // code.
    if (operation.exceptionText) {
      errorText = *operation.exceptionText;
      return false;
    }
    if (!handle) {
      errorText = listingErrorText(GetLastArchiveError(0));
      return false;
    }
    names.reserve(count);
    // A null path becomes "" so that names keeps one element per entry.
    for (uint32_t i = 0; i < count; ++i) names.emplace_back(first[i].path ? first[i].path : "");
    return true;
  } catch (const std::exception& error) {
    // Cleared so that a partly filled list never goes out alongside an error.
    names.clear();
    errorText = error.what();
    return false;
  }
}

bool Extract(const ExtractRequest& request, std::string& errorText) {
  errorText.clear();
  try {
    std::vector<std::string> listed;
    // Without names, List fills listed, and its errorText is what Extract returns on failure. That
    // listing runs under its own Operation, so the hand-out password is offered again to the
    // extraction.
    const std::vector<std::string>* names = request.names ? &*request.names : nullptr;
    if (!names) {
      if (!List(request.archivePath, request.password, errorText, listed, request.passwordCallback)) return false;
      names = &listed;
    }
    // The pointers point into the strings of names, which live until ExtractArchive returns.
    std::vector<const char*> pointers;
    pointers.reserve(names->size());
    for (const auto& name : *names) pointers.push_back(name.c_str());
    TSZW_TARGETFILES files{pointers.data(), static_cast<uint32_t>(pointers.size())};

    Operation operation;
    operation.password = &request.passwordCallback;
    operation.handOutPassword = request.password;
    operation.request = &request;
    CurrentOperation scope(operation);
    int32_t ok = ExtractArchive(request.archivePath.c_str(), 1, request.targetFolder.c_str(), &files,
                                request.keepFolders ? 0 : 1, request.password.c_str(), onPassword, onProgress,
                                onNotification,
                                // Replacing every file needs no question per file.
                                request.replaceCallback || !request.replaceExisting ? onReplace : nullptr);
    if (operation.exceptionText) {
      errorText = *operation.exceptionText;
      return false;
    }
    // A nonzero result means success. Otherwise the last error code becomes "#" plus its number,
    // for example "#1003".
    if (ok != 0) return true;
    errorText = "#" + std::to_string(GetLastArchiveError(0));
    return false;
  } catch (const std::exception& error) {
    errorText = error.what();
    return false;
  }
}

}  // namespace kox::media
