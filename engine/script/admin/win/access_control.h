// The security layer of "Set Access Control": accounts as SIDs, access
// entries granted on files, folders, shares, registry keys, services and
// printers, and the list operations of the two alternatives, all through the
// Win32 security API. Failures throw EngineError naming the object and the
// call.
#pragma once

#include <windows.h>

#include <accctrl.h>

#include <string>
#include <vector>

#include "engine/script/admin/admin_rules.h"

namespace kox::win {

// A SID owned by the program.
class Sid {
 public:
  static Sid everyone();
  static Sid authenticatedUsers();
  static Sid administrators();
  static Sid localSystem();
  static Sid currentUser();                      // the thread's (or process's) token user
  static Sid account(const std::string& name);  // LookupAccountNameA
  static Sid of(const AccessEntry& entry);

  PSID get() const { return const_cast<BYTE*>(bytes_.data()); }

 private:
  explicit Sid(const void* sid);

  std::vector<BYTE> bytes_;
};

class SecuredObject {
 public:
  // The object name as the script gives it (a registry key with its root:
  // "HKEY_LOCAL_MACHINE\..." or "HKLM\..."). Throws for an unknown kind or
  // registry root.
  SecuredObject(SecuredObjectKind kind, const std::string& name);

  // Adds the entries (granting their levels' rights) to the object's list
  // and writes it back.
  void grant(const std::vector<AccessEntry>& entries);
  void apply(AccessListOperation operation);

 private:
  void grantRights(const std::vector<std::pair<PSID, DWORD>>& grants);
  void writeList(PACL list, SECURITY_INFORMATION how, const char* what);

  SecuredObjectKind kind_;
  std::string name_;        // as the script gave it, for messages
  std::string systemName_;  // as the security API takes it
  SE_OBJECT_TYPE type_;
  DWORD inheritance_;
};

}  // namespace kox::win
