// msi.dll, bound at run time by function name. The library is loaded on the
// first call and each function is looked up when it is first needed; a
// system without Windows Installer fails with "Library not found: msi.dll",
// a function the installed version lacks with
// "Function not found: msi.dll.<name>". Both are EngineErrors.
#pragma once

#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <map>
#include <mutex>
#include <string>

#include "engine/base/win/handle.h"

namespace kox::msi {

class MsiLibrary {
 public:
  // Loads the library; throws EngineError "Library not found: " + name.
  explicit MsiLibrary(std::string name = "msi.dll");

  // The address of a function; throws EngineError "Function not found: "
  // + library name + "." + function. Safe from any thread.
  FARPROC procedure(const char* function);

  template <class Function>
  Function* bind(const char* function) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(procedure(function)));
  }

 private:
  std::string name_;
  win::UniqueModule module_;
  std::mutex mutex_;
  std::map<std::string, FARPROC, std::less<>> bound_;
};

// The engine's msi.dll, loaded on first use.
MsiLibrary& msiLibrary();

// Calls a function of msi.dll by name, binding it on first use:
//   MSI_CALL(library, MsiOpenDatabaseA)(path, persist, &handle)
#define MSI_CALL(library, function) ((library).bind<decltype(::function)>(#function))

// An MSIHANDLE closed with MsiCloseHandle (through the same library).
class MsiHandle {
 public:
  // Binds MsiCloseHandle now, so that closing never fails.
  explicit MsiHandle(MsiLibrary& library, MSIHANDLE handle = 0)
      : close_(MSI_CALL(library, MsiCloseHandle)), handle_(handle) {}
  MsiHandle(MsiHandle&& other) noexcept : close_(other.close_), handle_(other.handle_) { other.handle_ = 0; }
  MsiHandle& operator=(MsiHandle&& other) noexcept;
  MsiHandle(const MsiHandle&) = delete;
  MsiHandle& operator=(const MsiHandle&) = delete;
  ~MsiHandle() { reset(); }

  MSIHANDLE get() const { return handle_; }
  MSIHANDLE* out() {
    reset();
    return &handle_;
  }
  explicit operator bool() const { return handle_ != 0; }
  void reset();

 private:
  decltype(::MsiCloseHandle)* close_;
  MSIHANDLE handle_;
};

}  // namespace kox::msi
