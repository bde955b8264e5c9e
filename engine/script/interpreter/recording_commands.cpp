/*
 * Turns each command of the recorded command table into installer properties rather than running
 * it. recordCommand first gets the command's header, which throws when the package has none, so
 * nothing is recorded for such a command. It then adds shortcut or ProgId list entries, marks the
 * command executed, records the activation property as "TRUE", fetches any on-demand web media,
 * and records each value property in table order. recordingCommands exposes every table row as a
 * dispatch entry whose handler finds its row again by name and records into the shared
 * installerProperties().
 */
#include "engine/script/interpreter/recording_commands.h"

#include <vector>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/script/command/path_value.h"
#include "engine/script/command_headers.h"
#include "engine/script/interpreter/recording_services.h"
#include "engine/vars/script_variables.h"

namespace kox {
namespace {

constexpr const char* kWebMediaAbortContext = "Weblock Abort";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so the replacement is never scanned again; "a~b"
  // with "~" to "$NULL$" gives "a$NULL$b".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string trimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Only spaces are trimmed; an empty or all-blank text gives "", otherwise the text from the
  // first to the last non-blank.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The parameter's text as its value property carries it.
std::string propertyValue(const ValueProperty& value, CommandContext& context) {
  // A slot above zero takes that slot's translated text as a path value; slot 0 takes the
  // parameter's own path value.
  std::string text = value.slot > 0 ? PathValue(context.translated(value.parameter, value.slot))
                                    : context.pathValue(value.parameter);
  if (value.rule == ValueRule::TildeAsNull) text = replaceAll(std::move(text), "~", "$NULL$");
  return text;
}

// Name and description of a shortcut, and its pin request.
void addShortcutEntries(const std::string& header, CommandContext& context, InstallerProperties& properties) {
  const std::string name = context.translated(2, 1);
  const std::string description = context.translated(4, 2);
  const std::string pinRequest = context.expanded(9);
  const size_t bar = pinRequest.find('|');
  // Everything after the first bar is the flag part, so "a|7|more" gives "7|more"; no bar, or
  // nothing after it, asks for no pin.
  const std::string flags = bar == std::string::npos ? std::string() : pinRequest.substr(bar + 1);
  if (!flags.empty()) {
    const std::string link = PathValue(context.expanded(3) + "\\" + name + ".lnk");
    properties.newPins.push_back(link + "|" + flags + "|" + context.pathValue(1));
  }
  properties.shortcuts.push_back(valueProperty(header, 1));
  properties.shortcuts.push_back(shortAndLongName(name));
  properties.shortcuts.push_back(description);
}

void addProgIdEntry(CommandContext& context, InstallerProperties& properties) {
  properties.progIds.push_back(context.parameter(1));
  properties.progIds.push_back(context.translated(1, 1));
  properties.progIds.push_back(context.translated(3, 2));
}

// A failed download ends the script or, with ABORTONERROR "FALSE", marks the
// failure and lets the recording go on.
void fetchOnDemandMedia(CommandContext& context, RecordingServices& services) {
  // Once a failed download has been let through, every later recorded command skips its fetch.
  if (TextToBool(context.readVariable("ABORTEDONERROR"))) return;
  const std::string block = services.onDemandMediaBlock();
  if (block.empty()) return;
  try {
    services.downloadMediaBlock(block);
  } catch (const EngineError& e) {
    services.showMediaError(e.what());
    // Rethrowing leaves the activation property recorded but none of the value properties.
    if (TextToBool(context.readVariable("ABORTONERROR"))) throw;
    context.writeVariable("ABORTEDONERROR", "TRUE", kWebMediaAbortContext);
  }
}

void recordByName(CommandContext& context) {
  const RecordedCommand* command = findRecordedCommand(context.commandName());
  auto* services = dynamic_cast<RecordingServices*>(&context);
  // A context without recording services is reported as a missing header.
  if (command == nullptr || services == nullptr) throw EngineError(kNoCommandHeaderMessage);
  recordCommand(*command, context, *services, installerProperties());
}

}  // namespace

std::string shortAndLongName(std::string_view name) {
  // Example: "Velmo Viewer" cuts to "Velmo ", trims to "Velmo" and gives "Velmo~1|Velmo Viewer".
  return trimBlanks(name.substr(0, 6)) + "~1|" + std::string(name);
}

void recordCommand(const RecordedCommand& command, CommandContext& context, RecordingServices& services,
                   InstallerProperties& properties) {
  const std::string header = services.commandHeader();
  if (command.list == RecordedList::Shortcut) addShortcutEntries(header, context, properties);
  if (command.list == RecordedList::ProgId) addProgIdEntry(context, properties);
  context.markExecuted();
  properties.record(activationProperty(header), "TRUE");
  if (command.onDemandMedia) fetchOnDemandMedia(context, services);
  for (const ValueProperty& value : command.values) {
    // The check looks at the parameter as written, not at its expanded value, so any "$" counts.
    if (value.rule == ValueRule::OnlyWithReference && context.parameter(value.parameter).find('$') == std::string::npos)
      continue;
    properties.record(valueProperty(header, value.number), propertyValue(value, context));
  }
}

std::span<const CommandEntry> recordingCommands() {
  static const std::vector<CommandEntry> entries = [] {
    std::vector<CommandEntry> list;
    // Built once on first call; entries keep the table's order, and each handler looks its row up
    // again by name.
    for (const RecordedCommand& command : recordedCommands()) list.push_back({command.name.data(), recordByName});
    return list;
  }();
  return entries;
}

}  // namespace kox
