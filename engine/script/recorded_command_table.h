// The commands that are recorded instead of carried out, and the installer
// properties each one passes to the database rows built for it.
//
// A recorded command switches its rows on with the activation property
// "A" + header ("TRUE") and hands its run-time values over as the value
// properties "P" + header + "_" + n, in the order of its entry below. The
// build tool that writes the rows and the engine that records them read the
// same table, so a database and the engine always agree on the layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kox {

enum class ValueRule : uint8_t {
  PathValue,          // the parameter's path value (translated first when it has a slot)
  OnlyWithReference,  // as PathValue, but recorded only when the parameter as written holds "$"
  TildeAsNull,        // as PathValue, then every "~" becomes "$NULL$"
};

struct ValueProperty {
  int number;     // n of "P<header>_n"
  int parameter;  // the command's parameter it is read from
  int slot;       // translation slot, 0 for none
  ValueRule rule;
};

enum class RecordedList : uint8_t { None, Shortcut, ProgId };

struct RecordedCommand {
  std::string_view name;
  std::span<const ValueProperty> values;  // in recording order
  bool onDemandMedia;                     // may download its web media block when reached
  RecordedList list;
};

// Every recorded command, in a fixed order.
std::span<const RecordedCommand> recordedCommands();
// The entry of a command name (exact), or nullptr.
const RecordedCommand* findRecordedCommand(std::string_view name);

std::string activationProperty(std::string_view header);
std::string valueProperty(std::string_view header, int number);

}  // namespace kox
