/*
 * Keeps the process-wide registry of dialog windows. loadDialog reads a binary form definition and
 * its companion rules file, builds a window from them and stores it under the upper-cased key. It
 * touches the registry only after both files have been read and parsed. prepareDialog and
 * releaseDialog look a dialog up and set the filling flag through FillingScope. They then fill its
 * controls or stop watching it, and apply its stored rules; both return at once in a silent run.
 * releasedDialog_ holds the last released window and is cleared when that window is replaced or
 * all dialogs are freed.
 */
#include "engine/dialogs/win/dialog_engine.h"

#include <span>

#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/dialogs/dialog_rules.h"
#include "engine/dialogs/form_reader.h"
#include "engine/dialogs/win/dialog_preparation.h"
#include "engine/dialogs/win/dialog_properties.h"
#include "engine/vars/script_variables.h"

namespace kox {

namespace {

// A missing file and one that cannot be opened share one message. Any other status returns the
// bytes.
std::string readWholeFile(const std::string& path) {
  FileBytes read = readFileBytes(path);
  if (read.status == FileRead::kMissing || read.status == FileRead::kCannotOpen)
    throw EngineError("the file cannot be opened");
  if (read.status == FileRead::kCannotRead) throw EngineError("the file cannot be read");
  return std::move(read.bytes);
}

std::string fileNameOf(const std::string& path) {
  // Splits at the last backslash, slash or colon, so "C:\d\a.dfm" and "C:a.dfm" both give "a.dfm".
  // A name without any of these comes back whole.
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Changes the current directory for a scope (designer pictures and other
// relative names resolve beside the definition) and restores it.
class CurrentDirectoryScope {
 public:
  explicit CurrentDirectoryScope(const std::string& folder) {
    char current[MAX_PATH] = "";
    // If the current directory cannot be read, previous_ stays empty and the destructor restores
    // nothing. An empty folder leaves the directory unchanged.
    if (GetCurrentDirectoryA(MAX_PATH, current)) previous_ = current;
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  }
  ~CurrentDirectoryScope() {
    if (!previous_.empty()) SetCurrentDirectoryA(previous_.c_str());
  }
  CurrentDirectoryScope(const CurrentDirectoryScope&) = delete;
  CurrentDirectoryScope& operator=(const CurrentDirectoryScope&) = delete;

 private:
  std::string previous_;
};

// Dispatches every message already queued on this thread without waiting, so messages posted while
// the old window was hidden and destroyed are handled before the new one is created.
void pumpPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

// Function-local static, created on the first call and shared by every caller afterwards.
DialogEngine& dialogEngine() {
  static DialogEngine engine;
  return engine;
}

void DialogEngine::init(DialogEngineSettings settings) {
  // Old windows are freed before the settings change.
  freeDialogs();
  settings_ = std::move(settings);
  settings_.supportFolder = withBackslash(settings_.supportFolder);
  releasedDialog_ = nullptr;
  registerDialogClasses();
  AssignVariable(variableStore(), "KELD_IsCancelled", "FALSE", "ShowDesign", WriteProtection{settings_.silent, {}});
}

HWND DialogEngine::loadDialog(std::string_view key, const std::string& dialogFile) {
  const std::string upperKey = toUpperAscii(key);
  // Keeps the trailing separator: "C:\d\a.dfm" gives "C:\d\". The directory stays changed until
  // loadDialog returns, which includes window creation.
  const std::string folder = dialogFile.substr(0, dialogFile.size() - fileNameOf(dialogFile).size());
  CurrentDirectoryScope directory(folder);

  // Everything is read and checked before the registry changes.
  FormObject definition;
  try {
    const std::string bytes = readWholeFile(dialogFile);
    // bytes must outlive the span, so the parse happens inside this block.
    definition = readFormFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  } catch (const std::exception& e) {
    throw withContext("Cannot load the dialog \"" + dialogFile + "\"", e);
  }
  // The full definition path plus ".koxf", so "a.dfm" pairs with "a.dfm.koxf". Each line of the
  // file becomes one rule string, copied because text goes out of scope.
  const std::string rulesFile = dialogFile + ".koxf";
  std::vector<std::string> rules;
  try {
    const std::string text = readWholeFile(rulesFile);
    for (std::string_view line : splitLines(text)) rules.emplace_back(line);
  } catch (const std::exception& e) {
    throw withContext("Cannot read the rules of the dialog \"" + rulesFile + "\"", e);
  }

  // The released-window handle is cleared if it names the old window. The window is hidden and
  // destroyed before the replacement is built.
  if (auto old = dialogs_.find(upperKey); old != dialogs_.end()) {
    if (old->second && old->second->handle() == releasedDialog_) releasedDialog_ = nullptr;
    if (old->second) ShowWindow(old->second->handle(), SW_HIDE);
    old->second.reset();
    pumpPendingMessages();
  }
  std::unique_ptr<DialogWindow> dialog;
  try {
    dialog = DialogWindow::create(definition, fileNameOf(dialogFile));
  } catch (const std::exception& e) {
    // By this point the old window is already gone, so the key is erased rather than left holding
    // a null entry.
    dialogs_.erase(upperKey);
    throw withContext("Cannot load the dialog \"" + dialogFile + "\"", e);
  }
  // Rules and the current event sink are attached before the window is stored.
  dialog->ruleLines() = std::move(rules);
  dialog->setEvents(events_);
  HWND handle = dialog->handle();
  dialogs_[upperKey] = std::move(dialog);
  return handle;
}

// Keys are upper-cased here as in loadDialog, so "abc" and "ABC" find the same window.
DialogWindow* DialogEngine::findDialog(std::string_view key) const {
  auto it = dialogs_.find(toUpperAscii(key));
  return it == dialogs_.end() ? nullptr : it->second.get();
}

void DialogEngine::setEvents(DialogEvents* events) {
  // Kept so that dialogs loaded later also receive it.
  events_ = events;
  for (auto& [key, dialog] : dialogs_)
    if (dialog) dialog->setEvents(events);
}

std::vector<std::pair<std::string, DialogWindow*>> DialogEngine::dialogs() const {
  std::vector<std::pair<std::string, DialogWindow*>> all;
  for (const auto& [key, dialog] : dialogs_)
    if (dialog) all.emplace_back(key, dialog.get());
  return all;
}

void DialogEngine::applyRules(DialogWindow& dialog) {
  DialogProperties properties(dialog);
  applyDialogRules(properties, dialog.ruleLines());
}

void DialogEngine::prepareDialog(std::string_view key) {
  if (settings_.silent) return;
  DialogWindow* dialog = findDialog(key);
  // Raised only outside a silent run, because the silent check comes first.
  if (!dialog) throw EngineError("no dialog is loaded under the key " + std::string(key));
  // The flag covers both filling and rules, so control handlers ignore every change made here.
  FillingScope filling(*this);
  prepareDialogControls(*this, *dialog);
  applyRules(*dialog);
}

void DialogEngine::releaseDialog(std::string_view key) {
  if (settings_.silent) return;
  DialogWindow* dialog = findDialog(key);
  // An unknown key is ignored, unlike in prepareDialog.
  if (!dialog) return;
  releasedDialog_ = dialog->handle();
  FillingScope filling(*this);
  stopWatching(*dialog);
  applyRules(*dialog);
}

void DialogEngine::freeDialogs() {
  for (auto& [key, dialog] : dialogs_)
    if (dialog) stopWatching(*dialog);
  dialogs_.clear();
  releasedDialog_ = nullptr;
  templates_.clear();
}

}  // namespace kox
