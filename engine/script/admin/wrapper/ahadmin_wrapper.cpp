// "ahadmin_wrapper.dll": the engine's IIS 7 administration library. It
// carries out the web-server commands through the configuration objects of
// IIS 7 and later (the writable administration manager of the application
// host, "Microsoft.ApplicationHost.WritableAdminManager"), whose interfaces
// are dual, so every call goes by member name through IDispatch. The call
// contract is in win/iis7_contract.h. Every function catches its own
// failures and returns FALSE (a missing web server, a missing site ...).
#define KOX_IIS7_DEFINE
#include "engine/script/admin/win/iis7_contract.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/text.h"
#include "engine/base/win/com.h"
#include "engine/base/win/wide_text.h"
#include "engine/script/admin/admin_rules.h"

namespace {

using kox::win::ComRef;
using kox::win::ComScope;
using kox::win::dispatchCall;
using kox::win::UniqueVariant;

// The configuration path of the application-host level. It is the default path for Admin::section
// and the prefix of the location paths in CreateIISSiteFolder.
constexpr const char* kAppHost = "MACHINE/WEBROOT/APPHOST";

// One object reference and the calls on it; a failed call leaves an empty
// object, and every call on an empty object fails, so a chain of calls
// needs one check at its end.
class Node {
 public:
  Node() = default;
  explicit Node(IDispatch* object) : object_(object) {}
  explicit operator bool() const { return static_cast<bool>(object_); }
  IDispatch* get() const { return object_.get(); }

  // Every failure, including a result that is not an object, yields an empty Node. The AddRef
  // gives the new Node its own reference while result keeps its own.
  Node member(const wchar_t* name, WORD kind, std::initializer_list<const VARIANT*> arguments = {}) const {
    UniqueVariant result;
    if (!object_ || FAILED(dispatchCall(object_.get(), name, kind, arguments, result.put()))) return {};
    if (result.get()->vt != VT_DISPATCH || result.get()->pdispVal == nullptr) return {};
    result.get()->pdispVal->AddRef();
    return Node(result.get()->pdispVal);
  }
  Node get(const wchar_t* name) const { return member(name, DISPATCH_PROPERTYGET); }
  Node call(const wchar_t* name, std::initializer_list<const VARIANT*> arguments) const {
    return member(name, DISPATCH_METHOD, arguments);
  }
  // Any return value is discarded. On an empty Node the call is not made and false is returned.
  bool invoke(const wchar_t* name, std::initializer_list<const VARIANT*> arguments = {}) const {
    UniqueVariant ignored;
    return object_ && SUCCEEDED(dispatchCall(object_.get(), name, DISPATCH_METHOD, arguments, ignored.put()));
  }

  // A configuration element's attribute.
  std::optional<std::string> attribute(const char* name) const {
    UniqueVariant key = UniqueVariant::text(name), value;
    // Goes through the element's property object and its Value. A missing property, or a value
    // variantText cannot convert, gives nullopt.
    Node property = call(L"GetPropertyByName", {key.get()});
    if (!property || FAILED(dispatchCall(property.get(), L"Value", DISPATCH_PROPERTYGET, {}, value.put())))
      return std::nullopt;
    std::string text;
    if (!kox::win::variantText(*value.get(), text)) return std::nullopt;
    return text;
  }
  bool setAttribute(const char* name, const VARIANT* value) const {
    UniqueVariant key = UniqueVariant::text(name);
    Node property = call(L"GetPropertyByName", {key.get()});
    // Only stages the value in the manager. The change is stored by Admin::commit.
    return property && SUCCEEDED(dispatchCall(property.get(), L"Value", DISPATCH_PROPERTYPUT, {value}, nullptr));
  }
  bool setText(const char* name, const std::string& value) const {
    UniqueVariant v = UniqueVariant::text(value);
    return setAttribute(name, v.get());
  }
  bool setBool(const char* name, bool value) const {
    UniqueVariant v = UniqueVariant::boolean(value);
    return setAttribute(name, v.get());
  }
  bool setNumber(const char* name, long value) const {
    UniqueVariant v = UniqueVariant::number(value);
    return setAttribute(name, v.get());
  }
  Node element(const char* name) const {
    UniqueVariant key = UniqueVariant::text(name);
    return call(L"GetElementByName", {key.get()});
  }
  // The elements of a collection element.
  std::vector<Node> items() const {
    std::vector<Node> result;
    Node collection = get(L"Collection");
    UniqueVariant count;
    // Count is converted to a 4-byte integer in place, so lVal can bound the loop.
    if (!collection || FAILED(dispatchCall(collection.get(), L"Count", DISPATCH_PROPERTYGET, {}, count.put())) ||
        FAILED(VariantChangeType(count.get(), count.get(), 0, VT_I4)))
      return result;
    for (long i = 0; i < count.get()->lVal; ++i) {
      UniqueVariant index = UniqueVariant::number(i);
      Node item = collection.member(L"Item", DISPATCH_PROPERTYGET, {index.get()});
      // Items that cannot be fetched are left out of the result.
      if (item) result.push_back(std::move(item));
    }
    return result;
  }
  // The new element is not yet in the collection. It is filled in and then passed to commitItem on
  // the same collection.
  Node addItem(const char* elementName) const {
    Node collection = get(L"Collection");
    UniqueVariant name = UniqueVariant::text(elementName);
    Node created = collection.call(L"CreateNewElement", {name.get()});
    return created;
  }
  bool commitItem(const Node& item) const {
    Node collection = get(L"Collection");
    // element needs its own reference to the item, so one is added here; item keeps its own.
    item.get()->AddRef();
    // Position -1 asks AddElement to append the element at the end.
    UniqueVariant element = UniqueVariant::dispatch(item.get()), position = UniqueVariant::number(-1);
    return collection.invoke(L"AddElement", {element.get(), position.get()});
  }
  // index is a position in the collection, as returned by findBy, findByPath or Admin::site.
  bool removeItem(long index) const {
    Node collection = get(L"Collection");
    UniqueVariant position = UniqueVariant::number(index);
    return collection.invoke(L"DeleteElement", {position.get()});
  }

 private:
  ComRef<IDispatch> object_;
};

// The administration manager of one call.
class Admin {
 public:
  Admin() {
    CLSID manager{};
    // If the ProgID is unknown or creation fails, manager_ stays empty and the object tests false.
    // Every later call on it then fails.
    if (FAILED(CLSIDFromProgID(L"Microsoft.ApplicationHost.WritableAdminManager", &manager))) return;
    IDispatch* object = nullptr;
    if (SUCCEEDED(CoCreateInstance(manager, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&object))))
      manager_ = Node(object);
  }
  explicit operator bool() const { return static_cast<bool>(manager_); }

  Node section(const char* name, const std::string& path = kAppHost) const {
    UniqueVariant sectionName = UniqueVariant::text(name), configPath = UniqueVariant::text(path);
    return manager_.call(L"GetAdminSection", {sectionName.get(), configPath.get()});
  }
  Node sites() const { return section("system.applicationHost/sites"); }
  // Changes made through this manager's sections are stored together by this one call.
  bool commit() const { return manager_.invoke(L"CommitChanges"); }

  // The site with that number and its position in the list.
  std::optional<std::pair<Node, long>> site(int number) const {
    std::vector<Node> all = sites().items();
    // Compares the id attribute's text with the decimal number, so site 3 matches "3". A missing
    // id compares as "".
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].attribute("id").value_or("") == std::to_string(number))
        return std::make_pair(std::move(all[i]), static_cast<long>(i));
    return std::nullopt;
  }

 private:
  // com_ is declared before manager_, so it is constructed first and destroyed last.
  ComScope com_;
  Node manager_;
};

// Truncates to size-1 bytes and always terminates: "abcdef" into size 4 gives "abc". It returns
// false only for a null buffer or a size of zero or less, so truncation still counts as success.
bool copyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return false;
  const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return true;
}

// A null pointer reads as an empty string.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// The item of a collection whose attribute has that value (letter case
// ignored), with its position.
std::optional<std::pair<Node, long>> findBy(const Node& parent, const char* attribute, const std::string& value) {
  std::vector<Node> children = parent.items();
  // Returns the first match. A missing attribute compares as "".
  for (size_t i = 0; i < children.size(); ++i)
    if (kox::equalsIgnoreCase(children[i].attribute(attribute).value_or(""), value))
      return std::make_pair(std::move(children[i]), static_cast<long>(i));
  return std::nullopt;
}

// The application or virtual folder of that path.
std::optional<std::pair<Node, long>> findByPath(const Node& parent, const std::string& path) {
  return findBy(parent, "path", path);
}

// Adds a leading slash and turns backslashes into slashes: "a\b" gives "/a/b", and "" gives "/".
std::string slashPath(const std::string& folder) {
  std::string path = "/" + folder;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The element that holds a folder's attributes: the application of that
// path, else the root application's virtual folder of that path, else for an
// empty folder the site itself.
std::optional<Node> folderElement(const Node& site, const std::string& folder) {
  // For an empty folder the result is a second Node on the site, with its own reference.
  if (folder.empty()) return Node(site.get() ? (site.get()->AddRef(), site.get()) : nullptr);
  const std::string path = slashPath(folder);
  if (auto application = findByPath(site, path)) return std::move(application->first);
  // Virtual folders that are not applications sit under the root application "/", so they are
  // looked up there.
  if (auto root = findByPath(site, "/"))
    if (auto directory = findByPath(root->first, path)) return std::move(directory->first);
  return std::nullopt;
}

}  // namespace

KOX_IIS7_API BOOL WINAPI GetIISSiteList(char* buffer, int size) {
  // The buffer is emptied first, so every failure leaves "".
  copyOut("", buffer, size);
  Admin admin;
  if (!admin) return FALSE;
  std::string list;
  bool first = true;
  for (const Node& site : admin.sites().items()) {
    list += (first ? "" : "$NEWLINE$") + site.attribute("name").value_or("");
    first = false;
  }
  return copyOut(list, buffer, size);
}

// Returns TRUE with 0 when no site name matches. The comparison is exact, letter case included.
KOX_IIS7_API BOOL WINAPI GetIISSiteIndex(const char* description, int* number) {
  if (number) *number = 0;
  Admin admin;
  if (!admin || number == nullptr) return FALSE;
  for (const Node& site : admin.sites().items())
    if (site.attribute("name").value_or("") == textOf(description)) {
      *number = static_cast<int>(kox::RequestedSiteNumber(site.attribute("id").value_or("0")).value_or(0));
      return TRUE;
    }
  return TRUE;
}

KOX_IIS7_API BYTE WINAPI GetIISProperty(int site, const char* folder, const char* name, char* buffer, int size) {
  copyOut("", buffer, size);
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  auto element = folderElement(found->first, textOf(folder));
  if (!element) return FALSE;
  // The attribute is read from the element folderElement chose, so an empty folder reads from the
  // site element.
  auto value = element->attribute(textOf(name).c_str());
  return value && copyOut(*value, buffer, size);
}

KOX_IIS7_API BOOL WINAPI SetIISProperty(int site, const char* folder, const char* name, const char* value) {
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  auto element = folderElement(found->first, textOf(folder));
  // The value is always set as text, and the change is stored only if setText succeeded.
  return element && element->setText(textOf(name).c_str(), textOf(value)) && admin.commit();
}

KOX_IIS7_API BOOL WINAPI GetIISAnonUser(char* buffer, int size) {
  copyOut("", buffer, size);
  Admin admin;
  if (!admin) return FALSE;
  // Reads the anonymous user name set at the application-host level, not that of any one site.
  auto user = admin.section("system.webServer/security/authentication/anonymousAuthentication").attribute("userName");
  return user && copyOut(*user, buffer, size);
}

// Gives the highest site id plus one: ids 1, 2 and 5 give 6. An id that cannot be read counts as
// 0, and no sites give 1.
KOX_IIS7_API BOOL WINAPI GetIISUniqueAccountID(int* number) {
  if (number) *number = -1;
  Admin admin;
  if (!admin || number == nullptr) return FALSE;
  Node sites = admin.sites();
  if (!sites) return FALSE;
  long highest = 0;
  for (const Node& site : sites.items())
    highest = std::max<long>(highest, static_cast<long>(kox::RequestedSiteNumber(site.attribute("id").value_or("0")).value_or(0)));
  *number = static_cast<int>(highest + 1);
  return TRUE;
}

KOX_IIS7_API BOOL WINAPI GetIISSiteState(int site, int* state) {
  if (state) *state = -1;
  Admin admin;
  if (!admin || state == nullptr) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  auto value = found->first.attribute("state");
  if (!value) return FALSE;
  *state = static_cast<int>(kox::RequestedSiteNumber(*value).value_or(-1));
  return TRUE;
}

KOX_IIS7_API BOOL WINAPI CreateIISSite(const char* description, const char* siteNumber, const char* ipAddress,
                                       const char* hostHeader, const char* port, const char* securePort,
                                       int connectionTimeout, BOOL keepAlive, BOOL logVisits, BOOL enableAsp,
                                       BOOL enableExeFiles, BOOL unlimitedConnections, BOOL passedFlag,
                                       int maxConnections, int serverSize) {
  Admin admin;
  if (!admin) return FALSE;
  Node sites = admin.sites();
  // A site number that cannot be read falls back to the next free number from
  // GetIISUniqueAccountID.
  int number = static_cast<int>(kox::RequestedSiteNumber(textOf(siteNumber)).value_or(-1));
  if (number < 0 && !GetIISUniqueAccountID(&number)) return FALSE;
  // An existing site with that number makes the call fail instead of being overwritten.
  if (admin.site(number)) return FALSE;
  Node site = sites.addItem("site");
  if (!site || !site.setText("name", textOf(description)) || !site.setNumber("id", number)) return FALSE;
  const std::string ip = textOf(ipAddress).empty() ? std::string("*") : textOf(ipAddress);
  Node bindings = site.element("bindings");
  auto bind = [&](const char* protocol, const std::string& portText) {
    Node binding = bindings.addItem("binding");
    // Binding text is "ip:port:host". An empty IP becomes "*", so port 80 with no host header
    // gives "*:80:".
    return binding && binding.setText("protocol", protocol) &&
           binding.setText("bindingInformation", ip + ":" + portText + ":" + textOf(hostHeader)) &&
           bindings.commitItem(binding);
  };
  if (!bind("http", textOf(port))) return FALSE;
  if (!textOf(securePort).empty() && !bind("https", textOf(securePort))) return FALSE;
  Node limits = site.element("limits");
  // Unlimited connections are written as -1. The results of these limit and log writes are not
  // checked.
  limits.setNumber("maxConnections", unlimitedConnections ? -1 : maxConnections);
  limits.setNumber("connectionTimeout", connectionTimeout);
  site.element("logFile").setBool("enabled", logVisits != FALSE);
  // A site of IIS 7 needs a root application with a root folder.
  Node application = site.addItem("application");
  if (!application || !application.setText("path", "/")) return FALSE;
  Node directory = application.addItem("virtualDirectory");
  // Commits go inside out: directory into application, application into site, site into the sites
  // list. admin.commit then stores the whole site at once.
  if (!directory || !directory.setText("path", "/") ||
      !directory.setText("physicalPath", "%SystemDrive%\\inetpub\\wwwroot") || !application.commitItem(directory) ||
      !site.commitItem(application) || !sites.commitItem(site))
    return FALSE;
  return admin.commit();
}

KOX_IIS7_API BOOL WINAPI CreateIISSiteFolder(const char* alias, const char* physicalPath, BOOL accessSource,
                                             BOOL accessRead, BOOL accessWrite, BOOL directoryBrowsing, BOOL logVisits,
                                             BOOL indexContent, const char* protectionAndPool,
                                             const char* scriptLevelAndVersion, BOOL enableDefaultDocument,
                                             const char* defaultDocuments, const char* documentFooter, BOOL anonymous,
                                             BOOL integrated, BOOL basic, const char* mimeTypes, int site) {
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  const Node& siteNode = found->first;
  kox::VirtualFolderSettings settings;
  // Splits the two command texts into the settings' protection, pool and script level.
  kox::SplitApplicationSettings(textOf(protectionAndPool), textOf(scriptLevelAndVersion), settings);
  const std::string folder = textOf(alias), path = slashPath(folder);
  auto root = findByPath(siteNode, "/");
  if (!root) return FALSE;
  // Three cases. An empty alias repoints the root folder and sets the root application's pool.
  // Protection above 0 adds an application with its own root folder. Otherwise a plain virtual
  // folder goes under the root application. The last two fail when the path already exists.
  if (folder.empty()) {
    auto directory = findByPath(root->first, "/");
    if (!directory || !directory->first.setText("physicalPath", textOf(physicalPath))) return FALSE;
    if (!settings.applicationPool.empty()) root->first.setText("applicationPool", settings.applicationPool);
  } else if (settings.applicationProtection > 0) {
    if (findByPath(siteNode, path)) return FALSE;
    Node application = siteNode.addItem("application");
    if (!application || !application.setText("path", path)) return FALSE;
    if (!settings.applicationPool.empty()) application.setText("applicationPool", settings.applicationPool);
    Node directory = application.addItem("virtualDirectory");
    if (!directory || !directory.setText("path", "/") || !directory.setText("physicalPath", textOf(physicalPath)) ||
        !application.commitItem(directory) || !siteNode.commitItem(application))
      return FALSE;
  } else {
    if (findByPath(root->first, path)) return FALSE;
    Node directory = root->first.addItem("virtualDirectory");
    if (!directory || !directory.setText("path", path) || !directory.setText("physicalPath", textOf(physicalPath)) ||
        !root->first.commitItem(directory))
      return FALSE;
  }
  // The folder structure is committed first. The per-folder settings below go through a fresh
  // manager.
  if (!admin.commit()) return FALSE;

  // The folder's own settings live in its location path.
  const std::string location = std::string(kAppHost) + "/" + siteNode.attribute("name").value_or("") +
                               (folder.empty() ? std::string() : path);
  // The section writes are not checked one by one. Only the final commit decides the result.
  Admin settingsAdmin;
  settingsAdmin.section("system.webServer/security/authentication/anonymousAuthentication", location)
      .setBool("enabled", anonymous != FALSE);
  settingsAdmin.section("system.webServer/security/authentication/windowsAuthentication", location)
      .setBool("enabled", integrated != FALSE);
  settingsAdmin.section("system.webServer/security/authentication/basicAuthentication", location)
      .setBool("enabled", basic != FALSE);
  settingsAdmin.section("system.webServer/directoryBrowse", location).setBool("enabled", directoryBrowsing != FALSE);
  settingsAdmin.section("system.webServer/httpLogging", location).setBool("dontLog", logVisits == FALSE);
  (void)indexContent;  // IIS 7 has no content-index switch per folder
  std::string policy;
  auto addPolicy = [&](bool on, const char* flag) {
    if (on) policy += (policy.empty() ? "" : ",") + std::string(flag);
  };
  addPolicy(accessRead != FALSE, "Read");
  addPolicy(accessWrite != FALSE, "Write");
  addPolicy(accessSource != FALSE, "Source");
  // Script level 1 adds "Script" and level 2 adds "Script" and "Execute". Read with level 1 gives
  // "Read,Script", and no flags give "None".
  addPolicy(settings.scriptLevel > 0, "Script");
  addPolicy(settings.scriptLevel > 1, "Execute");
  settingsAdmin.section("system.webServer/handlers", location).setText("accessPolicy", policy.empty() ? "None" : policy);
  Node documents = settingsAdmin.section("system.webServer/defaultDocument", location);
  documents.setBool("enabled", enableDefaultDocument != FALSE);
  Node files = documents.element("files");
  // The documents are a comma-separated list (parsed as mappings without a type).
  for (const kox::MimeMapping& item : kox::ParseMimeMappings(textOf(defaultDocuments))) {
    // A default document already in the list, letter case ignored, is not added again.
    if (findBy(files, "value", item.extension)) continue;
    Node file = files.addItem("add");
    if (file && file.setText("value", item.extension)) files.commitItem(file);
  }
  (void)documentFooter;  // document footers are an IIS 6 feature
  Node mimeMap = settingsAdmin.section("system.webServer/staticContent", location);
  // Mappings are appended without checking for an existing entry with the same extension.
  for (const kox::MimeMapping& item : kox::ParseMimeMappings(textOf(mimeTypes))) {
    Node entry = mimeMap.addItem("mimeMap");
    if (entry && entry.setText("fileExtension", item.extension) && entry.setText("mimeType", item.mimeType))
      mimeMap.commitItem(entry);
  }
  return settingsAdmin.commit();
}

KOX_IIS7_API BOOL WINAPI DeleteIISSite(int site) {
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  // Removes the site by the position Admin::site found in the sites list.
  return found && admin.sites().removeItem(found->second) && admin.commit();
}

KOX_IIS7_API BOOL WINAPI DeleteIISSiteFolder(int site, const char* folder) {
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  const std::string path = slashPath(textOf(folder));
  // An application of that path is removed first. Otherwise a virtual folder under the root
  // application is removed. The path "/" is never removed.
  if (auto application = findByPath(found->first, path); application && path != "/")
    return found->first.removeItem(application->second) && admin.commit();
  auto root = findByPath(found->first, "/");
  if (!root) return FALSE;
  auto directory = findByPath(root->first, path);
  return directory && path != "/" && root->first.removeItem(directory->second) && admin.commit();
}

KOX_IIS7_API BOOL WINAPI ControlIISSite(int site, int action) {
  Admin admin;
  if (!admin) return FALSE;
  auto found = admin.site(site);
  if (!found) return FALSE;
  // IIS 7 sites start and stop; pausing and continuing a site leave it started.
  const char* method = action == 1 ? "Stop" : "Start";
  if (action < 0 || action > 3) return FALSE;
  UniqueVariant name = UniqueVariant::text(method);
  // Takes the site's named method from its Methods collection, creates an instance and executes
  // it. An empty Node anywhere in the chain makes invoke return false.
  Node instance = found->first.get(L"Methods").member(L"Item", DISPATCH_PROPERTYGET, {name.get()}).call(L"CreateInstance", {});
  return instance.invoke(L"Execute");
}
