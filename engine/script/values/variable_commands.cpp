/*
 * Script commands that write variables. SetVariableCommand splits its first parameter with
 * ParseSetVariableTarget into a name and a persistence flag, then writes the value. It then reacts
 * to special names: ABORT is copied to the cancel flag, and PROGRESS or PROGRESSTEXT report
 * progress from the variables just written. LocalizationVariableCommand translates under a key
 * built from the variable name before it expands the value. EvaluateExpressionCommand stores the
 * result of an expanded expression.
 */
#include "engine/script/values/variable_commands.h"

#include "engine/base/text.h"
#include "engine/script/command/command_context.h"
#include "engine/script/command/context_extensions.h"
#include "engine/script/values/integer_text.h"
#include "engine/script/values/persistent_variables.h"
#include "engine/script/values/result_variable.h"
#include "engine/vars/eval.h"
#include "engine/vars/script_variables.h"

namespace kox {

SetVariableTarget ParseSetVariableTarget(std::string_view p1) {
  SetVariableTarget target;
  // Only the text after the first separator decides persistence, and only an exact, case-sensitive
  // "TRUE" sets it; the name comes from the text before it.
  size_t separator = p1.find(kPersistenceSeparator);
  if (separator != std::string_view::npos) {
    target.persistent = p1.substr(separator + kPersistenceSeparator.size()) == "TRUE";
    p1 = p1.substr(0, separator);
  }
  target.name = plainOrReferenceName(p1);
  return target;
}

namespace {

// Setting PROGRESS or PROGRESSTEXT moves the visible progress bar.
void reportScriptProgress(CommandContext& context) {
  DelegatedProgressScope delegated(context);
  // Both variables are read after the write, so the new value is seen; the test expects a PROGRESS
  // that is not a number to throw after the value is stored, with the scope still clearing the
  // delegated flag.
  int64_t position = RequireInt64(context.readVariable("PROGRESS"));
  context.reportProgress(context.readVariable("PROGRESSTEXT"), 0, 100, position);
}

}  // namespace

void SetVariableCommand(CommandContext& context) {
  std::string value = context.translated(2, 1);
  SetVariableTarget target = ParseSetVariableTarget(context.parameter(1));
  context.writeResult(target.name, value);
  // An empty name is never added to the persistent list.
  if (target.persistent && !target.name.empty()) AddPersistentVariable(target.name);

  // Loops and workers poll KELD_IsCancelled; ABORT is the script's way to set it.
  if (equalsIgnoreCase(target.name, "ABORT")) context.writeVariable("KELD_IsCancelled", value, "Set Variable Tricke");
  if (equalsIgnoreCase(target.name, "PROGRESS") || equalsIgnoreCase(target.name, "PROGRESSTEXT"))
    reportScriptProgress(context);
}

void LocalizationVariableCommand(CommandContext& context) {
  std::string name = plainOrReferenceName(context.parameter(1));
  CreateWhenMissing(context, name);
  std::string value = context.parameter(2);
  if (auto* translation = dynamic_cast<const KeyedTranslation*>(&context))
    value = translation->translatedWithKey(value, "ZOZIVORA$" + name + "$ZOZIVORA", 1);
  value = ExpandText(context.variables(), value);
  context.writeVariable(name, value, "Localization Variable Action");
}

void EvaluateExpressionCommand(CommandContext& context) {
  // Parameter 2 names the target and parameter 1 holds the expression, the reverse of the other
  // two commands here.
  std::string name = context.parameter(2);
  CreateWhenMissing(context, name);
  std::string expression = ExpandTextQuoted(context.variables(), context.parameter(1));
  context.writeResult(name, Evaluate(expression));
}

}  // namespace kox
