// Owners for the few kinds of system handle the printer installer holds.
// Closing never changes the thread's last-error value: the installer reads
// that value as the result of the step before.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <utility>

namespace kox::printer {

// A move-only owner of one system handle, which it closes through the Traits type's close function
// on reset or destruction. Each Traits type names the handle type and its invalid value:
// INVALID_HANDLE_VALUE for files and null for the other kinds. reset saves the last-error value
// before closing and restores it afterwards, so a handle can be released between a failing call
// and the read of that call's error.
template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, Traits::invalid())) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      // The held handle is closed before the other's is taken over. The other is left invalid, so
      // its destructor closes nothing.
      reset();
      handle_ = std::exchange(other.handle_, Traits::invalid());
    }
    return *this;
  }
  ~Owned() { reset(); }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::invalid(); }
  void reset() {
    if (handle_ == Traits::invalid()) return;
    const DWORD saved = GetLastError();
    Traits::close(handle_);
    SetLastError(saved);
    handle_ = Traits::invalid();
  }

 private:
  Handle handle_ = Traits::invalid();
};

// CreateFileA signals failure with INVALID_HANDLE_VALUE rather than null, so a FileHandle holding
// a failed result tests false.
struct FileTraits {
  using Handle = HANDLE;
  static Handle invalid() { return INVALID_HANDLE_VALUE; }
  static void close(Handle h) { CloseHandle(h); }
};
struct LibraryTraits {
  using Handle = HMODULE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { FreeLibrary(h); }
};
struct PrinterTraits {
  using Handle = HANDLE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { ClosePrinter(h); }
};
struct ServiceTraits {
  using Handle = SC_HANDLE;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { CloseServiceHandle(h); }
};
struct KeyTraits {
  using Handle = HKEY;
  static Handle invalid() { return nullptr; }
  static void close(Handle h) { RegCloseKey(h); }
};

using FileHandle = Owned<FileTraits>;
using Library = Owned<LibraryTraits>;
using PrinterHandle = Owned<PrinterTraits>;
using ServiceHandle = Owned<ServiceTraits>;
using RegistryKey = Owned<KeyTraits>;

}  // namespace kox::printer
