#include "engine/media/web/win/system_download.h"

#include <windows.h>
#include <objbase.h>
#include <urlmon.h>

#include <exception>

#include "engine/base/error.h"
#include "engine/base/win/handle.h"
#include "engine/media/media_files.h"

namespace kox::media {
namespace {

using UrlDownloadToFileFn = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPCSTR, DWORD, LPBINDSTATUSCALLBACK);
using UrlDownloadToCacheFileFn = HRESULT(WINAPI*)(LPUNKNOWN, LPCSTR, LPSTR, DWORD, DWORD, LPBINDSTATUSCALLBACK);
using InternetSetOptionFn = BOOL(WINAPI*)(void*, DWORD, void*, DWORD);

template <typename Function>
Function bound(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

constexpr DWORD kOptionUserName = 28;
constexpr DWORD kOptionPassword = 29;
constexpr DWORD kReceiveTimeoutMs = 10000;

// The downloader waits this long for data before it gives up; written for the
// current user and left in place, as the system keeps it for every download.
void writeReceiveTimeout() {
  HKEY raw = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, nullptr,
                      0, KEY_SET_VALUE, nullptr, &raw, nullptr) != ERROR_SUCCESS)
    return;
  win::UniqueRegKey key(raw);
  DWORD value = kReceiveTimeoutMs;
  RegSetValueExA(key.get(), "ReceiveTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

// Critical-error boxes stay away while the download runs (this thread only).
class QuietErrors {
 public:
  QuietErrors() { SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_); }
  ~QuietErrors() { SetThreadErrorMode(previous_, nullptr); }

 private:
  DWORD previous_ = 0;
};

std::string narrow(LPCWSTR text) {
  if (text == nullptr || *text == 0) return {};
  int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The system downloader's bind status callback: progress goes to the
// caller; a stop answer aborts the binding; an exception from the caller is
// kept and raised again once the download call has returned.
class BindStatus final : public IBindStatusCallback {
 public:
  explicit BindStatus(const SystemDownloadProgress& progress) : progress_(progress) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack for the whole download.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG maximum, ULONG status, LPCWSTR text) override {
    try {
      if (progress_ && !progress_(progress, maximum, status, narrow(text))) return E_ABORT;
    } catch (...) {
      error_ = std::current_exception();
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  void rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const SystemDownloadProgress& progress_;
  std::exception_ptr error_;
};

// Sets the process-wide user name and password for one download and clears
// them again.
class DownloadCredentials {
 public:
  DownloadCredentials(InternetSetOptionFn setOption, std::string user, std::string password)
      : setOption_(setOption), user_(std::move(user)), password_(std::move(password)) {
    if (!active()) return;
    setOption_(nullptr, kOptionUserName, user_.data(), static_cast<DWORD>(user_.size()));
    setOption_(nullptr, kOptionPassword, password_.data(), static_cast<DWORD>(password_.size()));
  }
  ~DownloadCredentials() {
    if (!active()) return;
    char empty[1] = {0};
    setOption_(nullptr, kOptionUserName, empty, 0);
    setOption_(nullptr, kOptionPassword, empty, 0);
  }

 private:
  bool active() const { return !user_.empty() || !password_.empty(); }
  InternetSetOptionFn setOption_;
  std::string user_;
  std::string password_;
};

}  // namespace

bool splitUrlCredentials(const std::string& url, std::string& plainUrl, std::string& user, std::string& password) {
  size_t start;
  if (url.compare(0, 7, "http://") == 0) {
    start = 7;
  } else if (url.compare(0, 8, "https://") == 0) {
    start = 8;
  } else {
    return false;
  }
  size_t slash = url.find('/', start);
  size_t at = url.find('@', start);
  size_t colon = url.find(':', start);
  if (at == std::string::npos || colon == std::string::npos || colon > at || (slash != std::string::npos && at > slash))
    return false;
  user = url.substr(start, colon - start);
  password = url.substr(colon + 1, at - colon - 1);
  plainUrl = url.substr(0, start) + url.substr(at + 1);
  return true;
}

bool systemDownload(const std::string& url, const std::string& target, WebTransferState& state,
                    const SystemDownloadProgress& progress, std::string& failure) {
  writeReceiveTimeout();
  ComScope com;
  QuietErrors quiet;

  win::UniqueModule urlmon(LoadLibraryA("urlmon.dll"));
  auto toFile = bound<UrlDownloadToFileFn>(urlmon.get(), "URLDownloadToFileA");
  auto toCache = bound<UrlDownloadToCacheFileFn>(urlmon.get(), "URLDownloadToCacheFileA");
  if (toFile == nullptr || toCache == nullptr) {
    state.systemDownloaderAvailable = false;
    failure = "the system downloader (urlmon.dll) is not available";
    return false;
  }

  std::string plainUrl = url, user, password;
  splitUrlCredentials(url, plainUrl, user, password);
  win::UniqueModule wininet(LoadLibraryA("wininet.dll"));
  auto setOption = bound<InternetSetOptionFn>(wininet.get(), "InternetSetOptionA");
  if (setOption == nullptr) {
    state.systemDownloaderAvailable = false;
    failure = "the system's internet library (wininet.dll) is not available";
    return false;
  }

  char cacheFile[MAX_PATH + 1] = {0};
  BindStatus callback(progress);
  HRESULT result;
  {
    DownloadCredentials credentials(setOption, user, password);
    result = toCache(nullptr, plainUrl.c_str(), cacheFile, MAX_PATH, 0, &callback);
  }
  if (result == E_OUTOFMEMORY) throw EngineError(win::systemErrorText(static_cast<DWORD>(E_OUTOFMEMORY)));
  callback.rethrow();
  if (FAILED(result)) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
    failure = "the system downloader failed for \"" + plainUrl + "\": " + code;
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(state.lock);
    state.lastCacheFile = cacheFile;
  }
  // The cache file is the system's; the target gets a copy, whole or not at all.
  if (lstrcmpiA(cacheFile, target.c_str()) == 0) return true;
  forceFolders(folderOf(target));
  const std::string part = target + ".part";
  if (!CopyFileA(cacheFile, part.c_str(), FALSE) ||
      !MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    failure = "Failed to copy \"" + std::string(cacheFile) + "\" to \"" + target + "\": " + win::systemErrorText();
    deleteFileForced(part);
    return false;
  }
  return true;
}

}  // namespace kox::media
