/*
 * Fills a dialog's controls from script variables, text templates and content files before the
 * dialog is shown. prepareDialogControls runs one Preparation pass. The pass visits every control
 * in the dialog's own order, picks the work by control kind, and templates the dialog's caption
 * last. A memo or rich edit with no bound variable claims one of two watch slots on the dialog. If
 * that control has a vertical scroll bar, scrollWatch subclasses it, marks it once the user
 * scrolls to the end, and has the engine reapply its rules. stopWatching removes those subclasses
 * and clears both slots.
 */
#include "engine/dialogs/win/dialog_preparation.h"

#include <commctrl.h>


#include "engine/base/error.h"
#include "engine/base/file_bytes.h"
#include "engine/base/text.h"
#include "engine/dialogs/content_files.h"
#include "engine/dialogs/control_values.h"
#include "engine/dialogs/dialog_paths.h"
#include "engine/dialogs/html_rtf.h"
#include "engine/dialogs/scroll_marker.h"
#include "engine/dialogs/win/control_access.h"
#include "engine/session/window_title.h"
#include "engine/vars/script_variables.h"

namespace kox {

namespace {

// Memos and rich edits with tag 1 or 2 hold a content file, so their length limit is raised to at
// least this many characters.
constexpr int32_t kContentMaxLength = 1048576;
// Subclass id passed to both SetWindowSubclass and RemoveWindowSubclass; the two calls only pair
// up when they use the same id.
constexpr UINT_PTR kScrollWatchId = 0x4B4F58;

// An empty path returns false without asking the file system; otherwise true only for an existing
// directory.
bool folderExists(const std::string& folder) {
  if (folder.empty()) return false;
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// True only for an existing entry that is not a directory.
bool fileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The text of a file, or "" when it cannot be read.
std::string readTextFile(const std::string& path) { return readFileIfReadable(path).value_or(std::string()); }

// Copies each line into an owned string, so the result stays valid after the source text is gone.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view line : splitLines(text)) out.emplace_back(line);
  return out;
}

// Joins with CRLF and adds no trailing separator: {"a","b"} gives "a\r\nb", and an empty list
// gives "".
std::string joinLines(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) text += (i ? "\r\n" : "") + items[i];
  return text;
}

// The whole text must be consumed and must fit in 32 bits: "12" gives 12, "12x" fails (2 of 3
// characters used), "3000000000" fails the range test, and "" makes stoll throw. Every failure
// ends as an EngineError.
int32_t strictInteger(std::string_view text) {
  try {
    size_t used = 0;
    const long long value = std::stoll(std::string(text), &used, 10);
    if (used == text.size() && value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
  } catch (const std::exception&) {
  }
  throw EngineError("'" + std::string(text) + "' is not a valid integer value");
}

// Declared here because watch installs it before its definition.
LRESULT CALLBACK scrollWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);

// One preparation pass over a dialog.
class Preparation {
 public:
  // The browse start folder and the language are read once per pass, so every control sees the
  // same values.
  Preparation(DialogEngine& engine, DialogWindow& dialog)
      : engine_(engine), dialog_(dialog), store_(variableStore()) {
    browseStart_ = browseStartFolder(ReadVariableExpandedOrEmpty(store_, "$TARGETDIR$"), folderExists);
    language_ = ReadVariable(store_, "LANGUAGE");
  }

  // The dialog caption is templated after all controls.
  void run() {
    for (const auto& control : dialog_.controls()) prepare(*control);
    prepareCaption();
  }

 private:
  std::string expand(std::string_view text) const { return ExpandText(store_, text); }

  // Hint names the bound variable; "defined" when it exists.
  bool bound(const DialogControl& c) const { return !c.hint.empty(); }
  // An existing variable whose value is empty still counts as defined; only the missing marker
  // counts as undefined.
  bool defined(const DialogControl& c) const {
    return bound(c) && ReadVariableExpanded(store_, c.hint) != kMissingVariableMarker;
  }
  std::string value(const DialogControl& c) const { return ReadVariableExpandedOrEmpty(store_, c.hint); }

  // Passes the control's current text to the template lookup, with variable expansion supplied as
  // a callback.
  std::string templated(const DialogControl& c, const std::string& current) {
    return templateControlText(engine_.templates(), engine_.translations(), dialog_.fileName(), c.name, current,
                               [this](std::string_view text) { return expand(text); });
  }

  // A templated tab sheet also pushes its new caption onto its tab.
  void templateCaption(DialogControl& c) {
    setWindowText(c.window, templated(c, windowText(c.window)));
    if (c.is(ControlKind::TabSheet) && c.parent) refreshTab(c);
  }

  // The tab index is the number of tab sheets with the same parent that come before this sheet in
  // the dialog's control list. The third such sheet gets index 2. The text is copied because
  // TCITEMA needs a writable buffer.
  void refreshTab(DialogControl& sheet) {
    int index = 0;
    for (const auto& other : dialog_.controls()) {
      if (other.get() == &sheet) break;
      if (other->parent == sheet.parent && other->is(ControlKind::TabSheet)) ++index;
    }
    std::string text = windowText(sheet.window);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageA(sheet.parent->window, TCM_SETITEMA, index, reinterpret_cast<LPARAM>(&item));
  }

  // The dialog's file name serves as both the file and the control key of the template lookup. The
  // result is then decorated according to the KELDLOGO variable.
  void prepareCaption() {
    HWND window = dialog_.handle();
    std::string caption = templateControlText(engine_.templates(), engine_.translations(), dialog_.fileName(),
                                              dialog_.fileName(), windowText(window),
                                              [this](std::string_view text) { return expand(text); });
    setWindowText(window, wizardCaption(caption, logoFlag(ReadVariable(store_, "KELDLOGO"))));
  }

  // Controls without a window are skipped. For several kinds, tag 1 marks the control that
  // receives progress text, progress position, content files or the browse folder.
  void prepare(DialogControl& c) {
    if (!c.window) return;
    switch (c.kind->kind) {
      case ControlKind::Label: case ControlKind::Panel: case ControlKind::GroupBox: case ControlKind::TabSheet:
      case ControlKind::Button: case ControlKind::BmpButton: case ControlKind::SpeedButton: case ControlKind::BitBtn:
        templateCaption(c);
        // Only panels, group boxes and labels are repainted explicitly after their caption
        // changes.
        if (c.is(ControlKind::Panel) || c.is(ControlKind::GroupBox) || c.is(ControlKind::Label)) dialog_.repaint(c);
        break;
      case ControlKind::StaticText:
        templateCaption(c);
        // The templated caption is replaced by $PROGRESSTEXT$ on a tag-1 static text.
        if (c.tag == 1) setWindowText(c.window, ReadVariableExpandedOrEmpty(store_, "$PROGRESSTEXT$"));
        break;
      case ControlKind::ProgressBar:
        if (c.tag == 1) {
          // When progressPosition yields nothing, the bar keeps its current position.
          if (std::optional<int> at = progressPosition(ReadVariableExpandedOrEmpty(store_, "$PROGRESS$")))
            setPosition(c, *at);
        }
        break;
      case ControlKind::Gauge:
        // Unlike the progress bar, a gauge first requires $PROGRESS$ to exist at all.
        if (c.tag == 1 && ReadVariableExpanded(store_, "$PROGRESS$") != kMissingVariableMarker) {
          if (std::optional<int> at = progressPosition(ReadVariableExpandedOrEmpty(store_, "$PROGRESS$")))
            setPosition(c, *at);
        }
        break;
      case ControlKind::TrackBar:
        // A non-integer value throws out of the whole pass.
        if (defined(c)) setPosition(c, strictInteger(value(c)));
        break;
      case ControlKind::CheckBox: case ControlKind::RadioButton:
        // The check state is set before the caption is templated.
        if (defined(c)) setButtonChecked(c, TextToBool(value(c)));
        templateCaption(c);
        break;
      case ControlKind::Memo: case ControlKind::RichEdit:
        prepareMemo(c);
        break;
      case ControlKind::ListBox: case ControlKind::CheckListBox: case ControlKind::ComboBox:
        prepareList(c);
        break;
      case ControlKind::HtmlViewer:
        if (c.tag == 1) loadHtml(c);
        break;
      case ControlKind::FlashFrame:
        if (c.tag == 1) showMovie(c);
        break;
      case ControlKind::Animate:
        // Repeat count -1 plays indefinitely; frames 0 to 0xFFFF cover the whole clip.
        SendMessageA(c.window, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, 0xFFFF));  // a failure is ignored
        break;
      case ControlKind::TreeView:
        // Walks the whole tree, expanding variables in every item's text.
        expandTreeTexts(c.window, TVI_ROOT);
        break;
      case ControlKind::Edit: case ControlKind::MaskEdit:
        prepareEdit(c);
        break;
      case ControlKind::FileListBox: case ControlKind::ShellList:
        // The variable holds a file path, so its folder part is shown. The tag-1 browse folder is
        // shown second and replaces it, because showFolder resets the list.
        if (defined(c) && folderExists(folderPart(value(c)))) showFolder(c, folderPart(value(c)));
        if (c.tag == 1 && folderExists(browseStart_)) showFolder(c, browseStart_);
        break;
      case ControlKind::DirectoryListBox: case ControlKind::ShellTree:
        if (defined(c) && folderExists(value(c))) showFolder(c, value(c));
        // If the browse start folder is missing, its parent folder is tried.
        if (c.tag == 1) {
          if (folderExists(browseStart_)) showFolder(c, browseStart_);
          else if (folderExists(folderPart(browseStart_))) showFolder(c, folderPart(browseStart_));
        }
        break;
      case ControlKind::DriveComboBox:
        // Only the drive letter is used: "D:\Data" checks that "D:\" exists, then selects "[-d-]".
        if (defined(c) && !value(c).empty() && folderExists(value(c).substr(0, 1) + ":\\")) selectDrive(c, value(c)[0]);
        if (c.tag == 1 && folderExists(browseStart_) && !browseStart_.empty()) selectDrive(c, browseStart_[0]);
        break;
      case ControlKind::ShellCombo:
        // folderExists rejects an empty string, so value(c)[0] always has a character here.
        if (defined(c) && folderExists(value(c))) selectDrive(c, value(c)[0]);
        if (c.tag == 1 && folderExists(browseStart_)) selectDrive(c, browseStart_[0]);
        break;
      default:
        break;
    }
  }

  // Precedence is template text, then a defined bound variable, then the tag's default text when
  // the result is empty. Mask edits keep their backslashes as they are.
  void prepareEdit(DialogControl& c) {
    const bool mask = c.is(ControlKind::MaskEdit);
    std::string text =
        templateEditText(engine_.templates(), engine_.translations(), dialog_.fileName(), c.name, windowText(c.window));
    if (defined(c)) text = mask ? value(c) : collapseBackslashes(value(c));
    if (text.empty()) {
      text = expand(editDefaultText(c.tag));
      if (!mask) text = collapseBackslashes(text);
    }
    setWindowText(c.window, text);
  }

  // The text comes from a defined variable, else from the expanded template for unbound memos. A
  // bound but undefined memo keeps the template text unexpanded. Content tags then overlay a file
  // or a missing-file message.
  void prepareMemo(DialogControl& c) {
    const bool rich = c.is(ControlKind::RichEdit);
    // The designed text is stored before templateText reads it back, so the lookup has something
    // to find.
    engine_.templates().remember(dialog_.fileName(), c.name, windowText(c.window), engine_.translations());
    std::string text = engine_.templates().templateText(dialog_.fileName(), c.name);
    // Only memos bound to a variable stay editable.
    setReadOnly(c, !bound(c));
    const bool content = c.tag == 1 || c.tag == 2;
    if (content && c.maxLength < kContentMaxLength) setMaxLength(c, kContentMaxLength);
    // MarkersToLineBreaks is applied after collapseBackslashes.
    if (defined(c)) text = MarkersToLineBreaks(collapseBackslashes(value(c)));
    else if (!bound(c)) text = MarkersToLineBreaks(expand(text));
    setWindowText(c.window, text);
    if (content) {
      std::optional<ContentFileChoice> choice =
          findContentFile(rich ? ContentControl::RichEdit : ContentControl::Memo, c.tag, language_,
                          engine_.settings().supportFolder, fileExists);
      // A choice with a path loads the file, and a choice without a path shows its missing text.
      // When no choice is found, the text set above stays.
      if (choice && choice->path) {
        const std::string body = readTextFile(*choice->path);
        // The body is treated as RTF only when the file name ends in ".rtf", in any case.
        if (rich) setRichText(c.window, body, endsWithIgnoreCase(*choice->path, ".rtf"));
        else setControlLines(c, lines(body));  // LF-only files show as lines too
      } else if (choice) {
        setWindowText(c.window, choice->missingText);
      }
    }
    if (!bound(c)) watch(c, rich ? 1 : 0);
  }

  // "Info.RTF" matches ".rtf"; a suffix longer than the text never matches.
  static bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
  }

  // Slot 0 is for a memo and slot 1 for a rich edit; the first control to claim a slot keeps it. A
  // control with no vertical scroll bar shows all its text, so it is marked as scrolled to the end
  // at once. Otherwise the dialog pointer goes to scrollWatch as reference data.
  void watch(DialogControl& c, int slot) {
    if (dialog_.watched(slot)) return;
    dialog_.watched(slot) = &c;
    if (c.maxLength == kScrolledToEndMaxLength) return;
    if (!(GetWindowLongA(c.window, GWL_STYLE) & WS_VSCROLL)) {
      setMaxLength(c, kScrolledToEndMaxLength);
      return;
    }
    SetWindowSubclass(c.window, scrollWatch, kScrollWatchId, reinterpret_cast<DWORD_PTR>(&dialog_));
  }

  // The designed items are joined, templated as one text and split again; empty lines are dropped.
  // The variable's value then selects, checks or sets text depending on the list kind, and item
  // matching ignores case.
  void prepareList(DialogControl& c) {
    std::vector<std::string> items = lines(templated(c, joinLines(controlLines(c))));
    std::erase_if(items, [](const std::string& item) { return item.empty(); });
    setControlLines(c, items);
    if (!defined(c)) return;
    const std::string v = value(c);
    auto indexOf = [&](std::string_view wanted) {
      for (size_t i = 0; i < items.size(); ++i)
        if (equalsIgnoreCase(items[i], wanted)) return static_cast<int>(i);
      return -1;
    };
    if (c.is(ControlKind::ListBox)) {
      // The first item that matches is selected; no match leaves the selection unchanged.
      if (int i = indexOf(v); i >= 0) setItemIndex(c, i);
    } else if (c.is(ControlKind::CheckListBox)) {
      // Each line of the value checks every item equal to it, so duplicate items are all checked.
      for (const std::string& line : lines(MarkersToLineBreaks(v)))
        for (size_t i = 0; i < items.size(); ++i)
          if (equalsIgnoreCase(items[i], line)) setItemChecked(c, static_cast<int>(i), true);
    } else if ((GetWindowLongA(c.window, GWL_STYLE) & 3) == CBS_DROPDOWNLIST) {
      // Style bits 0-1 hold the combo type; only drop-down lists select by item, while editable
      // combos take the value as text below.
      if (int i = indexOf(v); i >= 0) setItemIndex(c, i);
    } else {
      setWindowText(c.window, v);
    }
  }

  // Both the file body and the missing text are converted to RTF and shown in the rich edit
  // control.
  void loadHtml(DialogControl& c) {
    std::optional<ContentFileChoice> choice = findContentFile(ContentControl::HtmlViewer, c.tag, language_,
                                                              engine_.settings().supportFolder, fileExists);
    if (!choice) return;
    if (choice->path) setRichText(c.window, htmlToRtf(readTextFile(*choice->path)), true);
    else setRichText(c.window, textToRtf(choice->missingText), true);
  }

  // Movies are not played: the frame says so, or asks for the movie.
  void showMovie(DialogControl& c) {
    std::optional<ContentFileChoice> choice = findContentFile(ContentControl::FlashFrame, c.tag, language_,
                                                              engine_.settings().supportFolder, fileExists);
    if (!choice) return;
    // A movie that was found is not played; the configured unavailable text is shown instead.
    setWindowText(c.window, choice->path ? engine_.settings().flashUnavailableText : choice->missingText);
  }

  // Depth-first over the children of parent, with each item expanded before its own children.
  void expandTreeTexts(HWND tree, HTREEITEM parent) {
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                              reinterpret_cast<LPARAM>(parent == TVI_ROOT ? nullptr : parent)));
         item; item = reinterpret_cast<HTREEITEM>(
                   SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      // Item text longer than the buffer is cut to 1023 characters before expansion.
      char buffer[1024] = "";
      TVITEMA node{};
      node.mask = TVIF_TEXT;
      node.hItem = item;
      node.pszText = buffer;
      node.cchTextMax = sizeof buffer;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&node));
      std::string expanded = expand(buffer);
      // The expanded string outlives the TVM_SETITEMA call that reads it.
      node.pszText = expanded.data();
      SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&node));
      expandTreeTexts(tree, item);
    }
  }

  // The pattern adds "*" after a backslash: "C:\Temp" becomes "C:\Temp\*".
  void showFolder(DialogControl& c, const std::string& folder) {
    const std::string pattern = withBackslash(folder) + "*";
    switch (c.kind->kind) {
      case ControlKind::FileListBox:
        SendMessageA(c.window, LB_RESETCONTENT, 0, 0);
        // DDL_READWRITE lists ordinary files.
        SendMessageA(c.window, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern.c_str()));
        break;
      case ControlKind::DirectoryListBox:
        SendMessageA(c.window, LB_RESETCONTENT, 0, 0);
        SendMessageA(c.window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(withBackslash(folder).c_str()));
        // The folder itself comes first, then only its subdirectories, because DDL_EXCLUSIVE
        // leaves out files.
        SendMessageA(c.window, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(pattern.c_str()));
        break;
      case ControlKind::ShellTree: {
        // Clears the whole tree, so the folder becomes its single root node.
        SendMessageA(c.window, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        std::string text = withBackslash(folder);
        TVINSERTSTRUCTA insert{};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_CHILDREN;
        insert.item.pszText = text.data();
        insert.item.cChildren = 1;  // its subfolders are listed when it is expanded
        auto node = reinterpret_cast<HTREEITEM>(SendMessageA(c.window, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
        SendMessageA(c.window, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(node));
        break;
      }
      case ControlKind::ShellList:
        listFolderEntries(c.window, folder);
        break;
      default:
        break;
    }
  }

  // Drive combos list drives as "[-c-]"; the one of the letter is selected.
  static void selectDrive(DialogControl& c, char letter) {
    // 'D' becomes "[-d-]". CB_FINDSTRINGEXACT from -1 searches the whole list, and no match leaves
    // the selection as it is.
    const std::string wanted = std::string("[-") + asciiLower(letter) + "-]";
    const LRESULT index = SendMessageA(c.window, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(wanted.c_str()));
    if (index != CB_ERR) SendMessageA(c.window, CB_SETCURSEL, index, 0);
  }

  // References to objects owned by the caller; they must outlive the pass.
  DialogEngine& engine_;
  DialogWindow& dialog_;
  TVariableManager& store_;
  // Computed once in the constructor from $TARGETDIR$.
  std::string browseStart_;
  std::string language_;
};

// The default procedure runs first, so the scroll position is already updated when it is checked.
// The first scroll that reaches the end sets the marker, so rules are reapplied only once per
// control.
LRESULT CALLBACK scrollWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (!isScrollMessage(message)) return result;
  auto* dialog = reinterpret_cast<DialogWindow*>(data);
  DialogControl* control = dialog->controlOfWindow(window);
  if (!control || control->maxLength == kScrolledToEndMaxLength) return result;
  SCROLLINFO info{sizeof info, SIF_ALL};
  // The test uses the range maximum, the top position and the page size from the scroll info.
  if (GetScrollInfo(window, SB_VERT, &info) && scrolledToEnd(info.nMax, info.nPos, info.nPage)) {
    setMaxLength(*control, kScrolledToEndMaxLength);
    try {
      // The marker is set before applyRules, so rules see the control as scrolled to the end.
      dialogEngine().applyRules(*dialog);
    } catch (const std::exception&) {
      // A refused rule value cannot travel through a window procedure.
    }
  }
  return result;
}

}  // namespace

// The Preparation object lives only for this one pass.
void prepareDialogControls(DialogEngine& engine, DialogWindow& dialog) { Preparation(engine, dialog).run(); }

// Clears both slots; the subclass is removed only while the control still has a window.
void stopWatching(DialogWindow& dialog) {
  for (int slot = 0; slot < 2; ++slot) {
    if (DialogControl* control = dialog.watched(slot)) {
      if (control->window) RemoveWindowSubclass(control->window, scrollWatch, kScrollWatchId);
      dialog.watched(slot) = nullptr;
    }
  }
}

}  // namespace kox
