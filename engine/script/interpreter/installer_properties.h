// What the run records for the installer: the pending property queue (pairs
// written into the installer database before it runs), the run property list
// (the same pairs, kept in the engine cache as ".par"), the localised table
// lists (shortcut and ProgId texts patched into the database when a language
// is selected), the pin lists and the instance state. Process-wide: the
// recording commands fill them, "Apply Changes" consumes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kox {

struct InstanceState {
  bool instanceMode = false;           // "Transform Instance" gave the run a new identity
  bool componentIdsRegenerated = false;  // cleared whenever instance mode is entered
  std::string databasePath;            // set once the new product code is in a database
};

struct InstallerProperties {
  // Values are kept with every CR LF as "$NEWLINE$".
  std::vector<std::pair<std::string, std::string>> pending;
  std::vector<std::string> runProperties;  // name, value alternating
  // Triples (directory key, short|long name, description), one per shortcut.
  std::vector<std::string> shortcuts;
  // Triples (ProgId as written, translated ProgId, translated description).
  std::vector<std::string> progIds;
  // "link|flags|target", one per shortcut that asks to be pinned.
  std::vector<std::string> newPins;
  std::vector<std::string> previousPins;
  InstanceState instance;
  // Set by "Apply Changes": the product was removed (its cache with it), or
  // the engine cache was written in full. The post-run reads both.
  bool productRemoved = false;
  bool cacheWritten = false;

  // Appends the pair to the pending queue and to the run property list.
  void record(const std::string& name, const std::string& value);
  void clear() { *this = InstallerProperties{}; }
};

InstallerProperties& installerProperties();

// The run property list with each name once, at its last place and with its
// last value: the value that counts when the list is handed to the installer.
// A maintenance run starts from the cached list and adds what it records, so
// without this the cached list (and the installer's command line) would grow
// with every run.
std::vector<std::string> latestRunProperties(const std::vector<std::string>& alternating);

// At the start of a run every recorded command is switched off: "A" + header
// is queued as "FALSE" for each (header, command index) pair of the package.
void deactivateRecordedCommands(const std::vector<std::string>& headerPairs, InstallerProperties& properties);

}  // namespace kox
