// Loads "ahadmin_wrapper.dll" as the engine does (by path, exports by their
// undecorated names) and checks its exports against the call contract: each
// name is there, each pops its own arguments on i686 (__stdcall, in the
// contract's number of argument bytes), and each follows the contract's
// argument order on a machine without IIS 7 (Wine has none): outputs are set
// to their "missing" values, buffers are zero-terminated within their size,
// and the call reports failure.
#include "engine/script/admin/win/iis7_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/win/handle.h"

namespace {

const std::string kLibrary = std::string(KOX_ADMIN_BINARY_DIR) + "\\ahadmin_wrapper.dll";

class WrapperExports : public ::testing::Test {
 protected:
  void SetUp() override {
    module_.reset(LoadLibraryA(kLibrary.c_str()));
    ASSERT_TRUE(module_) << kLibrary << ": " << kox::win::systemErrorText();
  }
  void* find(const char* name) { return reinterpret_cast<void*>(GetProcAddress(module_.get(), name)); }
  template <class F>
  F* typed(const char* name) {
    return reinterpret_cast<F*>(find(name));
  }
  kox::win::UniqueModule module_;
};

#if defined(__i386__)
// Calls function with count 32-bit arguments and returns how many bytes of
// them the function removed from the stack: 4 * count for __stdcall, 0 for
// __cdecl.
uint32_t bytesPoppedByCallee(void* function, const uint32_t* arguments, uint32_t count) {
  uint32_t popped;
  asm volatile(
      "movl %%esp, %%edi\n\t"
      "movl %[n], %%ecx\n\t"
      "movl %[f], %%edx\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%ebx,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movl %%esp, %%esi\n\t"
      "call *%%edx\n\t"
      "movl %%esp, %%eax\n\t"
      "subl %%esi, %%eax\n\t"
      "movl %%edi, %%esp\n\t"
      : "=&a"(popped)
      : [f] "m"(function), [n] "m"(count), "b"(arguments)
      : "ecx", "edx", "esi", "edi", "memory", "cc");
  return popped;
}
#endif

struct Export {
  const char* name;
  uint32_t argumentCount;
};
// The contract: every export and its number of arguments.
constexpr Export kContract[] = {
    {"GetIISSiteList", 2},  {"GetIISSiteIndex", 2},       {"GetIISProperty", 5}, {"SetIISProperty", 4},
    {"GetIISAnonUser", 2},  {"GetIISUniqueAccountID", 1}, {"GetIISSiteState", 2}, {"CreateIISSite", 15},
    {"CreateIISSiteFolder", 18}, {"DeleteIISSite", 1},    {"DeleteIISSiteFolder", 2}, {"ControlIISSite", 2},
};

TEST_F(WrapperExports, EveryContractNameIsExportedUndecorated) {
  for (const Export& e : kContract) {
    EXPECT_NE(find(e.name), nullptr) << e.name;
    const std::string decorated = std::string(e.name) + "@" + std::to_string(4 * e.argumentCount);
    EXPECT_EQ(find(decorated.c_str()), nullptr) << decorated;
  }
}

#if defined(__i386__)
TEST_F(WrapperExports, EveryExportIsStdcallWithTheContractsArgumentCount) {
  // Arguments that every export accepts: texts point to "", buffers to a
  // zeroed area with a small size, numbers are 0, site 999999 is missing.
  std::vector<char> area(4096, '\0');
  const uint32_t text = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(area.data()));
  for (const Export& e : kContract) {
    std::vector<uint32_t> arguments(e.argumentCount, text);
    if (std::string(e.name) == "GetIISSiteList" || std::string(e.name) == "GetIISAnonUser") arguments[1] = 16;
    if (std::string(e.name) == "GetIISProperty") {
      arguments[0] = 999999;
      arguments[4] = 16;
    }
    if (std::string(e.name) == "CreateIISSite" || std::string(e.name) == "CreateIISSiteFolder")
      for (size_t i = 6; i < arguments.size(); ++i) arguments[i] = 0;
    if (std::string(e.name) == "DeleteIISSite" || std::string(e.name) == "ControlIISSite" ||
        std::string(e.name) == "GetIISSiteState" || std::string(e.name) == "DeleteIISSiteFolder" ||
        std::string(e.name) == "SetIISProperty")
      arguments[0] = 999999;
    if (std::string(e.name) == "ControlIISSite") arguments[1] = 1;
    EXPECT_EQ(bytesPoppedByCallee(find(e.name), arguments.data(), e.argumentCount), 4 * e.argumentCount) << e.name;
  }
}
#endif

TEST_F(WrapperExports, CallsFollowTheContractWithoutIis) {
  std::vector<char> buffer(kIis7BufferSize, 'x');
  EXPECT_FALSE(typed<decltype(GetIISSiteList)>("GetIISSiteList")(buffer.data(), kIis7BufferSize));
  EXPECT_EQ(buffer[0], '\0');

  int number = 12345;
  // Not found without a server: 0.
  typed<decltype(GetIISSiteIndex)>("GetIISSiteIndex")("Default Web Site", &number);
  EXPECT_EQ(number, 0);

  // A buffer of four bytes: the value (none) zero-terminated at its start,
  // nothing written past it.
  char small[8];
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(typed<decltype(GetIISProperty)>("GetIISProperty")(1, "", "ServerComment", small, 4), 0);
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[4], 'x');

  EXPECT_FALSE(typed<decltype(SetIISProperty)>("SetIISProperty")(1, "", "ServerComment", "x"));
  std::memset(buffer.data(), 'x', 16);
  EXPECT_FALSE(typed<decltype(GetIISAnonUser)>("GetIISAnonUser")(buffer.data(), kIis7BufferSize));
  EXPECT_EQ(buffer[0], '\0');

  number = 7;
  EXPECT_FALSE(typed<decltype(GetIISUniqueAccountID)>("GetIISUniqueAccountID")(&number));
  EXPECT_EQ(number, -1);
  int state = 7;
  EXPECT_FALSE(typed<decltype(GetIISSiteState)>("GetIISSiteState")(1, &state));
  EXPECT_EQ(state, -1);

  EXPECT_FALSE(typed<decltype(CreateIISSite)>("CreateIISSite")("Shop", "", "", "", "80", "", 120, TRUE, TRUE, FALSE,
                                                                 FALSE, FALSE, FALSE, 10, 1));
  EXPECT_FALSE(typed<decltype(CreateIISSiteFolder)>("CreateIISSiteFolder")(
      "shop", "C:\\web", FALSE, TRUE, FALSE, FALSE, TRUE, FALSE, "0", "1|0", TRUE, "default.htm", "", TRUE, FALSE,
      FALSE, ".kox=application/x-kox", 1));
  EXPECT_FALSE(typed<decltype(DeleteIISSite)>("DeleteIISSite")(1));
  EXPECT_FALSE(typed<decltype(DeleteIISSiteFolder)>("DeleteIISSiteFolder")(1, "shop"));
  EXPECT_FALSE(typed<decltype(ControlIISSite)>("ControlIISSite")(1, 0));
}

}  // namespace
