// How a CommandContext writes a command's result and fails a command. The
// interpreter's context and the test double both call these, so a command
// behaves under test as it does in a run.
#pragma once

#include <string>
#include <string_view>

namespace kox {

class CommandContext;
class TVariableManager;

// The context label of a command's own writes: "<command name> Action".
std::string ActionContext(std::string_view commandName);

// ABORTONERROR as a boolean. A run always has it (predefined "TRUE"); a store
// without it aborts as well.
bool AbortOnError(const TVariableManager& store);

// CommandContext::writeResult: an empty name writes nothing; an existing
// variable keeps its spelling, a missing one is created under the upper-cased
// name; the write goes through context.writeVariable (and so through the
// command-line write protection) with the command's ActionContext.
void WriteCommandResult(CommandContext& context, std::string_view name, std::string_view value);

// CommandContext::fail: with AbortOnError throws EngineError(message);
// otherwise ABORTEDONERROR becomes "TRUE" and LASTERROR the message, both
// written through context.writeVariable with the command's ActionContext.
void FailCommand(CommandContext& context, const std::string& message);

}  // namespace kox
