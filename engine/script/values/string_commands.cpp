/*
 * Implements Parse String, Replace String, Convert Case and Extract Path as thin adapters. Each
 * one reads its parameters from the CommandContext, passes the texts to the string_surgery and
 * platform_text helpers, and stores the outcome through writeResult under a variable name taken
 * from a parameter.
 */
#include "engine/script/values/string_commands.h"

#include "engine/script/command/command_context.h"
#include "engine/script/command/path_value.h"
#include "engine/script/values/integer_text.h"
#include "engine/script/values/platform_text.h"
#include "engine/script/values/result_variable.h"
#include "engine/script/values/string_surgery.h"
#include "engine/vars/script_variables.h"

namespace kox {

void ParseStringCommand(CommandContext& context) {
  // Result names are read raw, not expanded, so "$file$" names a variable literally.
  std::string firstName = context.parameter(3);
  std::string secondName = context.parameter(4);
  // Both targets are handled before the mode is parsed below, which may throw.
  CreateWhenMissing(context, firstName);
  CreateWhenMissing(context, secondName);

  ParseOptions options;
  options.mode = RequireInt64(context.expanded(5));
  options.trim = context.flag(6);
  options.ignoreCase = context.flag(7);
  // Source and pattern are read as path values, so doubled backslashes in them are collapsed
  // before cutting.
  ParsedParts parts = ParseText(context.pathValue(1), context.pathValue(2), options);

  context.writeResult(firstName, parts.first);
  context.writeResult(secondName, parts.second);
}

void ReplaceStringCommand(CommandContext& context) {
  // P1 may be written as a plain name or as a $reference$; both give the same variable.
  std::string name = plainOrReferenceName(context.parameter(1));
  // Search, replacement and subject all pass through LineBreaksToMarkers, so a line break in any
  // of them has the same form in the others.
  std::string search = LineBreaksToMarkers(context.expanded(2));
  std::string replacement = LineBreaksToMarkers(context.expanded(3));
  // The subject is the variable's stored value, unexpanded, so any references inside it survive
  // the replacement.
  std::string subject = LineBreaksToMarkers(context.readVariable(name));
  context.writeResult(name, ReplaceText(subject, search, replacement, context.flag(4), context.flag(5)));
}

void ConvertCaseCommand(CommandContext& context) {
  std::string name = context.parameter(1);
  // PathValue runs first, so doubled backslashes are collapsed before the case changes.
  std::string value = PathValue(context.readVariable(name));
  context.writeResult(name, context.flag(2) ? upperCaseForLocale(value) : lowerCaseForLocale(value));
}

void ExtractPathCommand(CommandContext& context) {
  std::string name = context.parameter(1);
  // The part code comes from the expanded P2 and must be an integer, or EngineError is thrown.
  int64_t code = RequireInt64(context.expanded(2));
  context.writeResult(name, ExtractPathPart(PathValue(context.readVariable(name)), code));
}

}  // namespace kox
