/*
 * Checks the admin rules as plain values on any host: each test feeds fixed texts or flags to one
 * group of functions and compares the result with an expected string, mask, list or command line.
 * Tables of input and expected output drive the folder, registry and tool cases, and each input is
 * streamed into the failure message so that a failing row is named. Some tests reuse one settings
 * object across several calls, so later expectations depend on fields set earlier in the same
 * test.
 */
#include "engine/script/admin/admin_rules.h"

#include <gtest/gtest.h>

namespace kox {
namespace {

TEST(AdminRules, ShareFolderAndSplit) {
  // Each row pairs an input with its expected output: a bare drive gains its backslash, "c:\"
  // keeps it, longer paths lose a trailing one, and the empty text stays empty.
  const std::pair<const char*, const char*> folders[] = {
      {"c:", "C:\\"}, {"c:\\", "C:\\"}, {"c:\\data\\", "C:\\DATA"}, {"c:\\Data", "C:\\DATA"}, {"", ""},
      {"\\\\srv\\x\\", "\\\\SRV\\X"}};
  for (const auto& [in, out] : folders) EXPECT_EQ(ShareFolder(in), out) << in;
  // Only the first bar splits, so the later "|" stays in the second part.
  EXPECT_EQ(SplitAtFirstBar("C:\\a|srv|x"), std::make_pair(std::string("C:\\a"), std::string("srv|x")));
  EXPECT_EQ(SplitAtFirstBar("share"), std::make_pair(std::string("share"), std::string()));
}

// Every case with several true flags expects the kind of the last true one in parameter order.
TEST(AdminRules, SecuredObjectKindLastTrueWins) {
  EXPECT_EQ(SelectSecuredObject(false, false, false, false, false), SecuredObjectKind::None);
  EXPECT_EQ(SelectSecuredObject(true, false, false, false, false), SecuredObjectKind::FileOrFolder);
  EXPECT_EQ(SelectSecuredObject(true, true, false, false, false), SecuredObjectKind::Share);
  EXPECT_EQ(SelectSecuredObject(true, false, true, false, false), SecuredObjectKind::RegistryKey);
  EXPECT_EQ(SelectSecuredObject(false, true, true, true, false), SecuredObjectKind::Service);
  EXPECT_EQ(SelectSecuredObject(true, true, true, true, true), SecuredObjectKind::Printer);
}

TEST(AdminRules, RegistryKeyNamesForTheSecurityApi) {
  // Long, short and already converted roots give the same names; "hklm" checks that the root is
  // matched without regard to case, and the last row checks a key that is only a root.
  const std::pair<const char*, const char*> keys[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Kox", "MACHINE\\Software\\Kox"},
      {"hklm\\Software", "MACHINE\\Software"},
      {"MACHINE\\Software", "MACHINE\\Software"},
      {"HKCU\\Software\\Kox", "CURRENT_USER\\Software\\Kox"},
      {"HKEY_USERS\\.DEFAULT", "USERS\\.DEFAULT"},
      {"HKCR\\.txt", "CLASSES_ROOT\\.txt"},
      {"HKEY_CURRENT_USER", "CURRENT_USER"},
  };
  // A miss yields "?", which no expected name equals, so an unknown root fails its row.
  for (const auto& [in, out] : keys) EXPECT_EQ(SecurityRegistryKeyName(in).value_or("?"), out) << in;
  // An unknown root and a file path both give nullopt.
  EXPECT_FALSE(SecurityRegistryKeyName("HKEY_NOWHERE\\x"));
  EXPECT_FALSE(SecurityRegistryKeyName("C:\\folder"));
}

TEST(AdminRules, AccessEntriesInAccountOrder) {
  // Three of the four accounts are set, so three lists come back in account order with the current
  // user skipped, and each list holds level 0 and then level 1.
  auto lists = AccessEntriesByAccount(true, false, true, true, "KOX\\bob", true, true);
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].size(), 2u);
  EXPECT_EQ(lists[0][0].account, AccountKind::Everyone);
  EXPECT_EQ(lists[0][0].level, 0);
  EXPECT_EQ(lists[0][1].level, 1);
  EXPECT_EQ(lists[1][0].account, AccountKind::AuthenticatedUsers);
  EXPECT_EQ(lists[2][0].account, AccountKind::Named);
  EXPECT_EQ(lists[2][0].name, "KOX\\bob");
  // Only the higher level; the named account's text only counts for it.
  lists = AccessEntriesByAccount(false, true, false, false, "ignored", false, true);
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].account, AccountKind::CurrentUser);
  EXPECT_EQ(lists[0][0].name, "");
  EXPECT_EQ(lists[0][0].level, 1);
  // An account without levels still has its list written back (empty).
  lists = AccessEntriesByAccount(true, false, false, false, "", false, false);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].empty());
}

TEST(AdminRules, AccessRightsPerKind) {
  // Files, folders and shares: read and execute, then modify.
  EXPECT_EQ(AccessRights(SecuredObjectKind::FileOrFolder, 0), 0x1200A9u);
  // 0x1301BF combines read 0x120089, write 0x120116, execute 0x1200A0 and delete 0x10000; shares
  // use the same masks as files.
  EXPECT_EQ(AccessRights(SecuredObjectKind::FileOrFolder, 1), 0x1301BFu);
  EXPECT_EQ(AccessRights(SecuredObjectKind::Share, 1), 0x1301BFu);
  // Registry: KEY_READ, then KEY_READ | KEY_WRITE | DELETE.
  EXPECT_EQ(AccessRights(SecuredObjectKind::RegistryKey, 0), 0x20019u);
  // 0x20019 | 0x20006 | 0x10000 gives 0x3001F.
  EXPECT_EQ(AccessRights(SecuredObjectKind::RegistryKey, 1), 0x3001Fu);
  // Services: the higher level adds start, stop, pause and continue.
  EXPECT_EQ(AccessRights(SecuredObjectKind::Service, 1) & ~AccessRights(SecuredObjectKind::Service, 0), 0x70u);
  // Printer level 0 is use plus read control (0x8 | 0x20000); level 1 adds administer (0x4),
  // giving 0x2000C.
  EXPECT_EQ(AccessRights(SecuredObjectKind::Printer, 0), 0x20008u);
  EXPECT_EQ(AccessRights(SecuredObjectKind::Printer, 1), 0x2000Cu);
  // Neither level grants ownership or permission changes (WRITE_DAC, WRITE_OWNER).
  for (auto kind : {SecuredObjectKind::FileOrFolder, SecuredObjectKind::RegistryKey, SecuredObjectKind::Service,
                    SecuredObjectKind::Printer})
    for (int level : {0, 1}) EXPECT_EQ(AccessRights(kind, level) & 0xC0000u, 0u);
  // Full control of a registry key is kKeyAll itself, 0xF003F.
  EXPECT_EQ(FullControlRights(SecuredObjectKind::RegistryKey), 0xF003Fu);
  // Sequence B has two operations and sequence A has four, with A's first two equal to B's.
  EXPECT_EQ(AccessListSequence(false).size(), 2u);
  ASSERT_EQ(AccessListSequence(true).size(), 4u);
  EXPECT_EQ(AccessListSequence(true)[0], AccessListSequence(false)[0]);
  EXPECT_EQ(AccessListSequence(true)[1], AccessListSequence(false)[1]);
}

TEST(AdminRules, Iis7Threshold) {
  // The threshold lies above 69: 6.9 gives 69 and stays on the older path, 7.0 gives 70, 10.0
  // gives 100, and 0.0 gives 0.
  EXPECT_FALSE(UsesIis7Library(6, 0));
  EXPECT_FALSE(UsesIis7Library(6, 9));
  EXPECT_TRUE(UsesIis7Library(7, 0));
  EXPECT_TRUE(UsesIis7Library(10, 0));
  EXPECT_FALSE(UsesIis7Library(0, 0));
}

TEST(AdminRules, AdministrationPaths) {
  // An empty host gives the same path as "localhost"; any other host is used as written.
  EXPECT_EQ(WebServicePath("localhost"), "IIS://localhost/w3svc");
  EXPECT_EQ(WebServicePath(""), "IIS://localhost/w3svc");
  EXPECT_EQ(WebServicePath("WEB01"), "IIS://WEB01/w3svc");
  EXPECT_EQ(SitePath("WEB01", 3), "IIS://WEB01/w3svc/3");
  EXPECT_EQ(AppPoolsPath("h"), "IIS://h/w3svc/AppPools");
  EXPECT_EQ(VirtualFolderName(""), "Root");
  EXPECT_EQ(VirtualFolderName("shop/admin"), "Root/shop/admin");
  EXPECT_EQ(MetabaseFolderPath(1, ""), "w3svc/1/Root");
  EXPECT_EQ(MetabaseFolderPath(7, "shop"), "w3svc/7/Root/shop");
}

TEST(AdminRules, SitePropertiesInOrder) {
  SiteSettings s;
  s.description = "Shop";
  s.ipAddress = "10.0.0.1";
  s.port = "8080";
  s.securePort = "443";
  s.hostHeader = "shop.example";
  s.connectionTimeout = 120;
  s.keepAlive = true;
  s.logVisits = true;
  s.maxConnections = 50;
  s.serverSize = 1;
  // The expected writes in order; logging is on, so LogType 1 is followed by DontLog false.
  const std::vector<PropertyWrite> expected{
      {"ServerComment", std::string("Shop")},
      {"ServerBindings", std::string("10.0.0.1:8080:shop.example")},
      {"SecureBindings", std::string("10.0.0.1:443:shop.example")},
      {"ConnectionTimeout", int64_t{120}},
      {"AllowKeepAlive", true},
      {"LogType", int64_t{1}},
      {"DontLog", false},
      {"MaxConnections", int64_t{50}},
      {"ServerSize", int64_t{1}},
  };
  EXPECT_EQ(SiteProperties(s), expected);
  // Turning logging off drops DontLog, and unlimited connections replace 50 with -1, so eight
  // writes remain, with LogType at index 5 and MaxConnections at index 6.
  s.logVisits = false;
  s.unlimitedConnections = true;
  const auto writes = SiteProperties(s);
  ASSERT_EQ(writes.size(), 8u);
  EXPECT_EQ(writes[5], (PropertyWrite{"LogType", int64_t{0}}));
  EXPECT_EQ(writes[6], (PropertyWrite{"MaxConnections", int64_t{-1}}));
}

TEST(AdminRules, RequestedSiteNumbers) {
  // Only a text that is wholly a number counts; a trailing letter or a word gives nullopt.
  EXPECT_EQ(RequestedSiteNumber("12"), 12);
  EXPECT_FALSE(RequestedSiteNumber(""));
  EXPECT_FALSE(RequestedSiteNumber("12a"));
  EXPECT_FALSE(RequestedSiteNumber("next"));
}

TEST(AdminRules, VirtualFolderProperties) {
  VirtualFolderSettings s;
  // Both halves of each text are taken: protection 2 with pool ShopPool, and script level 2 with
  // version code 2.
  SplitApplicationSettings("2|ShopPool", "2|2", s);
  EXPECT_EQ(s.applicationProtection, 2);
  EXPECT_EQ(s.applicationPool, "ShopPool");
  EXPECT_EQ(s.scriptLevel, 2);
  EXPECT_EQ(s.aspNetVersion, "2");
  // Texts without a bar leave the pool empty and turn the missing version into "0"; because s is
  // reused, scriptLevel is now 1 for the document checks below.
  SplitApplicationSettings("0", "1", s);
  EXPECT_EQ(s.applicationPool, "");
  EXPECT_EQ(s.scriptLevel, 1);
  EXPECT_EQ(s.aspNetVersion, "0");

  s.physicalPath = "C:\\web";
  s.accessRead = true;
  s.logVisits = false;
  // Seven access writes come back, and DontLog is true because logVisits is false.
  const auto access = VirtualFolderAccessProperties(s);
  ASSERT_EQ(access.size(), 7u);
  EXPECT_EQ(access[0], (PropertyWrite{"Path", std::string("C:\\web")}));
  EXPECT_EQ(access[2], (PropertyWrite{"AccessRead", true}));
  EXPECT_EQ(access[5], (PropertyWrite{"DontLog", true}));

  // Script level 1: scripts only; 2: scripts and executables.
  auto documents = VirtualFolderDocumentProperties(s);
  // At script level 1 the first two writes are the false defaults and the third turns scripts on,
  // so EnableDefaultDoc is the fourth write.
  EXPECT_EQ(documents[0], (PropertyWrite{"AccessScript", false}));
  EXPECT_EQ(documents[1], (PropertyWrite{"AccessExecute", false}));
  EXPECT_EQ(documents[2], (PropertyWrite{"AccessScript", true}));
  EXPECT_EQ(documents[3].name, "EnableDefaultDoc");
  s.scriptLevel = 2;
  s.documentFooter = "C:\\footer.htm";
  documents = VirtualFolderDocumentProperties(s);
  // Level 2 adds a second true write, so AccessExecute true takes index 3, and the footer adds
  // DefaultDocFooter after EnableDocFooter.
  EXPECT_EQ(documents[3], (PropertyWrite{"AccessExecute", true}));
  const std::vector<std::string> names = [&] {
    std::vector<std::string> n;
    for (const auto& w : documents) n.push_back(w.name);
    return n;
  }();
  EXPECT_EQ(names, (std::vector<std::string>{"AccessScript", "AccessExecute", "AccessScript", "AccessExecute",
                                             "EnableDefaultDoc", "DefaultDoc", "EnableDocFooter", "DefaultDocFooter",
                                             "AuthAnonymous", "AuthNTLM", "AuthBasic"}));
  // Without a footer only EnableDocFooter false is written, so AuthAnonymous moves up to index 7.
  s.documentFooter.clear();
  documents = VirtualFolderDocumentProperties(s);
  EXPECT_EQ(documents[6], (PropertyWrite{"EnableDocFooter", false}));
  EXPECT_EQ(documents[7].name, "AuthAnonymous");
}

TEST(AdminRules, ApplicationModesAndMimeMaps) {
  // Protection codes 1, 2 and 3 map to modes 0, 2 and 1, while 0 and 4 create no application.
  EXPECT_EQ(ApplicationCreateMode(1), 0);
  EXPECT_EQ(ApplicationCreateMode(2), 2);
  EXPECT_EQ(ApplicationCreateMode(3), 1);
  EXPECT_FALSE(ApplicationCreateMode(0));
  EXPECT_FALSE(ApplicationCreateMode(4));
  // ".raw" has no "=" so its type is empty, the empty item between the two commas is dropped, and
  // ".x=a=b" is split at its first "=" only.
  EXPECT_EQ(ParseMimeMappings(".kox=application/x-kox,.raw,,.x=a=b"),
            (std::vector<MimeMapping>{{".kox", "application/x-kox"}, {".raw", ""}, {".x", "a=b"}}));
  EXPECT_TRUE(ParseMimeMappings("").empty());
  // Codes 1 and 2 map to framework folders, and a full folder name passes through unchanged.
  EXPECT_EQ(AspNetVersionFolder("1"), "v1.1.4322");
  EXPECT_EQ(AspNetVersionFolder("2"), "v2.0.50727");
  EXPECT_EQ(AspNetVersionFolder("v4.0.30319"), "v4.0.30319");
  EXPECT_EQ(AspNetRegistrationRun(3, "shop"), (ToolRun{"aspnet_regiis.exe", "-s \"w3svc/3/Root/shop\""}));
  // The empty folder gives the quoted site root, "w3svc/1/Root".
  EXPECT_EQ(AspNetRegistrationRun(1, ""), (ToolRun{"aspnet_regiis.exe", "-s \"w3svc/1/Root\""}));
}

TEST(AdminRules, DotNetToolCommandLines) {
  // With or without a trailing backslash on the Windows folder, exactly one separator comes before
  // "Microsoft.NET".
  EXPECT_EQ(FrameworkToolPath("C:\\WINDOWS", kFramework20, "ngen.exe"),
            "C:\\WINDOWS\\Microsoft.NET\\Framework\\v2.0.50727\\ngen.exe");
  EXPECT_EQ(FrameworkToolPath("C:\\WINDOWS\\", kFramework11, "gacutil.exe"),
            "C:\\WINDOWS\\Microsoft.NET\\Framework\\v1.1.4322\\gacutil.exe");
  const char* a = "C:\\App\\My Lib.dll";
  struct Case {
    std::pair<ToolRun, ToolRun> runs;
    ToolRun v20, v11;
  };
  // Each row pairs a tool's two runs with the expected 2.0 run and 1.1 fallback; only ngen differs
  // between the two, and its 1.1 install form starts with a blank because it has no verb.
  const Case cases[] = {
      {NativeImageRuns(a, true), {"ngen.exe", "install \"C:\\App\\My Lib.dll\""}, {"ngen.exe", " \"C:\\App\\My Lib.dll\""}},
      {NativeImageRuns(a, false),
       {"ngen.exe", "uninstall \"C:\\App\\My Lib.dll\""},
       {"ngen.exe", "/delete \"C:\\App\\My Lib.dll\""}},
      {InstallerClassRuns(a, true),
       {"installutil.exe", " \"C:\\App\\My Lib.dll\""},
       {"installutil.exe", " \"C:\\App\\My Lib.dll\""}},
      {InstallerClassRuns(a, false),
       {"installutil.exe", "/u \"C:\\App\\My Lib.dll\""},
       {"installutil.exe", "/u \"C:\\App\\My Lib.dll\""}},
      {RegisterAssemblyRuns(a, true, false),
       {"regasm.exe", "/tlb \"C:\\App\\My Lib.dll\" /silent"},
       {"regasm.exe", "/tlb \"C:\\App\\My Lib.dll\" /silent"}},
      {RegisterAssemblyRuns(a, false, true),
       {"regasm.exe", "/tlb /unregister /codebase \"C:\\App\\My Lib.dll\" /silent"},
       {"regasm.exe", "/tlb /unregister /codebase \"C:\\App\\My Lib.dll\" /silent"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.runs.first, c.v20) << c.v20.arguments;
    EXPECT_EQ(c.runs.second, c.v11) << c.v11.arguments;
  }
  // After /u, the name and version are joined by ",Version=".
  EXPECT_EQ(CacheRemovalArguments("Kox.Core", "1.2.3.4"), "/u Kox.Core,Version=1.2.3.4");
}

TEST(AdminRules, AssemblyDisplayNamesInTheCache) {
  // A text with no slash or backslash is a display name, and a full path is not.
  EXPECT_TRUE(IsAssemblyDisplayName("Kox.Core, Version=1.0.0.0, PublicKeyToken=abc"));
  EXPECT_FALSE(IsAssemblyDisplayName("C:\\App\\Kox.Core.dll"));
  // The four cache paths are expected in the order GAC_MSIL, GAC_32, GAC_64 and GAC, each built
  // from the name, version and token.
  EXPECT_EQ(AssemblyCacheCandidates("C:\\WINDOWS", "Kox.Core, Version=1.0.0.0, Culture=neutral, PublicKeyToken=0123abcd"),
            (std::vector<std::string>{"C:\\WINDOWS\\assembly\\GAC_MSIL\\Kox.Core\\1.0.0.0__0123abcd\\Kox.Core.dll",
                                      "C:\\WINDOWS\\assembly\\GAC_32\\Kox.Core\\1.0.0.0__0123abcd\\Kox.Core.dll",
                                      "C:\\WINDOWS\\assembly\\GAC_64\\Kox.Core\\1.0.0.0__0123abcd\\Kox.Core.dll",
                                      "C:\\WINDOWS\\assembly\\GAC\\Kox.Core\\1.0.0.0__0123abcd\\Kox.Core.dll"}));
  // Token before version, no blanks.
  EXPECT_EQ(AssemblyCacheCandidates("C:\\W", "A,PublicKeyToken=ff,Version=2.0.0.0")[1],
            "C:\\W\\assembly\\GAC_32\\A\\2.0.0.0__ff\\A.dll");
}

}  // namespace
}  // namespace kox
