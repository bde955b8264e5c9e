/*
 * Checks against the system's msi.dll that a missing function or library produces the named
 * EngineError text, that a found address is cached, and that an MsiHandle passes ownership on a
 * move and closes through its library.
 */
#include "engine/msi/win/msi_library.h"

#include <gtest/gtest.h>

#include "engine/base/error.h"

namespace kox::msi {
namespace {

// Returns the text of an EngineError the action throws, or "no error"; other exceptions propagate
// and fail the test.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EngineError& e) {
    return e.what();
  }
  return "no error";
}

TEST(MsiLibrary, AFunctionTheLibraryLacksIsNamedWithItsLibrary) {
  MsiLibrary library;
  EXPECT_EQ(errorOf([&] { library.procedure("MsiNoSuchFunctionA"); }), "Function not found: msi.dll.MsiNoSuchFunctionA");
  // A present function binds, and stays bound.
  EXPECT_EQ(library.procedure("MsiOpenDatabaseA"), library.procedure("MsiOpenDatabaseA"));
  EXPECT_NE(library.procedure("MsiOpenDatabaseA"), nullptr);
}

TEST(MsiLibrary, AMissingLibraryIsNamed) {
  EXPECT_EQ(errorOf([] { MsiLibrary library("kox-no-such-installer.dll"); }),
            "Library not found: kox-no-such-installer.dll");
}

TEST(MsiLibrary, HandlesCloseThroughTheBoundLibrary) {
  MsiLibrary library;
  MsiHandle record(library, MSI_CALL(library, MsiCreateRecord)(2));
  ASSERT_TRUE(record);
  EXPECT_EQ(MSI_CALL(library, MsiRecordSetStringA)(record.get(), 1, "value"), static_cast<UINT>(ERROR_SUCCESS));
  // The move leaves the source empty, so only the moved handle closes the record.
  MsiHandle moved(std::move(record));
  EXPECT_FALSE(record);
  EXPECT_TRUE(moved);
  moved.reset();
  EXPECT_FALSE(moved);
}

}  // namespace
}  // namespace kox::msi
