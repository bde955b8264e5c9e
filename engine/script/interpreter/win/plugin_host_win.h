// The engine's plug-in host: plug-in libraries loaded by their full path and
// called through their one export "RunTimeExecute" (the contract authors
// build against is plugins/kox_plugin.h), the media root of the run, the
// setup sources, and WOW64 around the call.
#pragma once

#include <windows.h>

#include <string>

#include "engine/script/interpreter/plugin_command.h"
#include "engine/script/interpreter/win/run_identity.h"

namespace kox {

class WinPluginHost final : public PluginHost {
 public:
  WinPluginHost(RunIdentity& identity, const TVariableManager& store);

  bool fileExists(const std::string& path) const override;
  std::string mediaRoot() const override;
  void setMediaRoot(const std::string& folder) override;
  std::string previousSourceFolder() override;
  bool locateSetupSources(CommandContext& context) override;
  std::shared_ptr<void> redirectionOffForCall() override;
  TWorkerThread::Hooks workerHooks() override;
  PluginLibraryOutcome callLibrary(const PluginLibraryCall& call, int32_t& contextValue) override;

 private:
  RunIdentity& identity_;
  const TVariableManager& store_;
  const DWORD mainThread_;
};

// The library call alone (load, look up, length, text, unload), for the host
// and its tests.
PluginLibraryOutcome callPluginLibrary(const PluginLibraryCall& call, int32_t& contextValue);

}  // namespace kox
