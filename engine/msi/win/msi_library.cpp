/*
 * Loads a library once (msi.dll unless another is named) and throws if it is absent. Caches each
 * function address under a mutex after its first lookup. Closes MSI handles through the
 * MsiCloseHandle bound when the handle was made. msiLibrary() gives the process one shared
 * instance.
 */
#include "engine/msi/win/msi_library.h"

#include "engine/base/error.h"

namespace kox::msi {

MsiLibrary::MsiLibrary(std::string name) : name_(std::move(name)), module_(LoadLibraryA(name_.c_str())) {
  if (!module_) throw EngineError("Library not found: " + name_);
}

FARPROC MsiLibrary::procedure(const char* function) {
  std::lock_guard lock(mutex_);
  auto it = bound_.find(function);
  if (it != bound_.end()) return it->second;
  FARPROC address = GetProcAddress(module_.get(), function);
  if (address == nullptr) throw EngineError("Function not found: " + name_ + "." + function);
  // Only successful lookups are cached, so a missing function throws again on every later call.
  bound_.emplace(function, address);
  return address;
}

MsiLibrary& msiLibrary() {
  static MsiLibrary library;
  return library;
}

MsiHandle& MsiHandle::operator=(MsiHandle&& other) noexcept {
  if (this != &other) {
    reset();
    close_ = other.close_;
    handle_ = other.handle_;
    other.handle_ = 0;
  }
  return *this;
}

void MsiHandle::reset() {
  if (handle_ != 0) close_(handle_);
  handle_ = 0;
}

}  // namespace kox::msi
