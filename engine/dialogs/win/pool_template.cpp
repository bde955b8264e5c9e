/*
 * Drives a set of dialogs as wizard pages on Windows for a DialogEngine: the wizard shows one page
 * at a time, runs a nested message loop for modal pages, and turns control events into variable
 * writes followed by the engine's rules. Data goes from a control through writeBound into the
 * variable store; refreshBoundControls, refreshSizeTexts and rules then read the store back to
 * update the page. Each dialog has a PageState holding its navigation result, whether handlers are
 * attached, the selected component, the folders that list controls show and any pending HTML
 * refresh. Progress variables are polled by a one-second timer and pushed to progress bars,
 * gauges, captions and the taskbar button. Calls go prepare, then showModal or showModeless, then
 * hide; handlers ignore events until preparation has attached the page, and most of them also
 * ignore events while the engine reports filling.
 */
#include "engine/dialogs/win/pool_template.h"

#include <commctrl.h>
#include <mmsystem.h>
#include <objbase.h>
#include <richedit.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <charconv>

#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/dialogs/component_selection.h"
#include "engine/dialogs/content_files.h"
#include "engine/dialogs/html_rtf.h"
#include "engine/dialogs/dialog_paths.h"
#include "engine/dialogs/win/control_access.h"
#include "engine/dialogs/win/control_painting.h"
#include "engine/script/interpreter/progress.h"

namespace kox {

namespace {

// Values of PageState::result: kResultWaiting keeps showModal's loop running, and the others
// become the DialogOutcome code. navigate, askCancel and a quit message set them.
constexpr int kResultWaiting = -1;
constexpr int kResultCancel = 2;
constexpr int kResultNext = 6;
constexpr int kResultBack = 7;
constexpr int kResultCustom = 8;
// Timer identifiers on each dialog window; onMessage tells WM_TIMER apart by them. kPollTimer
// re-reads progress every kPollMs milliseconds, and kMetaTimer loads a timed HTML refresh.
constexpr UINT_PTR kPollTimer = 0x4B01;
constexpr UINT_PTR kMetaTimer = 0x4B02;
constexpr UINT kPollMs = 1000;
// Identifies this file's subclass, so the destructor's RemoveWindowSubclass removes only what
// afterPreparation installed with SetWindowSubclass.
constexpr UINT_PTR kSubclassId = 0x4B4F59;
// Context passed with the cancel-flag writes in showModal, showModeless and askCancel.
constexpr const char* kShowDesign = "ShowDesign";

// An empty path is false without asking the system; otherwise true only when the attributes can be
// read and carry the directory bit.
bool folderExists(const std::string& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True for an existing entry that is not a directory; a path that cannot be read gives
// INVALID_FILE_ATTRIBUTES and so false.
bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The text of a file, or "" when it cannot be read.
std::string readTextFile(const std::string& path) { return readFileIfReadable(path).value_or(std::string()); }

// Parses the whole text as a signed 64-bit decimal. "42" gives 42, while "", "4x", " 42" and
// out-of-range values give nullopt, because from_chars must succeed and consume every character.
std::optional<int64_t> integerOf(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drains every queued message without waiting, so shows and hides take effect before the caller
// goes on; handlers dispatched here run re-entrantly inside the caller.
void pumpPendingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// True only when the control has a design whose property of that name is a boolean set to true; a
// missing design, a missing property or a non-boolean value counts as false.
bool designFlag(const DialogControl& control, std::string_view name) {
  const FormValue* value = control.design ? control.design->property(name) : nullptr;
  return value && value->isBoolean() && value->boolean();
}

// Reads a node's text through TVM_GETITEMA into a 1024-byte buffer; longer texts come back cut to
// the buffer, and a failed read leaves the empty initial text.
std::string treeItemText(HWND tree, HTREEITEM item) {
  char buffer[1024] = "";
  TVITEMA node{};
  node.mask = TVIF_TEXT;
  node.hItem = item;
  node.pszText = buffer;
  node.cchTextMax = sizeof buffer;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&node));
  return buffer;
}

// The lParam stored with a node. Component trees store the component index plus one, so 0 means
// the node stands for no component.
LPARAM treeItemData(HWND tree, HTREEITEM item) {
  TVITEMA node{};
  node.mask = TVIF_PARAM;
  node.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&node));
  return node.lParam;
}

// Wraps TVM_GETNEXTITEM; relation is a TVGN_ code such as CHILD, NEXT, PARENT, ROOT or CARET, and
// nullptr means there is no such node.
HTREEITEM treeNext(HWND tree, UINT relation, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The node texts from the root down, joined by "\".
std::string treePath(HWND tree, HTREEITEM item) {
  // Walks up from the node through its parents and puts each text in front: node "Docs" under
  // "Help" under root "Main" gives "Main\Help\Docs".
  std::string path;
  for (HTREEITEM at = item; at; at = treeNext(tree, TVGN_PARENT, at))
    path = treeItemText(tree, at) + (path.empty() ? "" : "\\" + path);
  return path;
}

// A shell tree's node as a folder: the root holds the whole path, every
// level below it one folder name.
std::string shellTreePath(HWND tree, HTREEITEM item) {
  // Each node that has a parent contributes its text through withBackslash, while the root's text
  // is taken as it stands because it already holds a full path; with root "C:\", child "Data" and
  // grandchild "Logs", the parts join in that order from the root down.
  std::string path;
  for (HTREEITEM at = item; at; at = treeNext(tree, TVGN_PARENT, at)) {
    const std::string text = treeItemText(tree, at);
    path = (treeNext(tree, TVGN_PARENT, at) ? withBackslash(text) : text) + path;
  }
  return withBackslash(path);
}

// The subfolders of folder, by name.
std::vector<std::string> subfolders(const std::string& folder) {
  // Searches folder\* and keeps directory entries other than "." and ".."; a folder that cannot be
  // searched yields an empty list.
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((withBackslash(folder) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string_view name = found.cFileName;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != "..") names.emplace_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // Compares names through toLowerAscii, so the order does not depend on the case of ASCII
  // letters.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return toLowerAscii(a) < toLowerAscii(b); });
  return names;
}

// Visits every node below parent depth-first, each node before its children; fillComponentTree and
// refreshTreeImages pass nullptr to walk from the root level.
template <typename Visit>
void forEachTreeItem(HWND tree, HTREEITEM parent, Visit&& visit) {
  for (HTREEITEM item = treeNext(tree, TVGN_CHILD, parent); item; item = treeNext(tree, TVGN_NEXT, item)) {
    visit(item);
    forEachTreeItem(tree, item, visit);
  }
}

// The folder of a path's drive (or share) that GetDiskFreeSpaceEx accepts:
// the nearest folder that exists.
int64_t freeBytesFor(const std::string& target) {
  if (target.empty()) return -1;
  const std::string folder = nearestExistingFolder(withBackslash(target), folderExists);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(folder.empty() ? target.substr(0, 3).c_str() : folder.c_str(), &available, nullptr, nullptr))
    throw EngineError("no free space known for " + target);
  return static_cast<int64_t>(available.QuadPart);
}

}  // namespace

// The task-bar button of the visible dialog (Windows 7 and later): progress
// state and value. Absent where the system has no ITaskbarList3.
class TaskbarProgress {
 public:
  // Creates the taskbar list object in-process and keeps it only when HrInit also succeeds; on any
  // failure list_ stays null and every method below does nothing. COM must already be initialized,
  // which the wizard's constructor does before creating this object.
  TaskbarProgress() {
    ITaskbarList3* list = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&list))))
      return;
    if (FAILED(list->HrInit())) {
      list->Release();
      return;
    }
    list_ = list;
  }
  // Releases the one reference taken by the constructor; copying is deleted so that reference
  // cannot be released twice.
  ~TaskbarProgress() {
    if (list_) list_->Release();
  }
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  bool available() const { return list_ != nullptr; }
  // Does nothing without the object or a window, as when no page is visible and visibleHandle_ is
  // null.
  void state(HWND window, TBPFLAG flag) {
    if (list_ && window) list_->SetProgressState(window, flag);
  }
  // Nothing is sent when maximum is 0 or negative; a negative position is raised to 0 before the
  // unsigned conversion, so position -5 of 100 shows as empty.
  void value(HWND window, int64_t position, int64_t maximum) {
    if (list_ && window && maximum > 0)
      list_->SetProgressValue(window, static_cast<ULONGLONG>(std::max<int64_t>(position, 0)),
                              static_cast<ULONGLONG>(maximum));
  }
  // The state a PROGRESSMODE value stands for.
  static TBPFLAG forMode(std::string_view mode) {
    if (mode == "MARQUEE") return TBPF_INDETERMINATE;
    if (mode == "ERROR") return TBPF_ERROR;
    if (mode == "PAUSE") return TBPF_PAUSED;
    // Any other text, including an empty one, gives the normal state.
    return TBPF_NORMAL;
  }

 private:
  // The owned COM reference; null when the object could not be created or initialized.
  ITaskbarList3* list_ = nullptr;
};

namespace {
// Function-local static behind TPoolTemplate::active(); the constructor sets it, and the
// destructor clears it only if it still points at that object.
TPoolTemplate*& activeWizard() {
  static TPoolTemplate* wizard = nullptr;
  return wizard;
}
}  // namespace

TPoolTemplate* TPoolTemplate::active() { return activeWizard(); }

// Per-dialog state kept in pages_ and created on first use by state(). result drives showModal's
// loop, and closeAllowed decides whether WM_CLOSE may hide the page.
struct TPoolTemplate::PageState {
  // One of the kResult values; kResultWaiting while a modal page still waits for a decision.
  int result = 0;
  // Name of the tag-5 control that ended the page with kResultCustom; reported only with that
  // result.
  std::string customResult;
  // Cleared by putOnScreen while the engine shows the page; set again when the page is hidden,
  // replaced or destroyed.
  bool closeAllowed = true;
  bool attached = false;  // preparation attached the control handlers; release detaches them
  // Tree path or list line of the component last selected; refreshSizeTexts reads it for the
  // description and size texts.
  std::string selectedComponent;
  HTREEITEM popupNode = nullptr;
  std::map<const DialogControl*, std::string> listFolders;  // folder shown by file and directory lists
  // HTML viewers: the document each shows, and a refresh that one asked for.
  std::map<const DialogControl*, std::string> documents;
  // Viewer that a pending meta refresh belongs to; metaTimer clears it, and null means nothing is
  // pending.
  DialogControl* refreshViewer = nullptr;
  std::string refreshDocument;  // the document that asked
  std::string refreshTarget;    // the file it names
};

// The order matters: COM comes first for the taskbar object, then the engine's events and the
// active pointer are set, and finally each loaded dialog gets its PageState and starts polling
// progress every second.
TPoolTemplate::TPoolTemplate(DialogEngine& engine, WizardSettings settings)
    : engine_(engine), settings_(std::move(settings)), store_(variableStore()) {
  // The folder picker's newer style and the task-bar object need COM.
  OleInitialize(nullptr);
  background_ = std::make_unique<TImageListPool>(settings_.popupCaptions, store_);
  // The image-list pool also serves tree images, the component popup menu and the tray icon; its
  // restore handler brings the wizard back from the tray.
  background_->setRestoreHandler([this] { restoreFromTray(); });
  taskbar_ = std::make_unique<TaskbarProgress>();
  engine_.setEvents(this);
  activeWizard() = this;
  // Progress reported on this thread ("Set Variable" of PROGRESS) shows at once.
  setProgressDisplay([this] { updateProgress(kProgressReuse, false, 0, 0, 0); });
  for (auto& [key, dialog] : engine_.dialogs()) {
    state(*dialog);
    SetTimer(dialog->handle(), kPollTimer, kPollMs, nullptr);
  }
}

// Undoes the constructor in reverse order: the active pointer, the progress display and the
// engine's events go first, then the timers and subclasses of every dialog, and the COM objects
// are released before OleUninitialize.
TPoolTemplate::~TPoolTemplate() {
  if (activeWizard() == this) activeWizard() = nullptr;
  setProgressDisplay({});
  engine_.setEvents(nullptr);
  for (auto& [key, dialog] : engine_.dialogs()) {
    KillTimer(dialog->handle(), kPollTimer);
    KillTimer(dialog->handle(), kMetaTimer);
    // Controls without a window were never subclassed and are skipped.
    for (const auto& control : dialog->controls())
      if (control->window) RemoveWindowSubclass(control->window, controlSubclass, kSubclassId);
  }
  // The taskbar object is released while COM is still initialized.
  taskbar_.reset();
  background_.reset();
  OleUninitialize();
}

// Looks up the dialog's PageState by address and creates a default one on first use; references
// handed out stay valid as the map grows because each state lives behind a unique_ptr.
TPoolTemplate::PageState& TPoolTemplate::state(const DialogWindow& dialog) {
  std::unique_ptr<PageState>& page = pages_[&dialog];
  if (!page) page = std::make_unique<PageState>();
  return *page;
}

// Throws EngineError for a key that names no loaded dialog, so callers never see null.
DialogWindow& TPoolTemplate::dialogOf(const std::string& key) const {
  DialogWindow* dialog = engine_.findDialog(key);
  if (!dialog) throw EngineError("no dialog is loaded under the key " + key);
  return *dialog;
}

// Handlers end by rerunning the engine's rules so that dependent controls follow the value just
// written.
void TPoolTemplate::rules(DialogWindow& dialog) { engine_.applyRules(dialog); }

// A control without a hint is bound to nothing and writes nothing. Otherwise the upper-cased hint
// names the variable, so hint "targetdir" writes TARGETDIR; context names the event for
// WriteVariable.
void TPoolTemplate::writeBound(const DialogControl& control, const std::string& value, const char* context) {
  if (control.hint.empty()) return;
  WriteVariable(store_, toUpperAscii(control.hint), value, context, protection_);
}

// ---------------------------------------------------------------------------
// Preparation, display and hiding.

void TPoolTemplate::prepare(const std::string& key) {
  // Silent mode prepares nothing. Otherwise the dialog prepared before is detached and released
  // first, and its size texts are refreshed with filling set.
  if (silent()) return;
  if (!preparedKey_.empty()) {
    if (DialogWindow* previous = engine_.findDialog(preparedKey_)) {
      // Cleared before the release, so events raised while it runs are ignored by command, notify
      // and the subclass.
      state(*previous).attached = false;
      engine_.releaseDialog(preparedKey_);
      FillingScope filling(engine_);
      refreshSizeTexts(*previous);
    }
  }
  DialogWindow& dialog = dialogOf(key);
  // Window updates of the dialog on screen are held while the next one is filled.
  HWND frozen = visibleHandle_;
  if (frozen) SendMessageA(frozen, WM_SETREDRAW, FALSE, 0);
  try {
    engine_.prepareDialog(key);
    afterPreparation(dialog);
  } catch (...) {
    if (frozen) SendMessageA(frozen, WM_SETREDRAW, TRUE, 0);
    throw;
  }
  if (frozen) {
    SendMessageA(frozen, WM_SETREDRAW, TRUE, 0);
    // Repaints the whole frozen window with its children, since updates were held while the next
    // page was filled.
    RedrawWindow(frozen, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  // Recorded only after a successful preparation.
  preparedKey_ = key;
}

// What the engine's preparation leaves to the wizard: the component pages,
// the size texts, the handlers, and the change and click handlers of trees
// and check lists run once with the filling flag clear.
void TPoolTemplate::afterPreparation(DialogWindow& dialog) {
  PageState& page = state(dialog);
  {
    // Filling is set for this whole pass, so notifications raised by filling lists, trees and
    // texts are ignored by the handlers.
    FillingScope filling(engine_);
    const std::string browseStart =
        browseStartFolder(ReadVariableExpandedOrEmpty(store_, "$TARGETDIR$"), folderExists);
    for (const auto& control : dialog.controls()) {
      DialogControl& c = *control;
      if (!c.window) continue;
      // Component trees, check lists and mask edits get the subclass that handles their clicks,
      // keys and key releases.
      if (c.is(ControlKind::TreeView) || c.is(ControlKind::CheckListBox) || c.is(ControlKind::MaskEdit))
        SetWindowSubclass(c.window, controlSubclass, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
      // Tag 1 marks the component tree and the component list, both filled from the component
      // model.
      if (c.is(ControlKind::TreeView) && c.tag == 1) fillComponentTree(c);
      if (c.is(ControlKind::CheckListBox) && c.tag == 1) fillComponentList(c);
      if (c.is(ControlKind::RichEdit) || c.is(ControlKind::HtmlViewer)) {
        // Rich edits notify only for the events in their mask, so change and link notifications
        // reach command and notify.
        SendMessageA(c.window, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_LINK);
        if (c.is(ControlKind::HtmlViewer)) SendMessageA(c.window, EM_AUTOURLDETECT, TRUE, 0);
      }
      // A tag-1 viewer looks up its page for the current LANGUAGE below the support folder;
      // showing it may start a meta refresh timer.
      if (c.is(ControlKind::HtmlViewer) && c.tag == 1) {
        const std::optional<ContentFileChoice> page =
            findContentFile(ContentControl::HtmlViewer, c.tag, ReadVariable(store_, "LANGUAGE"),
                            withBackslash(settings_.supportFolder), fileExists);
        if (page && page->path) documentShown(dialog, c, *page->path);
      }
      if (c.is(ControlKind::FileListBox) || c.is(ControlKind::DirectoryListBox) || c.is(ControlKind::ShellList)) {
        // The folder the engine's preparation showed, by the same rules.
        const std::string value = ReadVariableExpandedOrEmpty(store_, c.hint);
        std::string folder;
        // Falls back when there is no hint, the variable is missing, or the value names no
        // existing folder; directory lists take the value as the folder, file and shell lists take
        // its folderPart.
        if (!c.hint.empty() && ReadVariableExpanded(store_, c.hint) != kMissingVariableMarker) {
          const std::string candidate = c.is(ControlKind::DirectoryListBox) ? value : folderPart(value);
          if (folderExists(candidate)) folder = candidate;
        }
        // Tag 1 overrides with the browse start folder derived from TARGETDIR, when that folder
        // exists.
        if (c.tag == 1 && folderExists(browseStart)) folder = browseStart;
        // Last resort: the process's current directory.
        if (folder.empty()) {
          char current[MAX_PATH] = "";
          GetCurrentDirectoryA(MAX_PATH, current);
          folder = current;
        }
        // Stored with a trailing backslash so handlers can append an item name directly.
        page.listFolders[&c] = withBackslash(folder);
      }
    }
    refreshSizeTexts(dialog);
    rules(dialog);
  }
  // From here on handlers respond; the loop below runs the tree and check-list handlers once with
  // filling clear, so bound variables and the selected component match what was filled.
  page.attached = true;
  for (const auto& control : dialog.controls()) {
    if (!control->window) continue;
    if (control->is(ControlKind::TreeView)) treeChange(dialog, *control);
    if (control->is(ControlKind::CheckListBox)) {
      checkListClick(dialog, *control);
      // The check pass runs only for the component list or a bound list; an unbound ordinary list
      // has nothing to write.
      if (control->tag == 1 || !control->hint.empty()) checkListClickCheck(dialog, *control);
    }
  }
}

// The first show, or a dialog whose outer size differs from the last one centred, is centred in
// the work area: a 600x400 dialog in a 1920x1040 work area at the origin goes to (660, 320). A
// dialog of the same size goes to the position saved when the previous page was left, so pages of
// equal size stay in place.
void TPoolTemplate::position(DialogWindow& dialog) {
  RECT frame{};
  GetWindowRect(dialog.handle(), &frame);
  const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
  if (firstShow_ || size.cx != lastSize_.cx || size.cy != lastSize_.cy) {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int left = work.left + (work.right - work.left - size.cx) / 2;
    const int top = work.top + (work.bottom - work.top - size.cy) / 2;
    SetWindowPos(dialog.handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    lastSize_ = size;
  } else {
    SetWindowPos(dialog.handle(), nullptr, lastPosition_.x, lastPosition_.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  firstShow_ = false;
}

// The new page is shown before the old one is hidden, so there is always a wizard window on
// screen. In tray mode the page is only remembered in pendingDialog_, and restoreFromTray or
// restoreWindow shows it later.
void TPoolTemplate::putOnScreen(DialogWindow& dialog, bool wasVisible) {
  // The engine now holds the page: a close request from the user is refused until the page is
  // hidden.
  state(dialog).closeAllowed = false;
  HWND window = dialog.handle();
  if (trayMode_) {
    pendingDialog_ = &dialog;
  } else {
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    // Focus goes to the first tab stop of the page.
    if (HWND first = GetNextDlgTabItem(window, nullptr, FALSE)) SetFocus(first);
    visibleHandle_ = window;
    pumpPendingMessages();
  }
  (void)wasVisible;
  if (currentVisible_ && currentVisible_ != &dialog) {
    state(*currentVisible_).closeAllowed = true;
    ShowWindow(currentVisible_->handle(), SW_HIDE);
    // The dialog the engine released last is hidden too, unless it is the one just shown.
    if (HWND released = engine_.releasedDialog(); released && released != window) ShowWindow(released, SW_HIDE);
    pumpPendingMessages();
  }
  currentVisible_ = &dialog;
  // Raises the page to the top of the z-order without moving or resizing it.
  if (!trayMode_) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

// Changes the current directory for the display and restores it when it still exists.
class DisplayDirectory {
 public:
  // Records the current directory, then switches to folder; an empty folder leaves the current
  // directory unchanged.
  explicit DisplayDirectory(const std::string& folder) {
    char current[MAX_PATH] = "";
    if (GetCurrentDirectoryA(MAX_PATH, current)) previous_ = current;
    if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
  }
  // Restores only when the recorded folder still exists; if it could not be read, previous_ is
  // empty and folderExists returns false.
  ~DisplayDirectory() {
    if (folderExists(previous_)) SetCurrentDirectoryA(previous_.c_str());
  }
  DisplayDirectory(const DisplayDirectory&) = delete;
  DisplayDirectory& operator=(const DisplayDirectory&) = delete;

 private:
  std::string previous_;
};

// Clears the cancel flag and switches to the support folder for the whole call. Silent mode
// reports Next at once; otherwise the page is positioned and shown, and a nested message loop runs
// until a handler sets the page's result.
DialogOutcome TPoolTemplate::showModal(const std::string& key) {
  AssignVariable(store_, kIsCancelledVariable, "FALSE", kShowDesign, protection_);
  DisplayDirectory directory(settings_.supportFolder);
  displayedKey_ = key;
  if (silent()) return {kResultNext, {}};
  DialogWindow& dialog = dialogOf(key);
  PageState& page = state(dialog);
  const bool wasVisible = IsWindowVisible(dialog.handle());
  position(dialog);
  AssignVariable(store_, kIsCancelledVariable, "FALSE", kShowDesign, protection_);
  // Set before the page is shown, because putOnScreen pumps messages and a handler may already
  // decide the result there.
  page.result = kResultWaiting;
  putOnScreen(dialog, wasVisible);
  // One message at a time, waiting for each, until a navigation control decides.
  while (page.result == kResultWaiting) {
    MSG message;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {  // the process is asked to quit: leave as a cancel
      // The quit message is posted again so an enclosing message loop also sees it.
      PostQuitMessage(static_cast<int>(message.wParam));
      page.result = kResultCancel;
      break;
    }
    if (got < 0) throw EngineError("the message queue failed: " + win::systemErrorText());
    // Dialog keyboard handling turns Tab into focus moves and Return or Escape into WM_COMMAND
    // with IDOK or IDCANCEL.
    if (IsDialogMessageA(dialog.handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The custom text is reported only with kResultCustom.
  DialogOutcome outcome{page.result, page.result == kResultCustom ? page.customResult : std::string()};
  displayedKey_.clear();
  RECT frame{};
  GetWindowRect(dialog.handle(), &frame);
  // Saved so a next page of the same size appears where the user left this one.
  lastPosition_ = {frame.left, frame.top};
  return outcome;
}

// Same steps as showModal without a message loop: the page stays visible and its window handle is
// returned as an integer, or 0 in silent mode.
uintptr_t TPoolTemplate::showModeless(const std::string& key) {
  AssignVariable(store_, kIsCancelledVariable, "FALSE", kShowDesign, protection_);
  DisplayDirectory directory(settings_.supportFolder);
  displayedKey_ = key;
  if (silent()) return 0;
  DialogWindow& dialog = dialogOf(key);
  const bool wasVisible = IsWindowVisible(dialog.handle());
  position(dialog);
  AssignVariable(store_, kIsCancelledVariable, "FALSE", kShowDesign, protection_);
  putOnScreen(dialog, wasVisible);
  RECT frame{};
  GetWindowRect(dialog.handle(), &frame);
  lastPosition_ = {frame.left, frame.top};
  return reinterpret_cast<uintptr_t>(dialog.handle());
}

// Hides the given page, whatever page is current and the engine's released dialog, then pumps
// messages so the hides take effect; currentVisible_ is cleared only when it was this page.
void TPoolTemplate::hideWindow(DialogWindow& dialog) {
  state(dialog).closeAllowed = true;
  ShowWindow(dialog.handle(), SW_HIDE);
  visibleHandle_ = nullptr;
  if (currentVisible_) ShowWindow(currentVisible_->handle(), SW_HIDE);
  if (HWND released = engine_.releasedDialog()) ShowWindow(released, SW_HIDE);
  pumpPendingMessages();
  if (currentVisible_ == &dialog) currentVisible_ = nullptr;
}

// Hides the displayed page and, when it differs, the page named by key; the position of the
// displayed page, or else of the named one, is saved for the next show.
void TPoolTemplate::hide(const std::string& key) {
  if (silent()) {
    displayedKey_.clear();
    return;
  }
  DialogWindow* shown = displayedKey_.empty() ? nullptr : engine_.findDialog(displayedKey_);
  if (shown) hideWindow(*shown);
  if (DialogWindow* named = engine_.findDialog(key); named && named != shown) hideWindow(*named);
  if (DialogWindow* last = shown ? shown : engine_.findDialog(key)) {
    RECT frame{};
    GetWindowRect(last->handle(), &frame);
    lastPosition_ = {frame.left, frame.top};
  }
  displayedKey_.clear();
}

// Hides every dialog and lets each close, removes the tray icon and forgets the current, pending,
// visible, displayed and prepared pages; the dialogs themselves stay loaded.
void TPoolTemplate::destroyAll() {
  for (auto& [key, dialog] : engine_.dialogs()) {
    state(*dialog).closeAllowed = true;
    ShowWindow(dialog->handle(), SW_HIDE);
  }
  background_->hideTrayIcon();
  currentVisible_ = nullptr;
  pendingDialog_ = nullptr;
  visibleHandle_ = nullptr;
  displayedKey_.clear();
  preparedKey_.clear();
}

// ---------------------------------------------------------------------------
// Window messages.

std::optional<LRESULT> TPoolTemplate::onMessage(DialogWindow& dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // nullopt leaves the message to default dialog processing; a value means handled, with that
  // result.
  switch (message) {
    case WM_COMMAND: {
      HWND from = reinterpret_cast<HWND>(lParam);
      if (!from) {
        // Return and Escape through the dialog keyboard: the designer's
        // Default and Cancel buttons.
        const char* role = LOWORD(wParam) == IDCANCEL ? "Cancel" : LOWORD(wParam) == IDOK ? "Default" : nullptr;
        // Other commands without a control window pass on.
        if (!role) return std::nullopt;
        // Clicks the first enabled, visible control whose design sets the role's flag; with none,
        // the key is swallowed.
        for (const auto& control : dialog.controls())
          if (control->window && designFlag(*control, role) && IsWindowEnabled(control->window) &&
              IsWindowVisible(control->window))
            return command(dialog, *control, BN_CLICKED);
        return 0;
      }
      // A control's own commands carry the notification code in the high word of wParam.
      DialogControl* control = dialog.controlOfWindow(from);
      if (!control) return std::nullopt;
      return command(dialog, *control, HIWORD(wParam));
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Notifications are routed by the sending window; windows of no control pass on.
      DialogControl* control = dialog.controlOfWindow(header->hwndFrom);
      if (!control) return std::nullopt;
      return notify(dialog, *control, *header);
    }
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // Trackbars report moves through the parent's scroll messages, with the trackbar's window in
      // lParam.
      DialogControl* control = dialog.controlOfWindow(reinterpret_cast<HWND>(lParam));
      if (!control || !control->is(ControlKind::TrackBar)) return std::nullopt;
      // The position is written only after attachment and outside filling; the message counts as
      // handled either way.
      if (state(dialog).attached && !engine_.filling()) {
        writeBound(*control, std::to_string(kox::position(*control)), "TrackBar1Change");
        rules(dialog);
      }
      return 0;
    }
    // Tells the dialog manager which control is the default button: the first one whose design
    // sets Default.
    case DM_GETDEFID:
      for (const auto& control : dialog.controls())
        if (control->window && designFlag(*control, "Default"))
          return MAKELRESULT(GetDlgCtrlID(control->window), DC_HASDEFID);
      return 0;
    case WM_SHOWWINDOW:
      // Runs only when the page is being shown, not hidden.
      if (wParam) formShow(dialog);
      return std::nullopt;
    case WM_CLOSE:
      // The close box hides the page only when closeRequest allows it.
      if (closeRequest(dialog)) ShowWindow(dialog.handle(), SW_HIDE);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of a system command are used by the system, so they are masked off
      // before comparing.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        // Handled here so the wizard can go to the tray instead of only minimising.
        minimise(dialog);
        return 0;
      }
      return std::nullopt;
    case WM_ACTIVATE:
      return std::nullopt;
    case WM_TIMER:
      if (wParam == kPollTimer) {
        pollTimer(dialog);
        return 0;
      }
      if (wParam == kMetaTimer) {
        metaTimer(dialog);
        return 0;
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Each show resets the system menu and greys Close. The target folder is re-read as TARGETDIR
// expanded with collapsed backslashes, or empty when the variable is undefined; its tail is what
// directoryEditText builds on later.
void TPoolTemplate::formShow(DialogWindow& dialog) {
  GetSystemMenu(dialog.handle(), TRUE);  // back to the system default
  if (HMENU menu = GetSystemMenu(dialog.handle(), FALSE)) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  targetFolder_ = VariableDefined(store_, "TARGETDIR")
                      ? collapseBackslashes(ExpandText(store_, ReadVariable(store_, "TARGETDIR")))
                      : std::string();
  targetTail_ = targetTail(targetFolder_, folderExists);
}

// The user asked to close a page: only a page the engine hid may go.
bool TPoolTemplate::closeRequest(DialogWindow& dialog) {
  if (state(dialog).closeAllowed) return true;
  // A refused close brings the wizard back: from the tray when its icon shows, otherwise by
  // restoring and focusing the visible page.
  if (background_->trayIconVisible()) {
    restoreFromTray();
  } else if (visibleHandle_) {
    ShowWindow(visibleHandle_, SW_SHOW);
    BringWindowToTop(visibleHandle_);
    SendMessageA(visibleHandle_, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(visibleHandle_);
  }
  return false;
}

// The page minimises; when the tray icon is visible, the wizard window is also hidden and tray
// mode begins, so pages shown later wait in pendingDialog_.
void TPoolTemplate::minimise(DialogWindow& dialog) {
  ShowWindow(dialog.handle(), SW_MINIMIZE);
  if (background_->trayIconVisible() && visibleHandle_) {
    ShowWindow(visibleHandle_, SW_HIDE);
    trayMode_ = true;
  }
}

// Leaving tray mode, a page shown meanwhile first becomes the visible one, then the visible window
// is restored and brought forward. Outside tray mode the visible window is only shown and brought
// forward, without SC_RESTORE.
void TPoolTemplate::restoreFromTray() {
  if (trayMode_) {
    trayMode_ = false;
    if (pendingDialog_) {
      HWND window = pendingDialog_->handle();
      ShowWindow(window, SW_SHOW);
      SetFocus(window);
      pumpPendingMessages();
      visibleHandle_ = window;
      pendingDialog_ = nullptr;
    }
    if (visibleHandle_) {
      ShowWindow(visibleHandle_, SW_SHOW);
      BringWindowToTop(visibleHandle_);
      SendMessageA(visibleHandle_, WM_SYSCOMMAND, SC_RESTORE, 0);
      SetForegroundWindow(visibleHandle_);
    }
    return;
  }
  if (visibleHandle_) {
    ShowWindow(visibleHandle_, SW_SHOW);
    BringWindowToTop(visibleHandle_);
    SetForegroundWindow(visibleHandle_);
  }
}

// Shows the tray icon unless silent, hides the visible page and enters tray mode even when no page
// is visible.
void TPoolTemplate::minimiseToTray() {
  if (!silent()) background_->showTrayIcon(settings_.productTitle);
  if (visibleHandle_) ShowWindow(visibleHandle_, SW_HIDE);
  trayMode_ = true;
}

// Like restoreFromTray, but the pending page is adopted without a separate show, and SC_RESTORE is
// always sent.
void TPoolTemplate::restoreWindow() {
  trayMode_ = false;
  if (pendingDialog_) {
    visibleHandle_ = pendingDialog_->handle();
    pendingDialog_ = nullptr;
  }
  if (!visibleHandle_) return;
  ShowWindow(visibleHandle_, SW_SHOW);
  BringWindowToTop(visibleHandle_);
  SendMessageA(visibleHandle_, WM_SYSCOMMAND, SC_RESTORE, 0);
  SetForegroundWindow(visibleHandle_);
}

// ---------------------------------------------------------------------------
// Control events.

std::optional<LRESULT> TPoolTemplate::command(DialogWindow& dialog, DialogControl& control, WORD code) {
  // Every control event is ignored until afterPreparation attaches the page.
  PageState& page = state(dialog);
  if (!page.attached) return std::nullopt;
  const bool filling = engine_.filling();
  switch (control.kind->kind) {
    // Plain buttons navigate with emptyPathToo false; bitmap and speed buttons and clickable
    // statics pass true, which lets a tag-4 folder pick write an empty path.
    case ControlKind::Button: case ControlKind::BmpButton:
      if (code == BN_CLICKED) navigate(dialog, control, false);
      return 0;
    case ControlKind::BitBtn: case ControlKind::SpeedButton:
      if (code == BN_CLICKED) navigate(dialog, control, true);
      return 0;
    case ControlKind::Label: case ControlKind::Image: case ControlKind::Shape:
      if (code == STN_CLICKED) navigate(dialog, control, true);
      return 0;
    // Writes the checked state through BoolToText.
    case ControlKind::CheckBox:
      if (code == BN_CLICKED && !filling) {
        writeBound(control, BoolToText(buttonChecked(control)), "CheckBox1Click");
        rules(dialog);
      }
      return 0;
    case ControlKind::RadioButton:
      // A click on one radio button rewrites every bound radio button of the page.
      if (code == BN_CLICKED && !filling) radioClick(dialog);
      return 0;
    case ControlKind::Edit: case ControlKind::MaskEdit:
      if (code == EN_CHANGE) editChange(dialog, control, control.is(ControlKind::MaskEdit));
      // Edits return nullopt so default processing also runs.
      return std::nullopt;
    case ControlKind::Memo: case ControlKind::RichEdit:
      if (code == EN_CHANGE && !filling && !control.hint.empty()) {
        // Stores the text with its line breaks turned into markers.
        writeBound(control, LineBreaksToMarkers(windowText(control.window)),
                   control.is(ControlKind::Memo) ? "Memo1Change" : "RichEdit1Change");
        refreshSizeTexts(dialog);
        rules(dialog);
      }
      return std::nullopt;
    case ControlKind::ListBox:
      // Each selected item is followed by a new-line marker: items A, B and C with A and C
      // selected write A, marker, C, marker.
      if (code == LBN_SELCHANGE && !filling) {
        std::string selected;
        const std::vector<std::string> items = controlLines(control);
        for (size_t i = 0; i < items.size(); ++i)
          if (SendMessageA(control.window, LB_GETSEL, i, 0) > 0) selected += items[i] + std::string(kNewLineMarker);
        writeBound(control, selected, "ListBox1Click");
        rules(dialog);
      }
      return std::nullopt;
    case ControlKind::CheckListBox:
      if (code == LBN_SELCHANGE) checkListClick(dialog, control);
      return std::nullopt;
    case ControlKind::ComboBox:
      // Combo boxes ignore every event while filling.
      if (filling) return std::nullopt;
      // A selection writes the item at the selected index, or "" when the index is out of range;
      // typing writes the edit's text.
      if (code == CBN_SELCHANGE) {
        const int index = itemIndex(control);
        const std::vector<std::string> items = controlLines(control);
        const std::string text = index >= 0 && static_cast<size_t>(index) < items.size() ? items[index] : "";
        writeBound(control, text, "ComboBox1Click");
        rules(dialog);
      } else if (code == CBN_EDITCHANGE) {
        writeBound(control, windowText(control.window), "ComboBox1Change");
        rules(dialog);
      }
      return std::nullopt;
    case ControlKind::FileListBox:
      if (code == LBN_SELCHANGE && !filling) {
        const int index = itemIndex(control);
        const std::vector<std::string> items = controlLines(control);
        if (index < 0 || static_cast<size_t>(index) >= items.size()) return std::nullopt;
        // The shown folder ends in a backslash, so the item name appends directly: "C:\Data\" and
        // "a.txt" make "C:\Data\a.txt".
        const std::string path = page.listFolders[&control] + items[index];
        writeBound(control, path, "FileListBox1Change");
        refreshBoundControls(dialog);
        // Tag 1 also puts the file's folder into the tag-2 directory edits.
        if (control.tag == 1) setDirectoryEditText(dialog, folderPart(path));
        rules(dialog);
      }
      return std::nullopt;
    case ControlKind::DirectoryListBox:
      if (code == LBN_DBLCLK && !filling) {
        // "[name]" below the folder shown; the first line is the folder itself.
        const int index = itemIndex(control);
        const std::vector<std::string> items = controlLines(control);
        if (index < 0 || static_cast<size_t>(index) >= items.size()) return std::nullopt;
        std::string folder = page.listFolders[&control];
        std::string item = items[index];
        // A bracketed item such as "[docs]" enters that subfolder, and "[..]" takes folderPart of
        // the folder without its trailing backslash; any other line, such as the first, keeps the
        // folder. The size check keeps "[]" out.
        if (item.size() > 2 && item.front() == '[' && item.back() == ']') {
          item = item.substr(1, item.size() - 2);
          folder = item == ".." ? folderPart(folder.substr(0, folder.size() - 1)) : withBackslash(folder + item);
        }
        page.listFolders[&control] = withBackslash(folder);
        // The list is rebuilt: the folder itself first, then its subdirectories only, which LB_DIR
        // lists in bracketed form.
        SendMessageA(control.window, LB_RESETCONTENT, 0, 0);
        SendMessageA(control.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(withBackslash(folder).c_str()));
        SendMessageA(control.window, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE,
                     reinterpret_cast<LPARAM>((withBackslash(folder) + "*").c_str()));
        folderChanged(dialog, control, withBackslash(folder), "DirectoryListBox1Change");
      }
      return std::nullopt;
    case ControlKind::DriveComboBox: case ControlKind::ShellCombo:
      if (code == CBN_SELCHANGE && !filling) {
        const int index = itemIndex(control);
        const std::vector<std::string> items = controlLines(control);
        if (index < 0 || static_cast<size_t>(index) >= items.size() || items[index].size() < 3) return std::nullopt;
        // Drive items read "[-c-]".
        const std::string drive = std::string(1, static_cast<char>(toupper(items[index][2]))) + ":\\";
        folderChanged(dialog, control, drive,
                      control.is(ControlKind::DriveComboBox) ? "DriveComboBox1Change" : "PTShellCombo1Change");
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> TPoolTemplate::notify(DialogWindow& dialog, DialogControl& control, const NMHDR& header) {
  // As in command, nothing is handled before attachment.
  PageState& page = state(dialog);
  if (!page.attached) return std::nullopt;
  // Both the ANSI and the Unicode selection codes are accepted.
  if ((control.is(ControlKind::TreeView) || control.is(ControlKind::ShellTree)) &&
      (header.code == TVN_SELCHANGEDA || header.code == TVN_SELCHANGEDW)) {
    if (control.is(ControlKind::TreeView)) {
      treeChange(dialog, control);
    } else if (!engine_.filling()) {
      HTREEITEM node = treeNext(control.window, TVGN_CARET, nullptr);
      if (node) folderChanged(dialog, control, shellTreePath(control.window, node), "PTShellTree1Change");
    }
    return 0;
  }
  if (control.is(ControlKind::ShellTree) && (header.code == TVN_ITEMEXPANDINGA || header.code == TVN_ITEMEXPANDINGW)) {
    // A folder lists its subfolders the first time it opens.
    const auto& expanding = reinterpret_cast<const NMTREEVIEWA&>(header);
    HTREEITEM node = expanding.itemNew.hItem;
    // Only when a node opens and has no children yet; each subfolder is inserted with cChildren 1,
    // so it shows an expand button before its own subfolders are read.
    if (expanding.action & TVE_EXPAND && !treeNext(control.window, TVGN_CHILD, node)) {
      for (const std::string& name : subfolders(shellTreePath(control.window, node))) {
        std::string text = name;
        TVINSERTSTRUCTA insert{};
        insert.hParent = node;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
        insert.item.pszText = text.data();
        insert.item.cChildren = 1;
        SendMessageA(control.window, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
      }
    }
    return 0;
  }
  // Shell list events outside filling work on the folder the list shows, ending in a backslash.
  if (control.is(ControlKind::ShellList) && !engine_.filling()) {
    const std::string folder = page.listFolders[&control];
    if (header.code == LVN_ITEMCHANGED) {
      const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
      // Only changes that newly select an item count; deselections and whole-list changes (iItem
      // -1) are ignored.
      if (!(change.uChanged & LVIF_STATE) || !(change.uNewState & LVIS_SELECTED) || change.iItem < 0) return 0;
      char name[MAX_PATH] = "";
      LVITEMA item{};
      item.iSubItem = 0;
      item.pszText = name;
      item.cchTextMax = sizeof name;
      SendMessageA(control.window, LVM_GETITEMTEXTA, change.iItem, reinterpret_cast<LPARAM>(&item));
      const std::string path = folder + name;
      // Selecting a folder, or an item without text, writes nothing; only a file path is bound.
      if (!*name || folderExists(path)) return 0;
      writeBound(control, path, "PTShellList1Change");
      refreshBoundControls(dialog);
      if (control.tag == 1) setDirectoryEditText(dialog, path);
      rules(dialog);
      return 0;
    }
    if (header.code == NM_DBLCLK) {
      // A double click on a folder opens it.
      const int index = static_cast<int>(SendMessageA(control.window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      if (index < 0) return 0;
      char name[MAX_PATH] = "";
      LVITEMA item{};
      item.pszText = name;
      item.cchTextMax = sizeof name;
      SendMessageA(control.window, LVM_GETITEMTEXTA, index, reinterpret_cast<LPARAM>(&item));
      const std::string opened = withBackslash(folder + name);
      // Double clicks on files do nothing.
      if (!folderExists(opened)) return 0;
      page.listFolders[&control] = opened;
      {
        // The list is refilled under filling so the selection changes this causes are ignored.
        FillingScope filling(engine_);
        listFolderEntries(control.window, opened);
      }
      folderChanged(dialog, control, opened, "PTShellList1FolderChanged");
      return 0;
    }
  }
  if (control.is(ControlKind::HtmlViewer) && header.code == EN_LINK) {
    const auto& link = reinterpret_cast<const ENLINK&>(header);
    // Only the button release over a link acts; other mouse messages over it go on to the control.
    if (link.msg != WM_LBUTTONUP) return std::nullopt;
    // The buffer holds the link range plus a terminating zero; EM_GETTEXTRANGE returns the number
    // of characters copied, which trims the string.
    std::string text(static_cast<size_t>(link.chrg.cpMax - link.chrg.cpMin) + 1, '\0');
    TEXTRANGEA range{link.chrg, text.data()};
    text.resize(static_cast<size_t>(SendMessageA(control.window, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range))));
    htmlLink(dialog, control, text);
    return 0;
  }
  return std::nullopt;
}

// Skipped while filling. Writes the edit's text under the Edit or MaskEdit context, refreshes size
// texts and bound controls that may show the same variable, reruns rules, and lets a plain edit
// pass the focus on when full.
void TPoolTemplate::editChange(DialogWindow& dialog, DialogControl& control, bool mask) {
  if (engine_.filling()) return;
  writeBound(control, windowText(control.window), mask ? "MaskEdit1Change" : "Edit1Change");
  refreshSizeTexts(dialog);
  refreshBoundControls(dialog);
  rules(dialog);
  if (!mask) autoAdvance(dialog, control);
}

// A full edit hands the focus to the next control in tab order.
void TPoolTemplate::autoAdvance(DialogWindow& dialog, const DialogControl& control) {
  // With maxLength 4, the text "1234" moves on; an edit without a limit (0) never does.
  if (control.maxLength <= 0 || windowText(control.window).size() != static_cast<size_t>(control.maxLength)) return;
  focusNext(dialog, control);
}

// A mask edit moves on once the caret has passed the last position of its
// mask, which is as long as the edit's maximum length; a selection (a
// position still to be typed over) keeps it.
void TPoolTemplate::maskKeyUp(DialogWindow& dialog, const DialogControl& control) {
  DWORD start = 0, end = 0;
  SendMessageA(control.window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // With maxLength 5, a caret at 5 and no selection moves on; a caret at 4, or any selection,
  // stays.
  if (control.maxLength <= 0 || start != end || end < static_cast<DWORD>(control.maxLength)) return;
  focusNext(dialog, control);
}

// Focuses the control whose tabOrder is one higher and that has the same parent; only controls
// without a parent pass the condition.
void TPoolTemplate::focusNext(DialogWindow& dialog, const DialogControl& control) {
  for (const auto& other : dialog.controls())
    if (other->window && other->parent == control.parent && !control.parent && other->tabOrder == control.tabOrder + 1)
      SetFocus(other->window);
}

void TPoolTemplate::radioClick(DialogWindow& dialog) {
  // Every bound radio button on the page writes its state, not only the one clicked.
  for (const auto& control : dialog.controls())
    if (control->is(ControlKind::RadioButton) && !control->hint.empty())
      writeBound(*control, BoolToText(buttonChecked(*control)), "RadioButton1Click");
  rules(dialog);
}

// The tag decides: 1 Next, 2 Back, 5 custom with the control's name, 3 asks to cancel, 4 and 6
// pick a folder; other tags only rerun rules. The result is reset to waiting first, so a click
// that decides nothing keeps a modal page open.
void TPoolTemplate::navigate(DialogWindow& dialog, DialogControl& control, bool emptyPathToo) {
  PageState& page = state(dialog);
  page.result = kResultWaiting;
  // Clicks during filling change nothing.
  if (engine_.filling()) return;
  switch (control.tag) {
    case 1: page.result = kResultNext; break;
    case 2: page.result = kResultBack; break;
    case 5:
      page.result = kResultCustom;
      page.customResult = control.name;
      break;
    case 3: askCancel(dialog, control); break;
    case 4:
    case 6: {
      // The taskbar shows paused while the folder browser is open.
      setTaskbarAttention(true, false);
      std::optional<std::string> folder = pickFolder(dialog);
      // A cancelled browser writes nothing; an empty path is written only by a tag-4 control with
      // emptyPathToo. Tag 4 fills the directory edits, tag 6 writes the variable named by the
      // control.
      if (folder && (!folder->empty() || (control.tag == 4 && emptyPathToo))) {
        if (control.tag == 4) setDirectoryEditText(dialog, *folder);
        else setCustomDirectoryEditText(dialog, *folder, control.name);
      }
      setTaskbarAttention(false, false);
      break;
    }
    default: break;
  }
  rules(dialog);
}

// Asks the cancel question with No as default. Only Yes sets the cancelled flag, disables the
// clicked control and ends the page with kResultCancel; the taskbar shows paused while the
// question is open.
void TPoolTemplate::askCancel(DialogWindow& dialog, DialogControl& control) {
  setTaskbarAttention(true, false);
  const int answer = MessageBoxA(dialog.handle(), settings_.cancelQuestion.c_str(), settings_.windowTitle().c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer == IDYES) {
    AssignVariable(store_, kIsCancelledVariable, "TRUE", kShowDesign, protection_);
    if (control.window) EnableWindow(control.window, FALSE);
    state(dialog).result = kResultCancel;
  }
  setTaskbarAttention(false, false);
}

namespace {

// When the browser opens it selects the start folder passed as data; data 0 means there is none.
// With wParam TRUE, BFFM_SETSELECTIONA takes a path string.
int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED && data)
    SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
  return 0;
}

}  // namespace

// The system's folder browser, file-system folders only; it opens at the
// nearest existing folder of the target. nullopt when cancelled; empty text
// for a chosen item without a file-system path.
std::optional<std::string> TPoolTemplate::pickFolder(DialogWindow& dialog) {
  // start must outlive SHBrowseForFolderW, since the callback receives a pointer into it.
  const std::string start = nearestExistingFolder(targetFolder_, folderExists);
  BROWSEINFOW info{};
  info.hwndOwner = dialog.handle();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  info.lpfn = browseCallback;
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return std::nullopt;
  wchar_t wide[MAX_PATH] = L"";
  const bool hasPath = SHGetPathFromIDListW(chosen, wide);
  // The item list is freed before the path is checked, whatever the outcome.
  CoTaskMemFree(chosen);
  if (!hasPath) return std::string();
  auto toAnsi = [](const wchar_t* text) {
    // Two passes: the first asks for the length including the terminator, the second converts; the
    // result is then cut at the first zero.
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(length, 1)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.find('\0'));
    return out;
  };
  std::string path = toAnsi(wide);
  if (path.find('?') != std::string::npos) {
    // A name the ANSI code page cannot spell: its short form can.
    wchar_t shortPath[MAX_PATH] = L"";
    // When no short name is available, the text containing '?' stays.
    if (GetShortPathNameW(wide, shortPath, MAX_PATH)) path = toAnsi(shortPath);
  }
  return path;
}

// Shared by list, combo, tree and shell events: write the folder, refresh bound controls, update
// the directory edits for tag 1, then rerun rules.
void TPoolTemplate::folderChanged(DialogWindow& dialog, DialogControl& control, const std::string& folder,
                                  const char* context) {
  writeBound(control, folder, context);
  refreshBoundControls(dialog);
  if (control.tag == 1) setDirectoryEditText(dialog, folder);
  rules(dialog);
}

// Every tag-2 edit gets the text directoryEditText builds from the folder and from the target
// folder and tail read by formShow.
void TPoolTemplate::setDirectoryEditText(DialogWindow& dialog, const std::string& folder) {
  const std::string text = directoryEditText(folder, targetFolder_, targetTail_);
  for (const auto& control : dialog.controls()) {
    if (!control->is(ControlKind::Edit) || control->tag != 2 || !control->window) continue;
    const bool same = windowText(control->window) == text;
    setWindowText(control->window, text);
    // An unchanged text sends no change notification; the handler runs anyway.
    if (same) editChange(dialog, *control, false);
  }
  refreshSizeTexts(dialog);
  rules(dialog);
}

// The upper-cased control name names the variable, and the folder is stored through withBackslash.
void TPoolTemplate::setCustomDirectoryEditText(DialogWindow& dialog, const std::string& folder, const std::string& name) {
  WriteVariable(store_, toUpperAscii(name), withBackslash(folder), "SetCustomDirectoryEditText", protection_);
  refreshSizeTexts(dialog);
  refreshBoundControls(dialog);
  rules(dialog);
}

void TPoolTemplate::refreshBoundControls(DialogWindow& dialog) {
  FillingScope filling(engine_);
  for (const auto& control : dialog.controls()) {
    DialogControl& c = *control;
    if (c.tag != 100 || !c.window) continue;
    const std::string value = collapseBackslashes(ExpandText(store_, ReadVariable(store_, c.hint)));
    if (c.is(ControlKind::Edit) || c.is(ControlKind::MaskEdit)) {
      // Written only when different, which avoids change notifications and caret resets.
      if (windowText(c.window) != value) setWindowText(c.window, value);
    } else if ((c.is(ControlKind::DriveComboBox) || c.is(ControlKind::ShellCombo)) && !value.empty() &&
               folderExists(value.substr(0, 1) + ":\\")) {
      const std::string wanted = std::string("[-") + asciiLower(value[0]) + "-]";
      const LRESULT index = SendMessageA(c.window, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>(wanted.c_str()));
      if (index != CB_ERR) SendMessageA(c.window, CB_SETCURSEL, index, 0);
    } else if ((c.is(ControlKind::DirectoryListBox) || c.is(ControlKind::FileListBox)) && folderExists(value)) {
      const std::string folder = withBackslash(value);
      state(dialog).listFolders[&c] = folder;
      SendMessageA(c.window, LB_RESETCONTENT, 0, 0);
      if (c.is(ControlKind::DirectoryListBox)) {
        SendMessageA(c.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(folder.c_str()));
        SendMessageA(c.window, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>((folder + "*").c_str()));
      } else {
        // File lists show the folder's read-write files.
        SendMessageA(c.window, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>((folder + "*").c_str()));
      }
    }
  }
}

// Static texts with tags 2 to 6 show the selected component's description, its size, the required
// space, the free space of TARGETDIR's drive, and that free space minus the required space; 10 GB
// free and 3 GB required show 7 GB. Any exception, such as a failed free-space query, leaves the
// text empty.
void TPoolTemplate::refreshSizeTexts(DialogWindow& dialog) {
  const ComponentModel& model = componentModel();
  const std::string& selected = state(dialog).selectedComponent;
  for (const auto& control : dialog.controls()) {
    if (!control->is(ControlKind::StaticText) || control->tag < 2 || control->tag > 6 || !control->window) continue;
    std::string text;
    try {
      switch (control->tag) {
        case 2: text = componentDescription(model, selected); break;
        case 3: text = formatSize(componentSize(model, selected), settings_.sizeUnits); break;
        case 4: text = formatSize(requiredSpace(model), settings_.sizeUnits); break;
        case 5: text = formatSize(freeBytesFor(ReadVariableExpandedOrEmpty(store_, "TARGETDIR")), settings_.sizeUnits); break;
        case 6:
          text = formatSize(freeBytesFor(ReadVariableExpandedOrEmpty(store_, "TARGETDIR")) - requiredSpace(model),
                            settings_.sizeUnits);
          break;
      }
    } catch (const std::exception&) {
      text.clear();
    }
    if (windowText(control->window) != text) setWindowText(control->window, text);
  }
}

// The viewer shows a document: a refresh it asks for is timed.
void TPoolTemplate::documentShown(DialogWindow& dialog, DialogControl& viewer, const std::string& document) {
  PageState& page = state(dialog);
  // Recorded so a pending refresh can tell whether the viewer still shows the document that asked
  // for it.
  page.documents[&viewer] = document;
  if (std::optional<MetaRefresh> refresh = findMetaRefresh(readTextFile(document)))
    metaRefresh(dialog, viewer, refresh->seconds, refresh->url);
}

// htmlLite1MetaRefresh: the file the URL names below the support folder is
// loaded after the delay, unless the viewer shows another document by then.
void TPoolTemplate::metaRefresh(DialogWindow& dialog, DialogControl& viewer, int seconds, const std::string& url) {
  const std::string target = withBackslash(settings_.supportFolder) + metaRefreshPath(url);
  // A missing target starts no timer.
  if (!fileExists(target)) return;
  PageState& page = state(dialog);
  page.refreshViewer = &viewer;
  page.refreshDocument = page.documents[&viewer];
  page.refreshTarget = target;
  // Negative delays count as 0, and 5 seconds become 5000 ms; with one kMetaTimer per dialog, a
  // newer refresh replaces an older one.
  SetTimer(dialog.handle(), kMetaTimer, static_cast<UINT>(std::max(seconds, 0)) * 1000, nullptr);
}

// One-shot: the timer is killed first. The refresh is dropped when the viewer has shown another
// document since; otherwise the target HTML is converted to RTF, its title becomes the window
// caption, and the new document may schedule a refresh of its own.
void TPoolTemplate::metaTimer(DialogWindow& dialog) {
  KillTimer(dialog.handle(), kMetaTimer);
  PageState& page = state(dialog);
  DialogControl* viewer = page.refreshViewer;
  page.refreshViewer = nullptr;
  if (!viewer || page.documents[viewer] != page.refreshDocument) return;
  const std::string html = readTextFile(page.refreshTarget);
  setRichText(viewer->window, htmlToRtf(html), true);
  setWindowText(dialog.handle(), htmlTitle(html));
  documentShown(dialog, *viewer, page.refreshTarget);
}

// classifyLink decides what a link does. Relative wave and program paths are taken below the
// support folder and made absolute; programs start with the parameters appended after a space, and
// both handles are closed at once without waiting.
void TPoolTemplate::htmlLink(DialogWindow& dialog, DialogControl& control, const std::string& link) {
  const LinkAction action = classifyLink(link);
  switch (action.kind) {
    case LinkAction::LeaveToViewer:
      return;
    case LinkAction::OpenWithShell:
      ShellExecuteA(dialog.handle(), nullptr, action.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return;
    case LinkAction::PlayWave:
    case LinkAction::RunProgram: {
      char full[MAX_PATH] = "";
      const std::string base = withBackslash(settings_.supportFolder) + action.file;
      const std::string file = PathIsRelativeA(action.file.c_str()) ? base : action.file;
      GetFullPathNameA(file.c_str(), MAX_PATH, full, nullptr);
      if (action.kind == LinkAction::PlayWave) {
        PlaySoundA(full, nullptr, SND_FILENAME | SND_ASYNC);
      } else {
        std::string commandLine = std::string(full) + " " + action.parameters;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
          CloseHandle(process.hThread);
          CloseHandle(process.hProcess);
        }
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Component pages.

void TPoolTemplate::fillComponentTree(DialogControl& tree) {
  // Each entry lists a component's path levels; nodes are matched by case-insensitive text and
  // inserted when missing, so "Tools\Editor" and "Tools\Viewer" share one "Tools" node. The last
  // level's node stores the index plus one and image 1 when selected, 0 otherwise; then every node
  // is expanded and the first root selected.
  HWND window = tree.window;
  TreeView_SetImageList(window, background_->imageList(), TVSIL_NORMAL);
  SendMessageA(window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  for (const ComponentTreeEntry& entry : componentTreeEntries(componentModel())) {
    HTREEITEM parent = TVI_ROOT;
    for (size_t level = 0; level < entry.levels.size(); ++level) {
      HTREEITEM found = nullptr;
      // TVGN_CHILD of null gives the root-level nodes, so TVI_ROOT is turned into null for the
      // search.
      for (HTREEITEM item = treeNext(window, TVGN_CHILD, parent == TVI_ROOT ? nullptr : parent); item;
           item = treeNext(window, TVGN_NEXT, item))
        if (equalsIgnoreCase(treeItemText(window, item), entry.levels[level])) {
          found = item;
          break;
        }
      if (!found) {
        std::string text = entry.levels[level];
        TVINSERTSTRUCTA insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = text.data();
        insert.item.iImage = insert.item.iSelectedImage = 0;
        found = reinterpret_cast<HTREEITEM>(SendMessageA(window, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
      }
      if (level + 1 == entry.levels.size()) {
        TVITEMA item{};
        item.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        item.hItem = found;
        item.lParam = static_cast<LPARAM>(entry.index + 1);
        item.iImage = item.iSelectedImage = entry.selected ? 1 : 0;
        SendMessageA(window, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
      }
      parent = found;
    }
  }
  forEachTreeItem(window, nullptr, [&](HTREEITEM item) { SendMessageA(window, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item)); });
  if (HTREEITEM first = treeNext(window, TVGN_ROOT, nullptr))
    SendMessageA(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(first));
}

// Only nodes carrying component data (above 0) change image, following the model's current
// selection.
void TPoolTemplate::refreshTreeImages(DialogControl& tree) {
  const ComponentModel& model = componentModel();
  forEachTreeItem(tree.window, nullptr, [&](HTREEITEM node) {
    const LPARAM data = treeItemData(tree.window, node);
    if (data <= 0) return;
    TVITEMA item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = node;
    item.iImage = item.iSelectedImage = componentSelected(model, static_cast<size_t>(data - 1)) ? 1 : 0;
    SendMessageA(tree.window, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  });
  InvalidateRect(tree.window, nullptr, TRUE);
}

// Lines are the model's list texts; the checks are then set by index.
void TPoolTemplate::fillComponentList(DialogControl& list) {
  std::vector<std::string> texts;
  const std::vector<ComponentListItem> items = componentListItems(componentModel());
  for (const ComponentListItem& item : items) texts.push_back(item.text);
  setControlLines(list, texts);
  for (size_t i = 0; i < items.size(); ++i) setItemChecked(list, static_cast<int>(i), items[i].checked);
}

// Outside filling, writes the selected node's text; the component tree (tag 1) also records the
// node's full path for the size texts. Rules rerun even without a selection.
void TPoolTemplate::treeChange(DialogWindow& dialog, DialogControl& tree) {
  if (engine_.filling()) return;
  HTREEITEM node = treeNext(tree.window, TVGN_CARET, nullptr);
  if (node) {
    writeBound(tree, treeItemText(tree.window, node), "TreeView1Change");
    if (tree.tag == 1) {
      state(dialog).selectedComponent = treePath(tree.window, node);
      refreshSizeTexts(dialog);
    }
  }
  rules(dialog);
}

// Acts only for a selected node that maps to a component in range that is not fixed. The menu
// opens at the given screen point or, from the keyboard, at the bottom-right of the node's text; a
// chosen entry changes the model for the node's path and the images follow.
void TPoolTemplate::treePopup(DialogWindow& dialog, DialogControl& tree, std::optional<POINT> at) {
  HTREEITEM node = treeNext(tree.window, TVGN_CARET, nullptr);
  if (!node) return;
  const LPARAM data = treeItemData(tree.window, node);
  ComponentModel& model = componentModel();
  if (data <= 0 || static_cast<size_t>(data - 1) >= model.components.size()) return;
  if (componentFixed(model, model.components[static_cast<size_t>(data - 1)])) return;
  state(dialog).popupNode = node;
  POINT where{};
  if (at) {
    where = *at;
  } else {
    RECT text{};
    TreeView_GetItemRect(tree.window, node, &text, TRUE);
    where = {text.right, text.bottom};
    ClientToScreen(tree.window, &where);
  }
  if (std::optional<ComponentPopupEntry> entry = background_->popupComponentMenu(dialog.handle(), where)) {
    applyPopupEntry(model, treePath(tree.window, node), *entry);
    refreshTreeImages(tree);
  }
  refreshSizeTexts(dialog);
  rules(dialog);
}

// The selected line becomes selectedComponent; no selection (-1) changes nothing.
void TPoolTemplate::checkListClick(DialogWindow& dialog, DialogControl& list) {
  if (engine_.filling()) return;
  const int index = static_cast<int>(SendMessageA(list.window, LB_GETCURSEL, 0, 0));
  if (index < 0) return;
  const std::vector<std::string> items = controlLines(list);
  if (static_cast<size_t>(index) < items.size()) state(dialog).selectedComponent = items[index];
  refreshSizeTexts(dialog);
  rules(dialog);
}

// The component list (tag 1) hands every check state to the model, which may change others, and
// shows the result; other lists write their checked texts, each followed by a new-line marker.
void TPoolTemplate::checkListClickCheck(DialogWindow& dialog, DialogControl& list) {
  const std::vector<std::string> texts = controlLines(list);
  if (list.tag == 1) {
    std::vector<ComponentListItem> items;
    for (size_t i = 0; i < texts.size(); ++i) items.push_back({texts[i], itemChecked(list, static_cast<int>(i))});
    applyListChecks(componentModel(), items);
    for (size_t i = 0; i < items.size(); ++i) setItemChecked(list, static_cast<int>(i), items[i].checked);
    refreshSizeTexts(dialog);
  } else {
    std::string checked;
    for (size_t i = 0; i < texts.size(); ++i)
      if (itemChecked(list, static_cast<int>(i))) checked += texts[i] + std::string(kNewLineMarker);
    writeBound(list, checked, "CheckListBox1ClickCheck");
  }
  rules(dialog);
}

// Mouse and keys of component trees and check lists, key releases of mask edits.
LRESULT CALLBACK TPoolTemplate::controlSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data) {
  // data is the wizard pointer given to SetWindowSubclass. The owning dialog is searched among all
  // dialogs; messages for unknown or unattached controls go to default processing.
  auto* self = reinterpret_cast<TPoolTemplate*>(data);
  DialogWindow* dialog = nullptr;
  for (auto& [key, d] : self->engine_.dialogs())
    if (d->controlOfWindow(window)) dialog = d;
  DialogControl* control = dialog ? dialog->controlOfWindow(window) : nullptr;
  if (!control || !self->state(*dialog).attached) return DefSubclassProc(window, message, wParam, lParam);

  if (control->is(ControlKind::CheckListBox)) {
    auto toggle = [&](int index) {
      if (index < 0 || index >= static_cast<int>(SendMessageA(window, LB_GETCOUNT, 0, 0))) return;
      setItemChecked(*control, index, !itemChecked(*control, index));
      self->checkListClickCheck(*dialog, *control);
    };
    if (message == WM_LBUTTONDOWN) {
      // Default processing runs first so the click selects the item; only then is the point tested
      // against that item's check box.
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const LRESULT hit = SendMessageA(window, LB_ITEMFROMPOINT, 0, lParam);
      // A zero high word means the point lies inside an item whose index is the low word.
      if (HIWORD(hit) == 0) {
        RECT item{};
        SendMessageA(window, LB_GETITEMRECT, LOWORD(hit), reinterpret_cast<LPARAM>(&item));
        const RECT box = checkBoxOfItem(item);
        if (PtInRect(&box, at)) toggle(LOWORD(hit));
      }
      return result;
    }
    // Space toggles the current item; the matching WM_CHAR is swallowed so it reaches no default
    // processing.
    if (message == WM_KEYDOWN && wParam == VK_SPACE) {
      toggle(static_cast<int>(SendMessageA(window, LB_GETCURSEL, 0, 0)));
      return 0;
    }
    if (message == WM_CHAR && wParam == ' ') return 0;
  }
  if (control->is(ControlKind::MaskEdit) && message == WM_KEYUP) {
    // The caret position is read after default processing has handled the key.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    self->maskKeyUp(*dialog, *control);
    return result;
  }
  // Component tree: releasing a mouse button on a node's icon selects the node and opens the
  // component popup there; the menu key opens it for the selected node.
  if (control->is(ControlKind::TreeView) && control->tag == 1) {
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP) {
      const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
      TVHITTESTINFO hit{};
      hit.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      SendMessageA(window, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
      if (hit.hItem && (hit.flags & TVHT_ONITEMICON)) {
        SendMessageA(window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit.hItem));
        POINT screen = hit.pt;
        ClientToScreen(window, &screen);
        self->treePopup(*dialog, *control, screen);
      }
      return result;
    }
    if (message == WM_KEYUP && wParam == VK_APPS) {
      self->treePopup(*dialog, *control, std::nullopt);
      return 0;
    }
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Progress.

void TPoolTemplate::pollTimer(DialogWindow& dialog) {
  // Stopped during the update and started again after it, so no tick arrives while the update
  // runs.
  KillTimer(dialog.handle(), kPollTimer);
  try {
    if (delegatedProgress()) updateProgress(kProgressReuse, true, 0, 0, 0);
  } catch (const std::exception&) {
    // A refused rule value cannot travel through a timer.
  }
  SetTimer(dialog.handle(), kPollTimer, kPollMs, nullptr);
}

// Entering saves PROGRESSMODE once and writes PAUSE or ERROR; leaving writes the saved mode back,
// or "" if none, and forgets it, so nested entries keep the first saved mode. Without a taskbar
// object nothing changes, not even the variable.
void TPoolTemplate::setTaskbarAttention(bool enter, bool error) {
  if (!taskbar_->available()) return;
  if (enter) {
    if (!savedProgressMode_) savedProgressMode_ = ReadVariable(store_, "PROGRESSMODE");
    WriteVariable(store_, "PROGRESSMODE", error ? "ERROR" : "PAUSE", "SetTaskbarAttention", protection_);
  } else {
    WriteVariable(store_, "PROGRESSMODE", savedProgressMode_.value_or(""), "SetTaskbarAttention", protection_);
    savedProgressMode_.reset();
  }
  taskbar_->state(visibleHandle_, TaskbarProgress::forMode(ReadVariable(store_, "PROGRESSMODE")));
}

bool TPoolTemplate::updateProgress(const std::string& givenText, bool propagate, int64_t minimum, int64_t maximum,
                                   int64_t position) {
  // The result is the cancelled flag; with propagate it is also copied into kCancelledVariable.
  const bool cancelled = TextToBool(ReadVariable(store_, kIsCancelledVariable));
  if (propagate) store_.Put(kCancelledVariable, BoolToText(cancelled));
  if (silent()) return cancelled;
  std::string text = givenText;
  // Numbers that do not read stand for "full".
  bool badNumbers = false;
  // kProgressReuse takes the text and numbers from the store; any of position, maximum or minimum
  // that does not parse counts as 0 and marks the numbers bad.
  if (text == kProgressReuse) {
    text = store_.Get(kProgressTextVariable);
    const auto read = [&](const char* name) {
      std::optional<int64_t> value = integerOf(store_.Get(name));
      if (!value) badNumbers = true;
      return value.value_or(0);
    };
    position = read(kProgressVariable);
    maximum = read(kProgressMaxVariable);
    minimum = read(kProgressMinVariable);
  }
  // Without a displayed dialog only the cancelled flag matters.
  if (displayedKey_.empty()) return cancelled;
  DialogWindow* dialog = engine_.findDialog(displayedKey_);
  if (!dialog) return cancelled;
  const std::string mode = ReadVariableExpandedOrEmpty(store_, "$PROGRESSMODE$");
  // MARQUEE makes the button indeterminate, any other mode normal with the value; ERROR and PAUSE
  // then override the state.
  if (taskbar_->available()) {
    if (mode != "MARQUEE") {
      taskbar_->state(dialog->handle(), TBPF_NORMAL);
      taskbar_->value(dialog->handle(), position, maximum);
    } else {
      taskbar_->state(dialog->handle(), TBPF_INDETERMINATE);
    }
    if (mode == "ERROR") taskbar_->state(dialog->handle(), TBPF_ERROR);
    if (mode == "PAUSE") taskbar_->state(dialog->handle(), TBPF_PAUSED);
  }
  // Captions are re-expanded from the dialog's template texts and written only when they changed.
  const auto refreshCaption = [&](DialogControl& c) {
    const std::string caption = ExpandText(store_, engine_.templates().templateText(dialog->fileName(), c.name));
    if (windowText(c.window) != caption) {
      setWindowText(c.window, caption);
      dialog->repaint(c);
    }
  };
  // A tag-100 control's percentage comes from its hint variable; text that does not parse, or a
  // value outside 32 bits, gives nullopt, which shows as 100.
  const auto percentOf = [&](const DialogControl& c) -> std::optional<int> {
    std::optional<int64_t> value = integerOf(ExpandText(store_, "$" + c.hint + "$"));
    if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
    return static_cast<int>(*value);
  };
  for (const auto& control : dialog->controls()) {
    DialogControl& c = *control;
    if (!c.window) continue;
    switch (c.kind->kind) {
      case ControlKind::Label: case ControlKind::Button: case ControlKind::BmpButton: case ControlKind::Panel:
      case ControlKind::TabSheet:
        refreshCaption(c);
        break;
      case ControlKind::StaticText:
        // Tag-1 static texts show the progress text; tags 2 to 6 belong to refreshSizeTexts and
        // are left alone.
        if (c.tag == 1) {
          if (windowText(c.window) != text) setWindowText(c.window, text);
        } else if (c.tag < 2 || c.tag > 6) {
          refreshCaption(c);
        }
        break;
      case ControlKind::ProgressBar: {
        LONG style = GetWindowLongA(c.window, GWL_STYLE);
        if (c.tag == 1) {
          if (mode != "MARQUEE") {
            if (style & PBS_MARQUEE) SetWindowLongA(c.window, GWL_STYLE, style & ~PBS_MARQUEE);
            int64_t min = minimum, max = maximum, at = position;
            // Progress bar ranges are 32-bit, so a maximum of 2^31 or more is scaled to kilobytes:
            // 4294967296 becomes 4194304.
            if (max >= 2147483648LL) {
              min /= 1024;
              max /= 1024;
              at /= 1024;
            }
            SendMessageA(c.window, PBM_SETRANGE32, static_cast<WPARAM>(min), static_cast<LPARAM>(max));
            // Numbers that do not parse fill the bar.
            SendMessageA(c.window, PBM_SETPOS, static_cast<WPARAM>(badNumbers ? max : at), 0);
          } else {
            if (!(style & PBS_MARQUEE)) SetWindowLongA(c.window, GWL_STYLE, style | PBS_MARQUEE);
            SendMessageA(c.window, PBM_SETMARQUEE, TRUE, 100);
          }
        } else if (c.tag == 100) {
          // Percentage bars get the range 0 to 100 only when it differs.
          if (rangeMin(c) != 0 || rangeMax(c) != 100) setRange(c, 0, 100);
          const int at = percentOf(c).value_or(100);
          if (kox::position(c) != at) setPosition(c, at);
        }
        break;
      }
      case ControlKind::Gauge:
        if (c.tag == 1) {
          // Gauges clamp to 32 bits instead of scaling, so 3000000000 shows as 2147483647.
          setRange(c, static_cast<int>(std::clamp<int64_t>(minimum, INT32_MIN, INT32_MAX)),
                   static_cast<int>(std::clamp<int64_t>(maximum, INT32_MIN, INT32_MAX)));
          // Numbers that do not parse show the gauge's maximum.
          setPosition(c, badNumbers ? c.gaugeMax : static_cast<int>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX)));
        } else if (c.tag == 100) {
          if (c.gaugeMin != 0 || c.gaugeMax != 100) setRange(c, 0, 100);
          setPosition(c, percentOf(c).value_or(100));
        }
        break;
      default:
        break;
    }
  }
  // Rules rerun after each progress update, so controls driven by the progress variables follow.
  rules(*dialog);
  return cancelled;
}

}  // namespace kox
