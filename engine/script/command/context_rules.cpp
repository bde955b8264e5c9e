/*
 * Implements the shared result-write and failure rules; both read variables through the context
 * and write through context.writeVariable under the "<name> Action" label.
 */
#include "engine/script/command/context_rules.h"

#include <optional>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/script/command/command_context.h"
#include "engine/vars/script_variables.h"
#include "engine/vars/variable_manager.h"

namespace kox {

std::string ActionContext(std::string_view commandName) { return std::string(commandName) + " Action"; }

bool AbortOnError(const TVariableManager& store) {
  std::optional<std::string> value = store.Find("ABORTONERROR");
  // A missing ABORTONERROR counts as true, so an empty store aborts.
  return !value || TextToBool(*value);
}

void WriteCommandResult(CommandContext& context, std::string_view name, std::string_view value) {
  if (name.empty()) return;
  // Uses an existing variable's spelling, else the upper-cased name.
  const std::string stored = context.variables().Exists(name) ? std::string(name) : toUpperAscii(name);
  context.writeVariable(stored, value, ActionContext(context.commandName()));
}

void FailCommand(CommandContext& context, const std::string& message) {
  // The throw comes before any write, so an aborting failure leaves ABORTEDONERROR and LASTERROR
  // unset.
  if (AbortOnError(context.variables())) throw EngineError(message);
  const std::string label = ActionContext(context.commandName());
  context.writeVariable("ABORTEDONERROR", "TRUE", label);
  context.writeVariable("LASTERROR", message, label);
}

}  // namespace kox
