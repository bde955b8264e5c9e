// A setup folder ready for scripts: the engine with the package a test
// writes, the given archive as "setup.res" and a database that the scripts
// never read.
#pragma once

#include <string>

#include "tests/e2e/script_package.h"
#include "tests/e2e/setup_runner.h"

namespace kox::e2e {

class ScriptSetupFolder : public SetupFolder {
 public:
  ScriptSetupFolder(const std::string& folder, const std::string& stub, const std::string& library,
                    const std::string& archive)
      : SetupFolder(folder, stub, library) {
    copyIn(archive, "setup.res");
    writeFile("setup.msi", "not read by these scripts");
  }
  void write(const Package& package) { writeExecutable(package.text()); }
};

}  // namespace kox::e2e
