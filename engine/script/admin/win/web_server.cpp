/*
 * Carries out the web-server commands on one host by one of two routes, chosen once in the
 * constructor. When the INetStp registry key reports a version that UsesIis7Library accepts and
 * the embedded library can be written to the support folder, each method loads that library afresh
 * through Iis7Call, looks up one export and calls it. Otherwise it binds the ADSI administration
 * objects through AdminObject and walks sites and virtual folders by class and name. Every public
 * method first clears problem_, records any failure there (through Iis7Call, bindAdminObject or
 * fail) and returns its default result. Between calls, the only state is target_, the route flag
 * and the library path.
 */
#include "engine/script/admin/win/web_server.h"

#include <oleauto.h>

#include <vector>

#include "engine/base/text.h"
#include "engine/base/win/com.h"
#include "engine/base/win/handle.h"
#include "engine/base/win/wide_text.h"
#include "engine/script/admin/win/iis7_contract.h"

namespace kox::win {
namespace {

// Formats hr as eight hex digits and prefers the system message for it. For E_FAIL with message
// text M the result is "M (0x80004005)". When systemErrorText gives an empty string, only the hex
// code remains.
std::string hresultText(HRESULT hr) {
  // Holds "0x", eight digits and the terminator, which is 11 of the 16 bytes.
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
  std::string text = systemErrorText(static_cast<DWORD>(hr));
  return text.empty() ? std::string(code) : text + " (" + code + ")";
}

// ---- The IIS administration objects -------------------------------------------

// An administration object reached through ADSI. Every member call reports
// its failure as an EngineError-free HRESULT; the callers turn the first
// failure into the command's default result.
class AdminObject {
 public:
  AdminObject() = default;
  // Callers pass a pointer on which they already hold a reference: the AddRef in child and
  // children, or the out-parameter of ADsGetObject in bindAdminObject.
  explicit AdminObject(IDispatch* object) : object_(object) {}
  explicit operator bool() const { return static_cast<bool>(object_); }
  IDispatch* get() const { return object_.get(); }

  // Goes through the ADSI Get method with the property name. A value that variantText cannot turn
  // into text is reported as DISP_E_TYPEMISMATCH, so callers only test FAILED.
  HRESULT read(const std::string& name, std::string& value) const {
    UniqueVariant argument = UniqueVariant::text(name), result;
    HRESULT hr = dispatchCall(object_.get(), L"Get", DISPATCH_METHOD, {argument.get()}, result.put());
    if (SUCCEEDED(hr) && !variantText(*result.get(), value)) hr = DISP_E_TYPEMISMATCH;
    return hr;
  }
  // Reads an IDispatch property such as Class, Name or Status directly instead of through Get,
  // with the same text-conversion rule as read.
  HRESULT readMember(const wchar_t* member, std::string& value) const {
    UniqueVariant result;
    HRESULT hr = dispatchCall(object_.get(), member, DISPATCH_PROPERTYGET, {}, result.put());
    if (SUCCEEDED(hr) && !variantText(*result.get(), value)) hr = DISP_E_TYPEMISMATCH;
    return hr;
  }
  // ADSI Put only stages the value in the object's cache. Nothing reaches the server until
  // setInfo.
  HRESULT put(const std::string& name, const VARIANT* value) const {
    UniqueVariant argument = UniqueVariant::text(name);
    return dispatchCall(object_.get(), L"Put", DISPATCH_METHOD, {argument.get(), value}, nullptr);
  }
  // Picks the VARIANT type from the alternative the write holds: text first, then the 64-bit
  // number narrowed to long, otherwise bool.
  HRESULT put(const PropertyWrite& write) const {
    UniqueVariant value;
    if (auto* text = std::get_if<std::string>(&write.value)) value = UniqueVariant::text(*text);
    else if (auto* number = std::get_if<int64_t>(&write.value)) value = UniqueVariant::number(static_cast<long>(*number));
    else value = UniqueVariant::boolean(std::get<bool>(write.value));
    return put(write.name, value.get());
  }
  // Invokes a method by name and discards any return value.
  HRESULT call(const wchar_t* method, std::initializer_list<const VARIANT*> arguments = {}) const {
    return dispatchCall(object_.get(), method, DISPATCH_METHOD, arguments, nullptr);
  }
  HRESULT setInfo() const { return call(L"SetInfo"); }
  // GetObject or Create of a child (class, relative name).
  HRESULT child(const wchar_t* method, const char* className, const std::string& name, AdminObject& out) const {
    UniqueVariant cls = UniqueVariant::text(className), relative = UniqueVariant::text(name), result;
    HRESULT hr = dispatchCall(object_.get(), method, DISPATCH_METHOD, {cls.get(), relative.get()}, result.put());
    if (FAILED(hr)) return hr;
    // A success that yields no object becomes E_NOINTERFACE, so the caller can treat every
    // non-object result as one failure.
    if (result.get()->vt != VT_DISPATCH || result.get()->pdispVal == nullptr) return E_NOINTERFACE;
    // The result variant keeps its own reference; this extra one belongs to the new AdminObject.
    result.get()->pdispVal->AddRef();
    out = AdminObject(result.get()->pdispVal);
    return S_OK;
  }
  // Deletes the child with that class and relative name through the container's Delete method. The
  // callers issue no SetInfo afterwards.
  HRESULT remove(const char* className, const std::string& name) const {
    UniqueVariant cls = UniqueVariant::text(className), relative = UniqueVariant::text(name);
    return call(L"Delete", {cls.get(), relative.get()});
  }
  // The children in enumeration order.
  HRESULT children(std::vector<AdminObject>& out) const {
    UniqueVariant result;
    // _NewEnum yields the enumerator object of the container's children.
    HRESULT hr = dispatchCall(object_.get(), L"_NewEnum", DISPATCH_PROPERTYGET, {}, result.put());
    if (FAILED(hr)) return hr;
    // Both types are accepted because punkVal and pdispVal share storage in the VARIANT union, so
    // punkVal is valid for either.
    if (result.get()->vt != VT_UNKNOWN && result.get()->vt != VT_DISPATCH) return E_NOINTERFACE;
    ComRef<IEnumVARIANT> items;
    hr = result.get()->punkVal->QueryInterface(IID_IEnumVARIANT, items.putVoid());
    if (FAILED(hr)) return hr;
    // Fetches one item at a time. Next returns S_FALSE with nothing fetched at the end, which
    // stops the loop. Items that are not objects are skipped.
    for (;;) {
      UniqueVariant item;
      ULONG fetched = 0;
      hr = items->Next(1, item.put(), &fetched);
      if (hr != S_OK || fetched == 0) break;
      if (item.get()->vt == VT_DISPATCH && item.get()->pdispVal) {
        item.get()->pdispVal->AddRef();
        out.emplace_back(item.get()->pdispVal);
      }
    }
    // The S_FALSE at the end counts as success. Only a failing Next is returned, and out keeps the
    // objects gathered before it.
    return FAILED(hr) ? hr : S_OK;
  }

 private:
  ComRef<IDispatch> object_;
};

// Binds an ADSI path through activeds.dll, bound at run time: systems
// without ADSI start the engine all the same.
HRESULT bindAdminObject(const std::string& path, AdminObject& out, std::string& problem) {
  UniqueModule activeds(LoadLibraryA("activeds.dll"));
  if (!activeds) {
    problem = "The IIS administration objects are not available: activeds.dll cannot be loaded (" +
              systemErrorText() + ")";
    return E_NOINTERFACE;
  }
  using GetObjectFn = HRESULT(WINAPI*)(LPCWSTR, REFIID, void**);
  // The cast goes through void* to turn the FARPROC into the ADsGetObject signature.
  auto getObject = reinterpret_cast<GetObjectFn>(reinterpret_cast<void*>(GetProcAddress(activeds.get(), "ADsGetObject")));
  if (getObject == nullptr) {
    problem = "The IIS administration objects are not available: activeds.dll has no ADsGetObject";
    return E_NOINTERFACE;
  }
  IDispatch* object = nullptr;
  const HRESULT hr = getObject(toWide(path).c_str(), IID_IDispatch, reinterpret_cast<void**>(&object));
  // A success with a null object is treated as E_NOINTERFACE, both in the message and in the
  // returned code.
  if (FAILED(hr) || object == nullptr) {
    problem = "The IIS administration objects are not available: " + path + " cannot be opened (" +
              hresultText(FAILED(hr) ? hr : E_NOINTERFACE) + ")";
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  out = AdminObject(object);
  // The module stays loaded while its objects live: LoadLibrary counts, and
  // COM holds the provider itself.
  LoadLibraryA("activeds.dll");
  return S_OK;
}

// Joins a message and an HRESULT. failure("The web sites cannot be listed", E_FAIL) gives "The web
// sites cannot be listed (M (0x80004005))", where M is the system text.
std::string failure(const std::string& what, HRESULT hr) { return what + " (" + hresultText(hr) + ")"; }

// Appends one MimeMap object to the folder's MimeMap list and stores it.
HRESULT appendMimeMapping(const AdminObject& folder, const MimeMapping& mapping) {
  CLSID mimeMapClass{};
  // The MimeMap entry is created by ProgID. If CLSIDFromProgID fails, hr skips the creation and
  // the function returns that failure.
  HRESULT hr = CLSIDFromProgID(L"MimeMap", &mimeMapClass);
  ComRef<IDispatch> entry;
  if (SUCCEEDED(hr)) hr = CoCreateInstance(mimeMapClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, entry.putVoid());
  if (FAILED(hr)) return hr;
  UniqueVariant extension = UniqueVariant::text(mapping.extension), type = UniqueVariant::text(mapping.mimeType);
  if (FAILED(hr = dispatchCall(entry.get(), L"Extension", DISPATCH_PROPERTYPUT, {extension.get()}, nullptr))) return hr;
  if (FAILED(hr = dispatchCall(entry.get(), L"MimeType", DISPATCH_PROPERTYPUT, {type.get()}, nullptr))) return hr;

  UniqueVariant nameArgument = UniqueVariant::text("MimeMap"), current;
  // Reads the folder's current MimeMap list. Without a list, or when the value is not an array,
  // lower and upper stay 0 and -1.
  hr = dispatchCall(folder.get(), L"Get", DISPATCH_METHOD, {nameArgument.get()}, current.put());
  LONG lower = 0, upper = -1;
  SAFEARRAY* old = nullptr;
  if (SUCCEEDED(hr) && (current.get()->vt & VT_ARRAY) && (old = current.get()->parray) != nullptr) {
    SafeArrayGetLBound(old, 1, &lower);
    SafeArrayGetUBound(old, 1, &upper);
  }
  // Bounds 0..2 give count 3 and a new array of 4 slots. With no current list, 0 and -1 give count
  // 0 and a one-slot array that holds only the new entry.
  const ULONG count = static_cast<ULONG>(upper - lower + 1);
  SAFEARRAYBOUND bound{count + 1, 0};
  SAFEARRAY* list = SafeArrayCreate(VT_VARIANT, 1, &bound);
  if (list == nullptr) return E_OUTOFMEMORY;
  UniqueVariant value;
  // list is handed to value right away, so later early returns leave it held by value.
  value.put()->vt = VT_ARRAY | VT_VARIANT;
  value.get()->parray = list;
  // Copies the old entries to positions 0..count-1 whatever the old lower bound was. An entry that
  // cannot be read leaves its slot empty.
  for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
    VARIANT item;
    VariantInit(&item);
    LONG at = lower + i;
    // SafeArrayGetElement and SafeArrayPutElement both copy, so the local copy is cleared once it
    // is stored.
    if (SUCCEEDED(SafeArrayGetElement(old, &at, &item))) {
      SafeArrayPutElement(list, &i, &item);
      VariantClear(&item);
    }
  }
  // The extra reference is for added; entry keeps its own.
  entry->AddRef();
  UniqueVariant added = UniqueVariant::dispatch(entry.get());
  // The new mapping goes in the last slot, index count.
  LONG last = static_cast<LONG>(count);
  if (FAILED(hr = SafeArrayPutElement(list, &last, added.get()))) return hr;
  // Put replaces the whole MimeMap list with the extended copy, and SetInfo then stores it.
  if (FAILED(hr = folder.put("MimeMap", value.get()))) return hr;
  return folder.setInfo();
}

}  // namespace

// ---- The IIS 7 library ------------------------------------------------------------

// One call into the library: loaded, looked up, called, freed.
class WebServer::Iis7Call {
 public:
  // problem_ refers to the owning WebServer's problem_, so load failures, missing exports and
  // failed calls are recorded there directly. The module lives only as long as this object.
  Iis7Call(const std::string& path, std::string& problem) : problem_(problem) {
    module_.reset(LoadLibraryA(path.c_str()));
    if (!module_) problem_ = "The IIS 7 administration library " + path + " cannot be loaded (" + systemErrorText() + ")";
  }
  template <class F>
  F* find(const char* name) {
    // After a failed load this returns null without touching problem_, so the load message stays.
    if (!module_) return nullptr;
    auto* function = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    if (function == nullptr) problem_ = std::string("The IIS 7 administration library has no export ") + name;
    return function;
  }
  // A call that returned failure.
  void failed(const char* name) { problem_ = std::string("The IIS 7 administration call ") + name + " failed"; }

 private:
  std::string& problem_;
  UniqueModule module_;
};

// Declares a local pointer with the export's own name and the type of its global declaration.
// KOX_IIS7(call, DeleteIISSite) becomes auto* DeleteIISSite =
// call.find<decltype(::DeleteIISSite)>("DeleteIISSite"). The local then shadows the global name in
// the rest of the block.
#define KOX_IIS7(call, name) auto* name = call.find<decltype(::name)>(#name)

// view is combined with KEY_QUERY_VALUE to choose the registry view. A missing or non-DWORD value
// reads as 0, so a key without MajorVersion yields (0, minor), not nullopt.
std::optional<std::pair<uint32_t, uint32_t>> InstalledIisVersion(REGSAM view) {
  HKEY raw = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\INetStp", 0, KEY_QUERY_VALUE | view, &raw) !=
      ERROR_SUCCESS)
    return std::nullopt;
  UniqueRegKey key(raw);
  auto number = [&](const char* name) {
    DWORD value = 0, size = sizeof(value), type = 0;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      value = 0;
    return static_cast<uint32_t>(value);
  };
  return std::make_pair(number("MajorVersion"), number("MinorVersion"));
}

std::string WriteIis7Library(const std::string& folder, std::string& reason) {
  const std::string path = withBackslash(folder) + kIis7LibraryName;
  // A file already at path is reused as it is, without checking its contents.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  // Looks up the resource named "DLL" of type RT_RCDATA in the executable's own module (nullptr).
  HRSRC resource = FindResourceA(nullptr, "DLL", MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  const DWORD size = resource ? SizeofResource(nullptr, resource) : 0;
  if (bytes == nullptr || size == 0) {
    reason = std::string("The engine carries no IIS 7 administration library (resource DLL)");
    return {};
  }
  // CREATE_NEW fails if the file appeared after the check above, and share mode 0 keeps others out
  // while writing.
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !WriteFile(file.get(), bytes, size, &written, nullptr) || written != size) {
    reason = "The IIS 7 administration library cannot be written to " + path + " (" + systemErrorText() + ")";
    // The handle is closed before DeleteFileA so the partly written file can be removed.
    file.reset();
    DeleteFileA(path.c_str());
    return {};
  }
  return path;
}

WebServer::WebServer(WebServerTarget target) : target_(std::move(target)) {
  // An empty host falls back to "localhost" for the ADSI paths.
  if (target_.host.empty()) target_.host = "localhost";
  const auto version = InstalledIisVersion(target_.registryView);
  // Without the INetStp key, or with a version UsesIis7Library rejects, the ADSI route is used and
  // problem_ stays empty.
  if (version && UsesIis7Library(version->first, version->second)) {
    std::string reason;
    libraryPath_ = WriteIis7Library(target_.supportFolder, reason);
    // Without the library the administration objects still serve (IIS 7
    // offers them with its IIS 6 compatibility).
    iis7Library_ = !libraryPath_.empty();
    // The reason stays in problem_ until the first method call clears it.
    if (!iis7Library_) problem_ = reason;
  }
}

namespace {
// Reads up to the first NUL. Callers set the last byte to NUL first, so the read never leaves the
// buffer.
std::string bufferText(const std::vector<char>& buffer) { return std::string(buffer.data()); }
}  // namespace

// Both routes give the site descriptions joined by "$NEWLINE$"; sites "A" and "B" give
// "A$NEWLINE$B".
std::string WebServer::siteList() {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, GetIISSiteList);
    if (!GetIISSiteList) return {};
    std::vector<char> buffer(kIis7BufferSize, '\0');
    // On failure the buffer is still returned: whatever the library left in it, or "" if it wrote
    // nothing.
    if (!GetIISSiteList(buffer.data(), kIis7BufferSize)) call.failed("GetIISSiteList");
    buffer.back() = '\0';
    return bufferText(buffer);
  }
  AdminObject service;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return {};
  std::vector<AdminObject> sites;
  HRESULT hr = service.children(sites);
  std::string list;
  bool first = true;
  // Children that are not of class IIsWebServer are skipped. The first failed read stops the loop,
  // and the partial list is returned with problem_ set.
  for (const AdminObject& site : sites) {
    std::string className, comment;
    if (FAILED(hr = site.readMember(L"Class", className))) break;
    if (!equalsIgnoreCase(className, "IIsWebServer")) continue;
    if (FAILED(hr = site.read("ServerComment", comment))) break;
    list += (first ? "" : "$NEWLINE$") + comment;
    first = false;
  }
  if (FAILED(hr)) fail(failure("The web sites cannot be listed", hr));
  return list;
}

// Matches the first site whose ServerComment equals description exactly, letter case included.
int64_t WebServer::siteIndex(const std::string& description) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, GetIISSiteIndex);
    int number = 0;
    if (!GetIISSiteIndex) return 0;
    if (!GetIISSiteIndex(description.c_str(), &number)) call.failed("GetIISSiteIndex");
    return number;
  }
  AdminObject service;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return 0;
  std::vector<AdminObject> sites;
  HRESULT hr = service.children(sites);
  for (const AdminObject& site : sites) {
    std::string className, comment, name;
    if (FAILED(hr = site.readMember(L"Class", className))) break;
    if (!equalsIgnoreCase(className, "IIsWebServer")) continue;
    if (FAILED(hr = site.read("ServerComment", comment))) break;
    if (comment != description) continue;
    if (FAILED(hr = site.readMember(L"Name", name))) break;
    // A Name that RequestedSiteNumber cannot read gives 0, the same as no match.
    return RequestedSiteNumber(name).value_or(0);
  }
  if (FAILED(hr)) fail(failure("The web sites cannot be listed", hr));
  return 0;
}

std::optional<std::string> WebServer::property(bool siteLevel, int64_t site, const std::string& folder,
                                               const std::string& name) {
  problem_.clear();
  // On the library route siteLevel is not used; the folder text is passed as it is.
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, GetIISProperty);
    if (!GetIISProperty) return std::nullopt;
    std::vector<char> buffer(kIis7BufferSize, '\0');
    if (!GetIISProperty(static_cast<int>(site), folder.c_str(), name.c_str(), buffer.data(), kIis7BufferSize)) {
      call.failed("GetIISProperty");
      return std::nullopt;
    }
    buffer.back() = '\0';
    return bufferText(buffer);
  }
  AdminObject siteObject, object;
  if (FAILED(bindAdminObject(SitePath(target_.host, site), siteObject, problem_))) return std::nullopt;
  HRESULT hr = S_OK;
  // siteLevel reads the site object itself. Otherwise it reads the IIsWebVirtualDir child named
  // VirtualFolderName(folder).
  if (siteLevel) object = std::move(siteObject);
  else hr = siteObject.child(L"GetObject", "IIsWebVirtualDir", VirtualFolderName(folder), object);
  std::string value;
  if (SUCCEEDED(hr)) hr = object.read(name, value);
  if (FAILED(hr)) {
    fail(failure("The web server property " + name + " cannot be read", hr));
    return std::nullopt;
  }
  return value;
}

void WebServer::setProperty(bool siteLevel, int64_t site, const std::string& folder, const std::string& name,
                            const std::string& value) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, SetIISProperty);
    // A missing export leaves the message from find and returns without a call.
    if (SetIISProperty && !SetIISProperty(static_cast<int>(site), folder.c_str(), name.c_str(), value.c_str()))
      call.failed("SetIISProperty");
    return;
  }
  AdminObject siteObject, object;
  if (FAILED(bindAdminObject(SitePath(target_.host, site), siteObject, problem_))) return;
  HRESULT hr = S_OK;
  if (siteLevel) object = std::move(siteObject);
  else hr = siteObject.child(L"GetObject", "IIsWebVirtualDir", VirtualFolderName(folder), object);
  // The value is always written as text, and setInfo runs only after Put succeeded.
  UniqueVariant text = UniqueVariant::text(value);
  if (SUCCEEDED(hr)) hr = object.put(name, text.get());
  if (SUCCEEDED(hr)) hr = object.setInfo();
  if (FAILED(hr)) fail(failure("The web server property " + name + " cannot be set", hr));
}

int64_t WebServer::freeSiteNumber() {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, GetIISUniqueAccountID);
    int number = -1;
    // When the export is missing, number stays -1 and problem_ holds the message from find.
    if (GetIISUniqueAccountID && !GetIISUniqueAccountID(&number)) {
      call.failed("GetIISUniqueAccountID");
      number = -1;
    }
    return number;
  }
  AdminObject service;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return -1;
  // Probes numbers upward from 1 and returns the first on which GetObject fails, for any reason.
  // Existing sites 1, 2 and 4 give 3.
  for (int64_t number = 1; number < 0x7FFFFFFF; ++number) {
    AdminObject site;
    if (FAILED(service.child(L"GetObject", "IIsWebServer", std::to_string(number), site))) return number;
  }
  return -1;
}

std::string WebServer::anonymousUser() {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, GetIISAnonUser);
    if (!GetIISAnonUser) return {};
    std::vector<char> buffer(kIis7BufferSize, '\0');
    if (!GetIISAnonUser(buffer.data(), kIis7BufferSize)) call.failed("GetIISAnonUser");
    buffer.back() = '\0';
    return bufferText(buffer);
  }
  // freeSiteNumber clears problem_ and binds on its own; a failure there is already recorded.
  const int64_t number = freeSiteNumber();
  if (number < 0) return {};
  AdminObject service, site;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return {};
  const std::string name = std::to_string(number);
  // Creates and stores a temporary site at the free number, so its AnonymousUserName is the value
  // the server fills in for a new site.
  HRESULT hr = service.child(L"Create", "IIsWebServer", name, site);
  std::string user;
  if (SUCCEEDED(hr)) {
    hr = site.setInfo();
    if (SUCCEEDED(hr)) hr = site.read("AnonymousUserName", user);
    // The temporary site goes again whatever the read gave.
    service.remove("IIsWebServer", name);
  }
  if (FAILED(hr)) {
    fail(failure("The anonymous account of the web server cannot be read", hr));
    return {};
  }
  return user;
}

void WebServer::createSite(const SiteSettings& settings) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, CreateIISSite);
    if (CreateIISSite &&
        !CreateIISSite(settings.description.c_str(), settings.siteNumber.c_str(), settings.ipAddress.c_str(),
                       settings.hostHeader.c_str(), settings.port.c_str(), settings.securePort.c_str(),
                       static_cast<int>(settings.connectionTimeout), settings.keepAlive, settings.logVisits,
                       settings.enableAsp, settings.enableExeFiles, settings.unlimitedConnections, settings.passedFlag,
                       static_cast<int>(settings.maxConnections), static_cast<int>(settings.serverSize)))
      call.failed("CreateIISSite");
    return;
  }
  // The requested number comes first. If RequestedSiteNumber cannot read it, a free number is used
  // instead.
  int64_t number = RequestedSiteNumber(settings.siteNumber).value_or(-1);
  if (number < 0) number = freeSiteNumber();
  if (number < 0) return;
  AdminObject service, site;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return;
  const std::string name = std::to_string(number);
  HRESULT hr = service.child(L"GetObject", "IIsWebServer", name, site);
  // An existing site is reused and overwritten with the settings below; only a failed GetObject
  // leads to Create.
  if (FAILED(hr)) hr = service.child(L"Create", "IIsWebServer", name, site);
  // Stops at the first failed write, and hr carries that failure on to the message.
  for (const PropertyWrite& write : SiteProperties(settings)) {
    if (FAILED(hr)) break;
    hr = site.put(write);
  }
  if (SUCCEEDED(hr) && (settings.enableAsp || settings.enableExeFiles)) {
    // The extension switches are best effort: an IIS before 6 has none.
    if (settings.enableAsp) {
      UniqueVariant asp = UniqueVariant::text("ASP");
      service.call(L"EnableWebServiceExtension", {asp.get()});
    }
    if (settings.enableExeFiles) {
      UniqueVariant exe = UniqueVariant::text("*.exe");
      service.call(L"EnableExtensionFile", {exe.get()});
    }
    // Neither the two extension calls nor this SetInfo affect hr.
    service.setInfo();
  }
  if (SUCCEEDED(hr)) hr = site.setInfo();
  if (FAILED(hr)) fail(failure("The web site " + name + " cannot be created", hr));
}

bool WebServer::createVirtualFolder(const VirtualFolderSettings& s, const std::string& protectionAndPool,
                                    const std::string& levelAndVersion) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, CreateIISSiteFolder);
    if (CreateIISSiteFolder &&
        !CreateIISSiteFolder(s.alias.c_str(), s.physicalPath.c_str(), s.accessSource, s.accessRead, s.accessWrite,
                             s.directoryBrowsing, s.logVisits, s.indexContent, protectionAndPool.c_str(),
                             levelAndVersion.c_str(), s.enableDefaultDocument, s.defaultDocuments.c_str(),
                             s.documentFooter.c_str(), s.anonymous, s.integrated, s.basic, s.mimeTypes.c_str(),
                             static_cast<int>(s.site)))
      call.failed("CreateIISSiteFolder");
    return false;
  }
  AdminObject site, folder;
  // Steps run in order and each runs only while hr succeeds: get or create the folder, access
  // properties, application pool, application, document properties, SetInfo, then the MIME
  // mappings.
  if (FAILED(bindAdminObject(SitePath(target_.host, s.site), site, problem_))) return false;
  const std::string folderName = VirtualFolderName(s.alias);
  bool created = false;
  HRESULT hr = site.child(L"GetObject", "IIsWebVirtualDir", folderName, folder);
  if (FAILED(hr)) {
    hr = site.child(L"Create", "IIsWebVirtualDir", folderName, folder);
    // created is true only when this call made the folder. An existing folder gives false even
    // when every later step succeeds.
    created = SUCCEEDED(hr);
  }
  for (const PropertyWrite& write : VirtualFolderAccessProperties(s)) {
    if (FAILED(hr)) break;
    hr = folder.put(write);
  }
  std::string pool = s.applicationPool;
  if (SUCCEEDED(hr) && !pool.empty()) {
    AdminObject pools, poolObject;
    std::string ignored;
    // A pool failure does not fail the command. Its message goes to ignored, and pool is cleared
    // so AppPoolId is not written.
    bool poolReady = SUCCEEDED(bindAdminObject(AppPoolsPath(target_.host), pools, ignored));
    if (poolReady && FAILED(pools.child(L"GetObject", "IIsApplicationPool", pool, poolObject)))
      poolReady = SUCCEEDED(pools.child(L"Create", "IIsApplicationPool", pool, poolObject)) &&
                  SUCCEEDED(poolObject.setInfo());
    if (!poolReady) pool.clear();
    if (!pool.empty()) hr = folder.put({"AppPoolId", pool});
  }
  if (SUCCEEDED(hr)) {
    // The application is made only when ApplicationCreateMode gives a mode for the protection
    // value. AppFriendlyName then takes the pool name, or "" when none was set up.
    if (auto mode = ApplicationCreateMode(s.applicationProtection)) {
      UniqueVariant modeValue = UniqueVariant::number(*mode);
      hr = folder.call(L"AppCreate2", {modeValue.get()});
      if (SUCCEEDED(hr)) hr = folder.put({"AppFriendlyName", pool});
    }
  }
  for (const PropertyWrite& write : VirtualFolderDocumentProperties(s)) {
    if (FAILED(hr)) break;
    hr = folder.put(write);
  }
  if (SUCCEEDED(hr)) hr = folder.setInfo();
  // The mappings are appended after SetInfo, each with its own Get, Put and SetInfo through
  // appendMimeMapping.
  for (const MimeMapping& mapping : ParseMimeMappings(s.mimeTypes)) {
    if (FAILED(hr)) break;
    hr = appendMimeMapping(folder, mapping);
  }
  if (FAILED(hr)) {
    fail(failure("The virtual folder " + folderName + " cannot be created", hr));
    return false;
  }
  return created;
}

void WebServer::deleteSite(int64_t site) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, DeleteIISSite);
    if (DeleteIISSite && !DeleteIISSite(static_cast<int>(site))) call.failed("DeleteIISSite");
    return;
  }
  AdminObject service;
  if (FAILED(bindAdminObject(WebServicePath(target_.host), service, problem_))) return;
  // The site's relative name is its decimal number, so site 3 deletes child "3".
  const HRESULT hr = service.remove("IIsWebServer", std::to_string(site));
  if (FAILED(hr)) fail(failure("The web site " + std::to_string(site) + " cannot be deleted", hr));
}

void WebServer::deleteVirtualFolder(int64_t site, const std::string& folder) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, DeleteIISSiteFolder);
    if (DeleteIISSiteFolder && !DeleteIISSiteFolder(static_cast<int>(site), folder.c_str()))
      call.failed("DeleteIISSiteFolder");
    return;
  }
  AdminObject siteObject;
  if (FAILED(bindAdminObject(SitePath(target_.host, site), siteObject, problem_))) return;
  // The folder is named through VirtualFolderName, the same way property and createVirtualFolder
  // name it.
  const HRESULT hr = siteObject.remove("IIsWebVirtualDir", VirtualFolderName(folder));
  if (FAILED(hr)) fail(failure("The virtual folder " + VirtualFolderName(folder) + " cannot be deleted", hr));
}

void WebServer::controlSite(int64_t site, int action) {
  problem_.clear();
  if (iis7Library_) {
    Iis7Call call(libraryPath_, problem_);
    KOX_IIS7(call, ControlIISSite);
    if (ControlIISSite && !ControlIISSite(static_cast<int>(site), action)) call.failed("ControlIISSite");
    return;
  }
  AdminObject siteObject;
  if (FAILED(bindAdminObject(SitePath(target_.host, site), siteObject, problem_))) return;
  std::string status;
  // Status is read only to check that the site can be reached. Its value is not used.
  HRESULT hr = siteObject.readMember(L"Status", status);
  if (FAILED(hr)) {
    fail(failure("The state of web site " + std::to_string(site) + " cannot be read", hr));
    return;
  }
  // 0 starts and 1 stops the site. 2 starts then pauses, and 3 starts then continues. Any other
  // action returns with problem_ empty.
  switch (action) {
    case 0: hr = siteObject.call(L"Start"); break;
    case 1: hr = siteObject.call(L"Stop"); break;
    case 2:
      hr = siteObject.call(L"Start");
      if (SUCCEEDED(hr)) hr = siteObject.call(L"Pause");
      break;
    case 3:
      hr = siteObject.call(L"Start");
      if (SUCCEEDED(hr)) hr = siteObject.call(L"Continue");
      break;
    default: return;
  }
  if (FAILED(hr)) fail(failure("The web site " + std::to_string(site) + " cannot be controlled", hr));
}

}  // namespace kox::win
