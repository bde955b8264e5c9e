// Plug-in commands: commands that the authoring tool ships as libraries. The
// package lists their names; the interpreter hands such a command here before
// it looks at its own table.
//
// One plug-in command:
//   1. Where the library is. Without a per-command media folder: the support
//      folder + the file name of parameter 2. With one: media root + media
//      folder + parameter 2. A web build first makes the command's web media
//      available; a patch build whose library is missing looks in the
//      installed product's sources; when it is still missing the user is asked
//      for the setup sources (never in a silent run).
//   2. A missing library: the "Action skipped" box (shown in silent runs as
//      well) and the script goes on.
//   3. Otherwise the library runs on a TScriptThread through the one
//      long-operation wait with a snapshot of the whole store as variable list
//      text and parameter 1 unchanged; its progress callback writes the
//      progress variables and answers the terminate request.
//   4. What it returns replaces the whole store. A library that cannot be
//      called gets its snapshot back, so nothing changes; an empty result ends
//      the script with "General setup failure" when ABORTONERROR is true.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/script/interpreter/worker_thread.h"

namespace kox {

class CommandContext;
struct WebMediaBlock;

// One call of a plug-in library's entry point, as the worker makes it.
struct PluginLibraryCall {
  std::string libraryPath;
  std::string snapshot;       // the store as variable list text
  std::string parameterText;  // parameter 1, not expanded
  uintptr_t parentWindow = 0; // the visible page, 0 when none
  // The library's progress: reported with minimum 1 and maximum 100. Returns
  // false once the engine has asked the library to stop.
  std::function<bool(int32_t percent, const std::string& text)> progress;
  // The library raised an exception it did not handle itself, in its first
  // call or its second. Called on the worker; ends the worker and does not
  // return.
  std::function<void(bool firstCall)> raised;
};

// What the library gave.
struct PluginLibraryOutcome {
  // The first call gave -1 (or any negative length), raised, or the library
  // could not be loaded or has no entry point: the snapshot goes back.
  bool failed = false;
  // The result text up to its terminating zero; empty when the second call
  // raised or the library wrote nothing.
  std::string result;
};

// What a plug-in command needs from the engine around it. The Windows engine
// implements it over LoadLibrary; tests implement it with libraries of their own.
class PluginHost {
 public:
  virtual ~PluginHost() = default;

  virtual bool fileExists(const std::string& path) const = 0;

  // The folder commands with a media folder take their files from (ends in
  // "\"); in a web build the web media folder in the engine cache.
  virtual std::string mediaRoot() const = 0;
  // A folder that holds the setup sources becomes the media data folder and
  // the media root for the rest of the run.
  virtual void setMediaRoot(const std::string& folder) = 0;
  // Patch builds: the folder of the installed product's sources (its
  // uninstaller's folder, or the media path given on the command line), or
  // the media data folder when that holds the source marker; "" on any error.
  virtual std::string previousSourceFolder() = 0;
  // Asks the user for the setup sources (folder browser, task bar paused)
  // until a folder holds the source marker; false when the user cancels or
  // the run is silent. On success the media root is that folder.
  virtual bool locateSetupSources(CommandContext& context) = 0;

  // File-system redirection off on the main thread for the duration of the
  // call (64-bit mode under WOW64); nullptr where there is nothing to switch.
  virtual std::shared_ptr<void> redirectionOffForCall() { return nullptr; }
  // Worker begin and end (the worker's own redirection switch) and the wake
  // of the waiting main thread.
  virtual TWorkerThread::Hooks workerHooks() { return {}; }

  // Loads the library, calls its entry point (length first, then the text)
  // and unloads it. Runs on the worker thread. contextValue is handed to the
  // library by address and kept between calls.
  virtual PluginLibraryOutcome callLibrary(const PluginLibraryCall& call, int32_t& contextValue) = 0;
};

// What the interpreter knows about the running plug-in command.
struct PluginCommandRun {
  std::string mediaFolder;  // the command's per-command media folder, "" when none
  int buildMode = 0;
  uintptr_t parentWindow = 0;
  const WebMediaBlock* webMediaBlock = nullptr;
  // Kept for the whole run: the value the libraries see by address.
  int32_t* contextValue = nullptr;
  // Web builds: makes the command's media folder available from the current
  // web media block before the library is looked for (the run's web media
  // fetch); throws EngineError with the text to show. Empty: nothing to fetch.
  std::function<void(CommandContext&, const std::string& mediaFolder, const WebMediaBlock&)> fetchWebMedia;
};

// The box of a missing library (one text of the engine).
inline constexpr const char* kPluginMissingText =
    "Unable to load plug-in library. Please rebuild your project and make sure all required plug-ins are "
    "installed.\r\n\r\nAction skipped";
inline constexpr const char* kPluginCancelContext = "Cancel at Plug-In Time";
inline constexpr const char* kWebMediaAbortContext = "Weblock Abort";

// Where the library of the running command is (step 1). Throws
// ScriptEndRequest when a failed web media fetch ends the script, and
// EngineError ("Original setup sources required ...") when the sources were
// not located with ABORTONERROR true.
std::string locatePluginLibrary(CommandContext& context, PluginHost& host, const PluginCommandRun& run);

// Runs the plug-in command whose name the interpreter found in the plug-in
// name list. Throws ScriptEndRequest when the script ends without a runtime
// error (a cancel or a failed web media fetch with ABORTONERROR true), and
// EngineError for the runtime errors.
void runPluginCommand(CommandContext& context, PluginHost& host, const PluginCommandRun& run);

}  // namespace kox
