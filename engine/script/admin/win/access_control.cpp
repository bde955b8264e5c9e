/*
 * Turns script access requests into Win32 security calls. Sid copies an account's SID into bytes
 * it owns, taken from a well-known type, the calling token's user or an account name.
 * SecuredObject maps a script object to the name and SE_OBJECT_TYPE that GetNamedSecurityInfoA and
 * SetNamedSecurityInfoA take. Granting reads the object's current DACL, merges GRANT_ACCESS
 * entries into a new list with SetEntriesInAclA and writes that list back. apply instead empties
 * the list, reopens it to inheritance, or grants full control to Administrators or SYSTEM. Memory
 * the security API returns is released through LocalPtr, and failures throw EngineError carrying
 * the Win32 code and its text.
 */
#include "engine/script/admin/win/access_control.h"

#include <aclapi.h>

#include <memory>

#include "engine/base/error.h"
#include "engine/base/win/handle.h"

namespace kox::win {
namespace {

// Releases with LocalFree the blocks that GetNamedSecurityInfoA and SetEntriesInAclA allocate, so
// they are freed on every path, including throws.
struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
template <class T>
using LocalPtr = std::unique_ptr<T, LocalFreer>;

// Builds messages such as "... cannot be read (5: <system text>)" from a Win32 error code.
std::string callFailure(const std::string& what, DWORD code) {
  return what + " (" + std::to_string(code) + ": " + systemErrorText(code) + ")";
}

}  // namespace

// Copies exactly GetLengthSid bytes, so the Sid no longer depends on the buffer it came from,
// which may be a stack array or a token buffer.
Sid::Sid(const void* sid) {
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  bytes_.assign(bytes, bytes + GetLengthSid(const_cast<void*>(sid)));
}

namespace {
// Takes a maker function because the Sid constructor is private; the lambdas passed in are written
// inside Sid members, so they may call it. The SID is built into a stack buffer of the largest SID
// size, and make copies it out before the buffer goes away.
Sid wellKnownSid(WELL_KNOWN_SID_TYPE type, const char* name, Sid (*make)(const void*)) {
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(buffer);
  if (!CreateWellKnownSid(type, nullptr, buffer, &size))
    throw EngineError(callFailure(std::string("The account ") + name + " has no SID", GetLastError()));
  return make(buffer);
}
}  // namespace

// Defines each well-known accessor as a one-line member that builds its SID through wellKnownSid.
#define KOX_WELL_KNOWN(function, type, name) \
  Sid Sid::function() { \
    return wellKnownSid(type, name, [](const void* sid) { return Sid(sid); }); \
  }
KOX_WELL_KNOWN(everyone, WinWorldSid, "Everyone")
KOX_WELL_KNOWN(authenticatedUsers, WinAuthenticatedUserSid, "Authenticated Users")
KOX_WELL_KNOWN(administrators, WinBuiltinAdministratorsSid, "Administrators")
KOX_WELL_KNOWN(localSystem, WinLocalSystemSid, "SYSTEM")
#undef KOX_WELL_KNOWN

Sid Sid::currentUser() {
  // The thread token comes first, opened as the process (TRUE), so an impersonating thread reports
  // the impersonated user; only without a thread token does the process token answer.
  HANDLE raw = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &raw) &&
      !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
    throw EngineError(callFailure("The current user's token cannot be opened", GetLastError()));
  UniqueHandle token(raw);
  DWORD size = 0;
  // The first call only reports the size TokenUser needs. The buffer keeps at least one byte so
  // data() is not null even when no size came back, and then the second call fails and throws.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
    throw EngineError(callFailure("The current user's account cannot be read", GetLastError()));
  // User.Sid points into buffer, which dies on return; the Sid constructor copies it first.
  return Sid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

Sid Sid::account(const std::string& name) {
  DWORD sidSize = 0, domainSize = 0;
  SID_NAME_USE use{};
  // This sizing call fails by design and fills sidSize and domainSize. A sidSize of 0 means the
  // name could not be resolved at all, and the check below throws before a second call is made.
  // The domain buffer is required by the call even though the domain is never used.
  LookupAccountNameA(nullptr, name.c_str(), nullptr, &sidSize, nullptr, &domainSize, &use);
  std::vector<BYTE> sid(sidSize ? sidSize : 1);
  std::string domain(domainSize ? domainSize : 1, '\0');
  if (sidSize == 0 || !LookupAccountNameA(nullptr, name.c_str(), sid.data(), &sidSize, domain.data(), &domainSize, &use))
    throw EngineError(callFailure("The account \"" + name + "\" is not known", GetLastError()));
  return Sid(sid.data());
}

// Maps an entry's account kind to its SID. Named, and any kind the switch does not return for, is
// resolved by name through account().
Sid Sid::of(const AccessEntry& entry) {
  switch (entry.account) {
    case AccountKind::Everyone: return everyone();
    case AccountKind::CurrentUser: return currentUser();
    case AccountKind::AuthenticatedUsers: return authenticatedUsers();
    case AccountKind::Named: break;
  }
  return account(entry.name);
}

// systemName_ starts as the script's name, and only registry keys replace it. Inheritance stays
// NO_INHERITANCE for every kind but folders and registry keys, and so does a path that does not
// exist when the object is built.
SecuredObject::SecuredObject(SecuredObjectKind kind, const std::string& name)
    : kind_(kind), name_(name), systemName_(name), type_(SE_UNKNOWN_OBJECT_TYPE), inheritance_(NO_INHERITANCE) {
  switch (kind) {
    case SecuredObjectKind::None: throw EngineError("No kind of security object is selected for \"" + name + "\"");
    case SecuredObjectKind::FileOrFolder: {
      type_ = SE_FILE_OBJECT;
      const DWORD attributes = GetFileAttributesA(name.c_str());
      // A folder's entries reach what it holds; a file's stay on the file.
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        inheritance_ = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
      break;
    }
    case SecuredObjectKind::Share: type_ = SE_LMSHARE; break;
    case SecuredObjectKind::RegistryKey: {
      type_ = SE_REGISTRY_KEY;
      // Rewrites the script's root form (for example "HKLM\...") into the name the security API
      // takes for registry keys. An unknown root throws here, before any list is read.
      auto key = SecurityRegistryKeyName(name);
      if (!key) throw EngineError("\"" + name + "\" is not a registry key with a known root");
      systemName_ = *key;
      // Entries on a key reach its subkeys, since keys hold no separate objects.
      inheritance_ = SUB_CONTAINERS_ONLY_INHERIT;
      break;
    }
    case SecuredObjectKind::Service: type_ = SE_SERVICE; break;
    case SecuredObjectKind::Printer: type_ = SE_PRINTER; break;
  }
}

// Only the DACL is written; owner, group and SACL are passed as null and stay as they are. how
// carries the DACL flag plus any protection flag, and what is the participle used in the error
// message.
void SecuredObject::writeList(PACL list, SECURITY_INFORMATION how, const char* what) {
  const DWORD result = SetNamedSecurityInfoA(const_cast<char*>(systemName_.c_str()), type_, how, nullptr, nullptr,
                                             list, nullptr);
  if (result != ERROR_SUCCESS)
    throw EngineError(callFailure(std::string("The access list of \"") + name_ + "\" cannot be " + what, result));
}

void SecuredObject::grantRights(const std::vector<std::pair<PSID, DWORD>>& grants) {
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  // current points into the descriptor, so the descriptor must stay alive until SetEntriesInAclA
  // has copied the list. It is wrapped before the result check so it is freed on failure as well.
  DWORD result = GetNamedSecurityInfoA(const_cast<char*>(systemName_.c_str()), type_, DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, &current, nullptr, &rawDescriptor);
  LocalPtr<void> descriptor(rawDescriptor);
  if (result != ERROR_SUCCESS)
    throw EngineError(callFailure("The access list of \"" + name_ + "\" cannot be read", result));
  std::vector<EXPLICIT_ACCESSA> entries;
  // Every pair becomes one GRANT_ACCESS entry, using the object's inheritance, for example
  // SUB_CONTAINERS_AND_OBJECTS_INHERIT on a folder. The PSID must stay valid until
  // SetEntriesInAclA returns.
  for (const auto& [sid, rights] : grants) {
    EXPLICIT_ACCESSA access{};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = inheritance_;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
    access.Trustee.ptstrName = static_cast<LPSTR>(sid);
    entries.push_back(access);
  }
  PACL rawList = nullptr;
  // Builds a new list that merges the grants into the existing entries; current itself is not
  // changed. The new list is owned by list and freed after it has been written.
  result = SetEntriesInAclA(static_cast<ULONG>(entries.size()), entries.data(), current, &rawList);
  LocalPtr<ACL> list(rawList);
  if (result != ERROR_SUCCESS)
    throw EngineError(callFailure("The access entries for \"" + name_ + "\" cannot be built", result));
  writeList(list.get(), DACL_SECURITY_INFORMATION, "written");
}

void SecuredObject::grant(const std::vector<AccessEntry>& entries) {
  std::vector<Sid> sids;
  std::vector<std::pair<PSID, DWORD>> grants;
  sids.reserve(entries.size());
  for (const AccessEntry& entry : entries) sids.push_back(Sid::of(entry));
  // Every account is resolved first, so an unknown name throws before the object's list is
  // touched. The PSIDs point into the Sid objects held in sids, which outlive grantRights. The
  // rights for each entry's level depend on the object's kind.
  for (size_t i = 0; i < entries.size(); ++i) grants.emplace_back(sids[i].get(), AccessRights(kind_, entries[i].level));
  grantRights(grants);
}

void SecuredObject::apply(AccessListOperation operation) {
  switch (operation) {
    case AccessListOperation::RemoveExplicitEntries: {
      // An empty list that is not protected: only what the parent passes on remains.
      ACL empty{};
      if (!InitializeAcl(&empty, sizeof(empty), ACL_REVISION))
        throw EngineError(callFailure("An empty access list cannot be made", GetLastError()));
      // Writing an empty list with the unprotected flag drops every explicit entry and lets the
      // system add back what the parent passes on.
      writeList(&empty, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, "emptied");
      return;
    }
    case AccessListOperation::InheritFromParent: {
      PACL current = nullptr;
      PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
      const DWORD result = GetNamedSecurityInfoA(const_cast<char*>(systemName_.c_str()), type_,
                                                 DACL_SECURITY_INFORMATION, nullptr, nullptr, &current, nullptr,
                                                 &rawDescriptor);
      LocalPtr<void> descriptor(rawDescriptor);
      if (result != ERROR_SUCCESS)
        throw EngineError(callFailure("The access list of \"" + name_ + "\" cannot be read", result));
      // Writes the same entries back with the unprotected flag, so explicit entries stay and
      // inheritance from the parent resumes.
      writeList(current, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, "opened to inheritance");
      return;
    }
    case AccessListOperation::GrantAdministratorsFull: {
      // The Sid must live until grantRights returns, because only its raw pointer is passed.
      Sid sid = Sid::administrators();
      grantRights({{sid.get(), FullControlRights(kind_)}});
      return;
    }
    case AccessListOperation::GrantSystemFull: {
      Sid sid = Sid::localSystem();
      grantRights({{sid.get(), FullControlRights(kind_)}});
      return;
    }
  }
}

}  // namespace kox::win
