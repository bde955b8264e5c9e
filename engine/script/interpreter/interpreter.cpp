/*
 * Runs a script one command at a time. The constructor resolves every command once to a core,
 * family, plug-in or pass-over handler. run then loops through numbered steps: message pump,
 * variable-driven refreshes, block and wizard jumps, fetch, ABORT mirroring, dialog progress,
 * caller callback and dispatch. Core commands such as If/ElseIf/Else/End, wizard loops, labels and
 * dialogs only set the interpreter's flags, which handleBlocks turns into program-counter moves at
 * the start of the next step. Command bodies see the run through the nested Context, which reads
 * parameters from a per-command cache and writes variables with the run's protection settings.
 * Every way out of run passes through finish.
 */
#include "engine/script/interpreter/interpreter.h"

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/script/command/context_extensions.h"
#include "engine/script/command/context_rules.h"
#include "engine/script/command/long_operation_wait.h"
#include "engine/script/command/path_value.h"
#include "engine/script/interpreter/condition.h"
#include "engine/script/interpreter/plugin_command.h"
#include "engine/script/interpreter/progress.h"
#include "engine/script/interpreter/recording_services.h"
#include "engine/package/package.h"
#include "engine/script/interpreter/web_media_block.h"
#include "engine/script/script_store.h"
#include "engine/session/window_title.h"
#include "engine/vars/variable_manager.h"

namespace kox {
namespace {

// Messages are pumped when the program counter is a multiple of this: on the first step and
// whenever the counter lands on 314, 628 and so on. A jump can step past those values.
constexpr size_t kMessageInterval = 314;
constexpr const char* kCancelStateContext = "Cancel State";

// Gives the text stored in a dialog's result variable; a Text outcome is upper-cased and an
// unlisted code gives empty text.
std::string dialogResultText(const DialogOutcome& outcome) {
  switch (static_cast<DialogCode>(outcome.code)) {
    case DialogCode::NotModal: return "NOTMODAL";
    case DialogCode::Cancel: return "CANCEL";
    case DialogCode::Next: return "NEXT";
    case DialogCode::Back: return "BACK";
    case DialogCode::Text: return toUpperAscii(outcome.text);
  }
  return {};  // other codes: the dialog engine produces none
}

}  // namespace

// The services a few commands look for beyond CommandContext.
class RunContextExtensions : public KeyedTranslation, public ProgressDelegation {
 public:
  explicit RunContextExtensions(const ScriptStore& script) : script_(script) {}
  std::string translatedWithKey(std::string_view value, std::string_view key, int slot) const override {
    // Without translations, or with a slot of zero or below, the value comes back untranslated.
    if (script_.translations().empty() || slot <= 0) return std::string(value);
    return script_.translatedParameter(value, key, static_cast<size_t>(slot));
  }
  void setDelegatedProgress(bool on) override { delegatedProgress() = on; }

 private:
  const ScriptStore& script_;
};

// The command body's view of the run.
class Interpreter::Context final : public CommandContext, public RunContextExtensions, public RecordingServices {
 public:
  // Context holds a reference to the interpreter that owns it through context_, so it must not
  // outlive that interpreter.
  explicit Context(Interpreter& run) : RunContextExtensions(run.script_), run_(run) {}

  const std::string& commandName() const override { return run_.script_.commandName(run_.current_); }
  size_t commandIndex() const override { return run_.current_; }
  const std::string& commandId() const override { return run_.script_.commandId(run_.current_); }

  // Negative indexes give empty text. Other parameters come from the per-command cache, with build
  // constants substituted but variables not yet expanded.
  std::string parameter(int k) const override {
    if (k < 0) return {};
    return run_.parameterText(run_.current_, static_cast<size_t>(k));
  }
  std::string expanded(int k) const override { return ExpandText(run_.store_, parameter(k)); }
  // The raw parameter is translated first, keyed by the command id, and only then expanded, so
  // translated text may still contain variable references.
  std::string translated(int k, int slot) const override {
    return ExpandText(run_.store_, translatedWithKey(parameter(k), commandId(), slot));
  }
  std::string pathValue(int k) const override { return PathValue(expanded(k)); }
  bool flag(int k) const override { return TextToBool(expanded(k)); }

  TVariableManager& variables() override { return run_.store_; }
  std::string readVariable(std::string_view name) const override { return ReadVariable(run_.store_, name); }
  void writeResult(std::string_view name, std::string_view value) override { WriteCommandResult(*this, name, value); }
  void writeVariable(std::string_view name, std::string_view value, std::string_view context) override {
    WriteVariable(run_.store_, name, value, context, run_.settings_.protection);
  }

  void fail(const std::string& message) override { FailCommand(*this, message); }

  void reportProgress(const std::string& text, int64_t minimum, int64_t maximum, int64_t position) override {
    kox::reportProgress(run_.store_, run_.env_.tickCount(), text, minimum, maximum, position);
  }
  void markExecuted() override { run_.script_.markExecuted(run_.current_); }
  void waitStep() override { run_.env_.waitStep(); }
  bool silent() const override { return run_.settings_.protection.silent; }
  const std::string& supportFolder() const override { return run_.settings_.supportFolder; }
  const std::string& executableFolder() const override { return run_.settings_.executableFolder; }

  // Recording, with the on-demand web media of a web build.
  std::string commandHeader() const override { return run_.script_.commandHeader(run_.current_, false); }
  bool translationActive() const override { return !run_.script_.translations().empty(); }
  bool transformInstance() override { return run_.env_.transformInstance(); }
  std::string onDemandMediaBlock() const override {
    const auto& folders = run_.settings_.commandMediaFolders;
    // Only a web build has on-demand media; a command without a folder entry gets empty text.
    if (run_.settings_.buildMode != kBuildModeWeb || run_.current_ >= folders.size()) return {};
    return folders[run_.current_];
  }
  void downloadMediaBlock(const std::string& block) override { run_.env_.fetchWebMedia(*this, block, run_.webMedia_); }
  void showMediaError(const std::string& text) override { run_.env_.showMediaError(text); }

 private:
  Interpreter& run_;
};

Interpreter::Interpreter(ScriptStore& script, TVariableManager& store, RunEnvironment& environment,
                         DialogHost& dialogs, const CommandTable& commands, RunSettings settings)
    : script_(script),
      store_(store),
      env_(environment),
      dialogs_(dialogs),
      settings_(std::move(settings)),
      blocks_(script),
      context_(std::make_unique<Context>(*this)) {
  // Each command gets its own initially empty list, which parameterText grows per parameter index.
  parameterCache_.resize(script.commandCount());
  resolved_.reserve(script.commandCount());
  // Commands are resolved once here from their names and the plug-in list; dispatch afterwards
  // only indexes resolved_ by current_.
  for (size_t i = 0; i < script.commandCount(); ++i)
    resolved_.push_back(commands.resolve(script.commandName(i), settings_.pluginCommands));
}

Interpreter::~Interpreter() = default;

// The package's parameters do not change during a run, nor do the build
// constants, so each parameter is fetched and substituted once.
const std::string& Interpreter::parameterText(size_t index, size_t k) {
  // A later call with a higher k on the same command may resize this list and invalidate earlier
  // references, so Context::parameter returns a copy.
  std::vector<std::optional<std::string>>& cached = parameterCache_[index];
  if (cached.size() <= k) cached.resize(k + 1);
  // An empty optional marks a parameter not fetched yet, so an empty parameter text is still
  // cached after the first fetch.
  if (!cached[k]) cached[k] = script_.expandBuildConstants(script_.parameter(index, k));
  return *cached[k];
}

std::string Interpreter::runtimeErrorMessage(size_t index, const std::string& error) const {
  std::string file;
  std::string line;
  // Map entries have the form file*line and are split at the last '*'; "a*42" gives file "a" and
  // line "42". Without a '*' the whole entry is the file and the line stays empty. An index past
  // the map leaves both empty.
  if (index < settings_.sourceLineMap.size()) {
    const std::string& entry = settings_.sourceLineMap[index];
    const size_t star = entry.rfind('*');
    file = entry.substr(0, star);
    if (star != std::string::npos) line = entry.substr(star + 1);
  }
  // The parts are separated with bare CR characters.
  return settings_.runtimeErrorText + "\r\r" + "Source File: " + file + "\r" + "Line Number: " + line + "\r\r" + error;
}

// The results are StoppedByCaller when the prelude or the step callback returns false, and
// RuntimeError after any std::exception. The error is shown unless silent, and a zero exit code
// becomes kRuntimeErrorExitCode. ScriptEnded comes when the loop runs off the end or a command
// ends the script, and only this path runs endScript.
RunEnd Interpreter::run(const std::function<bool()>& prelude, const StepCallback& onStep) {
  try {
    if (prelude && !prelude()) {
      finish();
      return RunEnd::StoppedByCaller;
    }
    programCounter_ = 0;
    while (programCounter_ < script_.commandCount()) {
      if (programCounter_ % kMessageInterval == 0) env_.processMessages();  // 1
      refreshBeforeStep();                                                  // 2 to 5
      handleBlocks();                                                       // 6
      // When the wizard has already picked a dialog, current_ names it and fetch is skipped for
      // this step.
      if (!choseByWizard_ && !fetch()) break;                               // 7
      choseByWizard_ = false;
      // 8: ABORT mirrors the user's cancel request.
      std::string_view abort;
      // ABORT is written only when it differs from what the cancelled flag implies, so an
      // unchanged state costs no write; a missing ABORT counts as different.
      const bool same = store_.WithValues([&](const TVariableManager::LockedView& view) {
        const std::string* cancelled = view.find(slots_.cancelled);
        abort = cancelled != nullptr && TextToBool(*cancelled) ? "TRUE" : "FALSE";
        const std::string* current = view.find(slots_.abort);
        return current != nullptr && *current == abort;
      });
      if (!same) context_->writeVariable("ABORT", abort, kCancelStateContext);
      // visibleDialog_ is non-zero only while a modeless dialog is shown.
      if (visibleDialog_ != 0) reportDialogProgress();  // 9
      if (onStep && !onStep(programCounter_)) {         // 10
        finish();
        return RunEnd::StoppedByCaller;
      }
      ++executedSteps_;
      if (dispatch() == Flow::EndScript) break;  // 11, 12
    }
  } catch (const std::exception& e) {
    if (!settings_.protection.silent) env_.showRuntimeError(runtimeErrorMessage(current_, e.what()));
    if (exitCode_ == 0) exitCode_ = kRuntimeErrorExitCode;
    finish();
    return RunEnd::RuntimeError;
  }
  endScript();
  return RunEnd::ScriptEnded;
}

// Steps 2 to 5: the run follows what the script wrote into its variables.
// Values are compared in place; only a change costs a copy.
bool Interpreter::refreshBeforeStep() {
  // Almost every step finds nothing to apply: one look under one lock tells.
  bool silentNow = false;
  // The fast path is taken when the log path, title and logo match the remembered values, the
  // title was applied once, and no new override or language is wanted. Even then it applies the
  // silent flag and steps 3 and 5.
  if (store_.WithValues([&](const TVariableManager::LockedView& view) {
        const auto sameAs = [](const std::string* value, const std::string& last) {
          return value != nullptr ? *value == last : last.empty();  // missing counts as empty text
        };
        const auto wanted = [](const std::string* value, const std::string& last) {
          // A value is wanted only when it is non-empty and differs from the last one, so clearing
          // OVERRIDECACHE or LANGUAGE never triggers an apply.
          return value != nullptr && !value->empty() && *value != last;
        };
        const std::string* silent = view.find(slots_.silent);
        silentNow = silent != nullptr && TextToBool(*silent);
        const std::string* logo = view.find(slots_.logo);
        const bool logoNow = logo != nullptr && logoFlag(*logo);
        return sameAs(view.find(slots_.logged), lastLogPath_) && sameAs(view.find(slots_.title), lastTitle_) &&
               titleApplied_ && logoNow == lastLogo_ && !wanted(view.find(slots_.overrideCache), lastOverride_) &&
               !wanted(view.find(slots_.language), lastLanguage_);
      })) {
    settings_.protection.silent = silentNow;
    env_.refreshClock(store_);       // 3
    env_.refreshCacheLinks(store_);  // 5
    return true;
  }

  // changed has already stored the new value in lastLogPath_, which is then passed on.
  if (changed(slots_.logged, lastLogPath_)) env_.setLogPath(lastLogPath_);
  bool silent = false;
  store_.WithValue(slots_.silent, [&](const std::string& value) { silent = TextToBool(value); });
  settings_.protection.silent = silent;
  bool logo = false;
  store_.WithValue(slots_.logo, [&](const std::string& value) { logo = logoFlag(value); });
  // changed is evaluated first so lastTitle_ is updated in every case. The title is then applied
  // on the first step and whenever the title text or the logo flag changes.
  if (changed(slots_.title, lastTitle_) || !titleApplied_ || logo != lastLogo_) {
    titleApplied_ = true;
    lastLogo_ = logo;
    env_.setWindowTitle(lastTitle_, lastLogo_);
  }
  bool overrideWanted = false;
  store_.WithValue(slots_.overrideCache,
                   [&](const std::string& value) { overrideWanted = !value.empty() && value != lastOverride_; });
  if (overrideWanted) {
    env_.applyCacheOverride(store_, store_.Get("OVERRIDECACHE"));
    // The remembered override is taken from a fresh read after the apply.
    lastOverride_ = store_.Get("OVERRIDECACHE");
  }
  env_.refreshClock(store_);  // 3
  bool languageWanted = false;  // 4
  store_.WithValue(slots_.language,
                   [&](const std::string& value) { languageWanted = !value.empty() && value != lastLanguage_; });
  if (languageWanted) {
    // LANGUAGE is remembered before applyLanguage runs.
    lastLanguage_ = store_.Get("LANGUAGE");
    env_.applyLanguage(lastLanguage_);
  }
  env_.refreshCacheLinks(store_);  // 5
  return true;
}

// Whether a variable's value differs from last; if so last takes it (a
// missing variable counts as empty text).
bool Interpreter::changed(const VariableSlot& slot, std::string& last) const {
  bool differs = false;
  const bool exists = store_.WithValue(slot, [&](const std::string& value) {
    if (value == last) return;
    differs = true;
    last = value;
  });
  // A missing variable counts as empty: if last held text, it is cleared and reported as a change;
  // if last is already empty, nothing changed.
  if (!exists && !last.empty()) {
    last.clear();
    return true;
  }
  return differs;
}

// Step 6: a pending skip moves the program counter; an active wizard chooses
// the next dialog itself.
void Interpreter::handleBlocks() {
  // A false If or ElseIf jumps to the block's next branch marker. An ElseIf is landed on with
  // branchCondition_ set, so it tests its own condition. An Else is entered by landing past it,
  // with the depth raised. Anything else lands on the End with landedOnEnd_ set, so that End
  // leaves the depth alone.
  if (skipToBranch_) {
    skipToBranch_ = false;
    const size_t marker = blocks_.nextBranch(current_);
    switch (blocks_.kind(marker)) {
      case CommandKind::ElseIf:
        programCounter_ = marker;
        branchCondition_ = true;
        break;
      case CommandKind::Else:
        programCounter_ = marker + 1;
        ++blockDepth_;
        break;
      default:  // the block's "End", or past the script
        programCounter_ = marker;
        landedOnEnd_ = true;
        break;
    }
    return;
  }
  // After a taken branch, reaching the next ElseIf or Else sends the counter straight to the
  // block's End.
  if (skipToEnd_) {
    skipToEnd_ = false;
    programCounter_ = blocks_.blockEnd(current_);
    landedOnEnd_ = true;
    return;
  }
  if (!wizardActive_) return;

  // Direction None comes from a cancelled wizard dialog and ends the wizard after its loop's End.
  if (wizardDirection_ == WizardDirection::None) {
    endWizard(wizardOpener_);
    return;
  }
  // The scan runs from the current command in the wizard's direction. The first Display Dialog
  // found runs next. An End stops the wizard just past it. A Wizard Loop command ends the wizard
  // after that loop's block. Going back from index 0 also ends it, and going forward past the
  // script leaves the counter at the end.
  size_t i = current_;
  for (;;) {
    if (wizardDirection_ == WizardDirection::Forward) {
      ++i;
    } else if (i == 0) {
      endWizard(wizardOpener_);
      return;
    } else {
      --i;
    }
    if (i >= blocks_.size()) {
      wizardActive_ = false;
      programCounter_ = blocks_.size();
      return;
    }
    switch (blocks_.kind(i)) {
      case CommandKind::DisplayDialog:
        current_ = i;
        programCounter_ = i + 1;
        // choseByWizard_ makes run skip fetch, since current_ already names the dialog.
        choseByWizard_ = true;
        return;
      case CommandKind::End:
        wizardActive_ = false;
        programCounter_ = i + 1;
        return;
      case CommandKind::WizardLoop:
        endWizard(i);
        return;
      default:
        break;
    }
  }
}

void Interpreter::endWizard(size_t opener) {
  wizardActive_ = false;
  wizardDirection_ = WizardDirection::None;
  const size_t end = blocks_.blockEnd(opener);
  // When no End exists for the opener, the counter stays at or past the end and the run loop
  // stops.
  programCounter_ = end < blocks_.size() ? end + 1 : end;
}

// Step 7: the next enabled command that is not "Ignore".
bool Interpreter::fetch() {
  while (programCounter_ < blocks_.size() && blocks_.kind(programCounter_) == CommandKind::Inactive) ++programCounter_;
  // Inactive commands are passed over; false ends the run loop.
  if (programCounter_ >= blocks_.size()) return false;
  // The counter already points past the command about to run, so a jump that a command sets
  // replaces the next step.
  current_ = programCounter_++;
  return true;
}

// Step 9: the visible modeless dialog shows PROGRESSTEXT and PROGRESS.
void Interpreter::reportDialogProgress() {
  std::string text = store_.Get("PROGRESSTEXT");
  const std::string positionText = store_.Get("PROGRESS");
  const auto position = parseDecimal(positionText);
  // A PROGRESS value that is not a decimal integer throws, which ends the run through run's catch
  // as a runtime error.
  if (!position) throw EngineError("'" + positionText + "' is not a valid integer value (PROGRESS)");
  // Progress is reported, and a wait step taken, only when the text or position changed since the
  // last report; the range is fixed at 0 to 100.
  if (text == lastProgressText_ && *position == lastProgressValue_) return;
  lastProgressText_ = text;
  lastProgressValue_ = *position;
  context_->reportProgress(text, 0, 100, *position);
  env_.waitStep();
}

// Family and plug-in commands may end the script by throwing ScriptEndRequest; any other exception
// propagates to run.
Interpreter::Flow Interpreter::dispatch() {
  const ResolvedCommand& command = resolved_[current_];
  switch (command.kind) {
    case ResolvedCommand::Kind::Core:
      return runCore(command.core);
    case ResolvedCommand::Kind::Family:
      try {
        command.handler(*context_);
      } catch (const ScriptEndRequest&) {
        return Flow::EndScript;  // a cancelled wait with ABORTONERROR true
      }
      return Flow::Continue;
    case ResolvedCommand::Kind::Plugin:
      try {
        runPlugin();
      } catch (const ScriptEndRequest&) {
        return Flow::EndScript;  // a cancel, or web media that could not be fetched
      }
      return Flow::Continue;
    case ResolvedCommand::Kind::PassOver:
      return Flow::Continue;
  }
  return Flow::Continue;
}

void Interpreter::runPlugin() {
  PluginHost* host = env_.pluginHost();
  // A build without a plug-in host turns any plug-in command into a runtime error.
  if (host == nullptr) throw EngineError("Plug-in libraries cannot be called in this build");
  PluginCommandRun run;
  // The command's media folder is passed when it has one. The parent window is the visible
  // modeless dialog, or 0 when none is shown. The web media block and context value are members,
  // so their pointers stay valid for the call.
  if (current_ < settings_.commandMediaFolders.size()) run.mediaFolder = settings_.commandMediaFolders[current_];
  run.buildMode = settings_.buildMode;
  run.parentWindow = visibleDialog_;
  run.webMediaBlock = &webMedia_;
  run.contextValue = &pluginContextValue_;
  run.fetchWebMedia = [this](CommandContext& context, const std::string& folder, const WebMediaBlock& block) {
    env_.fetchWebMedia(context, folder, block);
  };
  runPluginCommand(*context_, *host, run);
}

Interpreter::Flow Interpreter::runCore(CoreCommand command) {
  switch (command) {
    case CoreCommand::If:
      // A true If raises the depth; a false one sets a skip that handleBlocks resolves at the next
      // step.
      enterBranch(condition());
      break;
    case CoreCommand::ElseIf:
      // branchCondition_ is set only when a skip landed on this ElseIf, so only then is its
      // condition tested. Reaching an ElseIf by running on from a taken branch closes that branch
      // instead.
      if (branchCondition_) {
        branchCondition_ = false;
        enterBranch(condition());
      } else {
        // The branch before it is complete.
        skipToEnd_ = true;
        if (blockDepth_ > 0) --blockDepth_;
      }
      break;
    case CoreCommand::Else:
      skipToEnd_ = true;
      if (blockDepth_ > 0) --blockDepth_;
      break;
    case CoreCommand::End:
      if (landedOnEnd_)
        landedOnEnd_ = false;  // closes the block whose branches were all passed over
      else if (blockDepth_ > 0)
        --blockDepth_;
      break;
    case CoreCommand::WizardLoop:
      // The wizard moves forward from this command, and handleBlocks chooses each next dialog from
      // here on.
      wizardActive_ = true;
      wizardDirection_ = WizardDirection::Forward;
      wizardOpener_ = current_;
      break;
    case CoreCommand::GoToLabel:
      goToLabel();
      break;
    case CoreCommand::Label:
    case CoreCommand::Comment:
    case CoreCommand::Ignore:
      break;
    case CoreCommand::WebMediaBlock:
      webMediaBlockCommand();
      break;
    case CoreCommand::DisplayDialog:
      displayDialog();
      break;
    case CoreCommand::HideDialog:
      hideDialog();
      break;
    case CoreCommand::TerminateInstall:
      return Flow::EndScript;
    case CoreCommand::TerminateWithExitCode: {
      const std::string text = context_->expanded(1);
      const auto code = parseDecimal(text);
      // The exit code must parse as a decimal integer within the 32-bit signed range; for example
      // -1 is kept and 4294967296 is a runtime error.
      if (!code || *code < INT32_MIN || *code > INT32_MAX) throw EngineError("'" + text + "' is not a valid integer value");
      exitCode_ = static_cast<int>(*code);
      return Flow::EndScript;
    }
    case CoreCommand::RebootComputer:
      env_.requestRestart();
      return Flow::EndScript;
    case CoreCommand::RebootAndResume:
      rebootAndResume();
      return Flow::EndScript;
  }
  return Flow::Continue;
}

bool Interpreter::condition() const {
  // Parameters 1 to 3 are passed as written and parameter 4 is expanded.
  ConditionOperands operands{context_->parameter(1), context_->parameter(2), context_->parameter(3),
                             ExpandText(store_, context_->parameter(4))};
  // With translations, the left and right operands are translated, keyed by the command id with
  // slots 1 and 2, before evaluation.
  if (!script_.translations().empty()) {
    const std::string& id = script_.commandId(current_);
    operands.left = script_.translatedParameter(operands.left, id, 1);
    operands.right = script_.translatedParameter(operands.right, id, 2);
  }
  return evaluateCondition(store_, operands);
}

void Interpreter::enterBranch(bool taken) {
  if (taken)
    ++blockDepth_;
  else
    skipToBranch_ = true;
}

// Called before a label jump, so jumping out of a block or wizard leaves no pending skip, depth or
// wizard state behind.
void Interpreter::clearBlockState() {
  skipToBranch_ = skipToEnd_ = landedOnEnd_ = branchCondition_ = false;
  blockDepth_ = 0;
  wizardActive_ = false;
  wizardDirection_ = WizardDirection::None;
}

void Interpreter::goToLabel() {
  // Labels are looked up upper-cased, so matching ignores ASCII case; an unknown label is a
  // runtime error.
  const std::string label = toUpperAscii(context_->parameter(1));
  const auto index = script_.labels().commandIndex(label);
  if (!index) throw EngineError("Label not found: " + label);
  clearBlockState();
  programCounter_ = *index;
}

void Interpreter::displayDialog() {
  Context& context = *context_;
  // 1: a condition variable whose value matches parameter 6 skips the dialog.
  const std::string conditionVariable = context.parameter(4);
  // The dialog is skipped when the named variable, read as a boolean, equals parameter 6; an empty
  // parameter 4 never skips it.
  if (!conditionVariable.empty()) {
    const bool value = TextToBool(ReadVariableExpandedOrEmpty(store_, conditionVariable));
    if (value == context.flag(6)) return;
  }
  // The command index is the dialog key, so each Display Dialog command owns one dialog.
  const std::string key = std::to_string(current_);  // 2
  currentDialogKey_ = key;
  // A modal dialog or Hide Dialog leaves its key pending; that dialog is hidden only when the next
  // one is about to show.
  if (!pendingHideKey_.empty()) {  // 3
    dialogs_.hide(pendingHideKey_);
    pendingHideKey_.clear();
  }
  dialogs_.prepare(key);  // 4
  const std::string context_label = context.commandName() + " Action";
  DialogOutcome outcome;
  // Inside a wizard, or with parameter 3 true, the dialog is modal: its outcome is the result and
  // WINDOWHANDLE is 0. Otherwise the dialog stays open, its handle goes into WINDOWHANDLE, and
  // outcome keeps its default value.
  if (wizardActive_ || context.flag(3)) {  // 5
    outcome = dialogs_.showModal(key);
    visibleDialog_ = 0;
    context.writeVariable("WINDOWHANDLE", "0", context_label);
    pendingHideKey_ = key;
  } else {
    visibleDialog_ = dialogs_.showModeless(key);
    context.writeVariable("WINDOWHANDLE", std::to_string(visibleDialog_), context_label);
  }
  const std::string resultParameter = context.parameter(2);  // 6
  // Parameter 2, when given, names the variable that receives the result text.
  if (!resultParameter.empty())
    context.writeVariable(plainOrReferenceName(resultParameter), dialogResultText(outcome), context_label);
  // Next and Back set the direction for handleBlocks; Cancel sets None, which ends the wizard;
  // other outcomes keep the current direction.
  if (wizardActive_) {  // 7
    switch (static_cast<DialogCode>(outcome.code)) {
      case DialogCode::Next: wizardDirection_ = WizardDirection::Forward; break;
      case DialogCode::Back: wizardDirection_ = WizardDirection::Back; break;
      case DialogCode::Cancel: wizardDirection_ = WizardDirection::None; break;
      default: break;
    }
  }
}

// Hides the dialog last shown and keeps its key pending, so it is hidden again just before the
// next dialog shows.
void Interpreter::hideDialog() {
  dialogs_.hide(currentDialogKey_);
  pendingHideKey_ = currentDialogKey_;
  visibleDialog_ = 0;
  context_->writeVariable("WINDOWHANDLE", "0", "Hide Dialog");
}

void Interpreter::webMediaBlockCommand() {
  WebMediaBlock block;
  block.name = context_->parameter(1);
  // Each Web Media Block command replaces the current block. Its archive path is the media data
  // folder, the block name and ".7zip", and its URL list is parameter 2 expanded.
  block.archivePath = settings_.mediaDataFolder + block.name + ".7zip";
  block.urls = context_->expanded(2);
  block.password = mediaPasswordFor(settings_.webMediaPasswords, block.name);
  webMedia_ = std::move(block);
}

void Interpreter::rebootAndResume() {
  const std::string& code = settings_.productCode;
  // The value name is up to eight characters of the product code after an optional opening brace;
  // "{1234ABCD-..." gives "1234ABCD", and an empty code gives empty text.
  const size_t start = !code.empty() && code.front() == '{' ? 1 : 0;
  const std::string valueName = code.substr(std::min(start, code.size()), 8);
  // The resume command is the outer package when set, else the executable, followed by the
  // command-line tail; ALLUSERS is passed as a boolean.
  std::string command = settings_.outerPackagePath.empty() ? settings_.executablePath : settings_.outerPackagePath;
  if (!settings_.commandLineTail.empty()) command += " " + settings_.commandLineTail;
  env_.writeResumeEntry(TextToBool(store_.Get("ALLUSERS")), valueName, command);
  env_.requestRestart();
}

// Only a normal end is traced. finish runs between the ExitScript tags, and a run whose setup
// media was removed is completed afterwards with the exit code.
void Interpreter::endScript() {
  env_.trace("    </keld>");
  env_.trace("    <ExitScript>");
  finish();
  env_.trace("    </ExitScript>");
  if (env_.setupMediaRemoved()) env_.completeRemovedMediaRun(exitCode_);
}

// Clears all dialog state, so no visible or pending dialog remains after the run.
void Interpreter::finish() {
  env_.finishRun();
  dialogs_.destroyAll();
  visibleDialog_ = 0;
  currentDialogKey_.clear();
  pendingHideKey_.clear();
}

}  // namespace kox
