// The engine's run of the script: the run set-up, the step loop and the
// post-run. The start-up calls it once, after the dialogs are preloaded.
#pragma once

#include <string>
#include <vector>

namespace kox {

// What the interpreter receives: the per-script lists of the package, the
// parameter store list (which holds the package's one parameter list), and
// the installer database path.
struct ScriptRunInput {
  const std::vector<std::string>& commandNames;
  const std::vector<std::string>& commandIds;
  const std::vector<std::string>& disabledFlags;
  const std::vector<std::vector<std::string>>& parameterStores;
  const std::vector<std::string>& commandMediaFolders;
  std::string databasePath;
};

// Runs the script and gives the process exit code.
int runScript(const ScriptRunInput& input);

}  // namespace kox
