/*
 * Pins a shortcut to, or unpins it from, the Start menu and taskbar by running the shell's context
 * verb on the link. The verb is the one whose display name matches one of the localized texts of a
 * shell32 string resource. applyShortcutPins first requires the link or its target to exist and
 * asks pinTargets which surfaces apply to this Windows version. It then starts COM for the thread,
 * obtains the shell dispatch object, resolves the link's folder and item, and runs the pin or
 * unpin verb for each surface. Every failure is reported through trace and never thrown.
 */
#include "engine/msi/win/shell_pins.h"

#include <windows.h>

#include <shldisp.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/base/text.h"
#include "engine/base/win/handle.h"
#include "engine/script/values/win/system_probe_win.h"

namespace kox::msi {
namespace {

// String resource ids passed to localizedTexts, one for each surface and direction.
constexpr UINT kStartMenuPin = 5381;
constexpr UINT kStartMenuUnpin = 5382;
constexpr UINT kTaskbarPin = 5386;
constexpr UINT kTaskbarUnpin = 5387;

// The deleter calls Release, so each COM interface is released exactly once on every return path.
struct Releaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComOwner = std::unique_ptr<T, Releaser>;

// Converts ANSI text with the system code page and owns the resulting BSTR. The length includes
// the terminator; a failed conversion yields an empty BSTR.
class Bstr {
 public:
  explicit Bstr(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    value_ = SysAllocString(wide.c_str());
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

// An empty path counts as missing without asking the file system.
bool exists(const std::string& path) { return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The texts of one string resource in every language the system has: each
// "shell32.dll.mui" below the system folder on Vista and later, else the
// system's shell32.dll.
std::set<std::wstring> localizedTexts(UINT id, unsigned major) {
  // The set collapses identical texts from several languages into one entry.
  std::vector<std::string> modules;
  const std::string system = withBackslash(win::SystemFolder());
  if (major >= 6) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((system + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..")
          if (exists(system + name + "\\shell32.dll.mui")) modules.push_back(system + name + "\\shell32.dll.mui");
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
  } else {
    modules.push_back(system + "shell32.dll");
  }
  std::set<std::wstring> texts;
  for (const std::string& path : modules) {
    // Modules are loaded as data files, so only their resources are read and no code runs. A
    // module without the string adds nothing.
    win::UniqueModule module(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) continue;
    wchar_t buffer[256] = {};
    if (LoadStringW(module.get(), id, buffer, 256) > 0) texts.insert(buffer);
  }
  return texts;
}

// Runs the first verb of the item whose name is one of the texts; false when
// there is none.
bool invokeVerb(FolderItem* item, const std::set<std::wstring>& names) {
  if (names.empty()) return false;
  FolderItemVerbs* rawVerbs = nullptr;
  if (FAILED(item->Verbs(&rawVerbs)) || rawVerbs == nullptr) return false;
  ComOwner<FolderItemVerbs> verbs(rawVerbs);
  long count = 0;
  verbs->get_Count(&count);
  for (long i = 0; i < count; ++i) {
    // Verbs are indexed through a VT_I4 variant; each name is compared exactly with the texts, and
    // its BSTR is freed before the result is used.
    VARIANT index;
    VariantInit(&index);
    index.vt = VT_I4;
    index.lVal = i;
    FolderItemVerb* rawVerb = nullptr;
    if (FAILED(verbs->Item(index, &rawVerb)) || rawVerb == nullptr) continue;
    ComOwner<FolderItemVerb> verb(rawVerb);
    BSTR name = nullptr;
    if (FAILED(verb->get_Name(&name)) || name == nullptr) continue;
    const bool match = names.count(name) != 0;
    SysFreeString(name);
    if (match) return SUCCEEDED(verb->DoIt());
  }
  return false;
}

class ComScope {
 public:
  // CoUninitialize runs only if this scope's initialisation succeeded. A thread already set to
  // another apartment mode keeps its existing COM setup untouched.
  ComScope() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (initialised_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialised_;
};

}  // namespace

void applyShortcutPins(const PinEntry& entry, bool pin, const std::function<void(const std::string&)>& trace) {
  if (!exists(entry.link) && !exists(entry.target)) return;
  const WindowsVersion version = win::QueryWindowsVersion();
  const PinTargets targets = pinTargets(entry, version.major, version.minor);
  if (!targets.startMenu && !targets.taskbar) return;
  const std::string verb = pin ? "pin" : "unpin";
  // Declared before every ComOwner, so COM stays initialised until all interfaces have been
  // released in reverse order.
  ComScope com;
  IShellDispatch* rawShell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_Shell, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                              reinterpret_cast<void**>(&rawShell))) ||
      rawShell == nullptr) {
    trace("Shell.Application is not available: no " + verb + " of " + entry.link);
    return;
  }
  ComOwner<IShellDispatch> shell(rawShell);
  const size_t slash = entry.link.find_last_of('\\');
  // Without a backslash, slash+1 wraps to 0: the folder is empty and the whole link is taken as
  // the item name.
  const std::string folderPath = slash == std::string::npos ? std::string() : entry.link.substr(0, slash);
  VARIANT folderName;
  VariantInit(&folderName);
  Bstr folderText(folderPath);
  folderName.vt = VT_BSTR;
  // The variant only borrows folderText's BSTR, which Bstr frees, so the variant is not cleared.
  folderName.bstrVal = folderText.get();
  Folder* rawFolder = nullptr;
  if (FAILED(shell->NameSpace(folderName, &rawFolder)) || rawFolder == nullptr) {
    trace("The shell has no folder " + folderPath + ": no " + verb + " of " + entry.link);
    return;
  }
  ComOwner<Folder> folder(rawFolder);
  FolderItem* rawItem = nullptr;
  Bstr fileName(entry.link.substr(slash + 1));
  if (FAILED(folder->ParseName(fileName.get(), &rawItem)) || rawItem == nullptr) {
    trace("The shell has no item " + entry.link + ": no " + verb);
    return;
  }
  ComOwner<FolderItem> item(rawItem);
  // The two surfaces are tried independently; a missing Start menu verb still lets the taskbar
  // verb run.
  if (targets.startMenu &&
      !invokeVerb(item.get(), localizedTexts(pin ? kStartMenuPin : kStartMenuUnpin, version.major)))
    trace("The shell offers no Start menu " + verb + " verb for " + entry.link);
  if (targets.taskbar && !invokeVerb(item.get(), localizedTexts(pin ? kTaskbarPin : kTaskbarUnpin, version.major)))
    trace("The shell offers no taskbar " + verb + " verb for " + entry.link);
}

}  // namespace kox::msi
