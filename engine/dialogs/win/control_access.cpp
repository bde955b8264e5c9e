/*
 * Reads and changes the state of live dialog controls through ANSI Win32 calls, choosing the
 * message set from the control's kind. Memo and RichEdit expose lines as their window text, split
 * and joined with CRLF. ListBox and ComboBox expose items through their own message families.
 * Track bars, progress bars and up-downs keep position and range in the window, while a Gauge
 * keeps them in DialogControl fields and is only repainted. The item, position and range getters
 * return -1, 0, false or an empty list for kinds they do not serve, and the matching setters then
 * do nothing.
 */
#include "engine/dialogs/win/control_access.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "engine/base/text.h"

namespace kox {

namespace {

// Compares the kind's Win32 window class name. Callers go through hasItems first, which checks
// that the class is set.
bool isListBox(const DialogControl& control) { return std::string_view(control.kind->windowClass) == "ListBox"; }
bool isComboBox(const DialogControl& control) { return std::string_view(control.kind->windowClass) == "ComboBox"; }

// Joins with CRLF and adds no trailing line break, so {"a","b"} becomes "a\r\nb".
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n";
    text += lines[i];
  }
  return text;
}

struct StreamSource {
  std::string_view text;
  size_t at = 0;
};

// EM_STREAMIN callback that hands out up to wanted bytes from the current offset. Once the text is
// used up it reports 0 bytes, which ends the stream. Returning 0 tells the control that no error
// occurred.
DWORD CALLBACK readStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const size_t n = std::min(static_cast<size_t>(wanted), source->text.size() - source->at);
  std::copy_n(source->text.data() + source->at, n, buffer);
  source->at += n;
  *given = static_cast<LONG>(n);
  return 0;
}

}  // namespace

std::string windowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  // One extra byte holds the terminator that GetWindowTextA writes. The string is then cut to the
  // count actually copied, or to empty when the call returns 0 or less.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

void setWindowText(HWND window, std::string_view text) { SetWindowTextA(window, std::string(text).c_str()); }

bool hasItems(const DialogControl& control) {
  // Only the ListBox and ComboBox window classes have items, and only once the window exists.
  return control.window && control.kind->windowClass && (isListBox(control) || isComboBox(control));
}

bool hasLines(const DialogControl& control) { return control.is(ControlKind::Memo) || control.is(ControlKind::RichEdit); }

std::vector<std::string> controlLines(const DialogControl& control) {
  std::vector<std::string> lines;
  if (hasLines(control)) {
    // Memo and RichEdit report their text split into lines rather than list items.
    for (std::string_view line : splitLines(windowText(control.window))) lines.emplace_back(line);
    return lines;
  }
  if (!hasItems(control)) return lines;
  const bool list = isListBox(control);
  const int count = static_cast<int>(SendMessageA(control.window, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageA(control.window, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, i, 0);
    // A negative length (an error result) is treated as 0, so that item becomes an empty string;
    // the extra byte takes the terminator.
    std::string item(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    SendMessageA(control.window, list ? LB_GETTEXT : CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(std::max<LRESULT>(length, 0)));
    lines.push_back(std::move(item));
  }
  return lines;
}

void setControlLines(DialogControl& control, const std::vector<std::string>& lines) {
  if (hasLines(control)) {
    setWindowText(control.window, joinLines(lines));
    return;
  }
  if (!hasItems(control)) return;
  const bool list = isListBox(control);
  // The control is emptied first, so its items become exactly the given lines, in order unless the
  // control sorts them on insert.
  SendMessageA(control.window, list ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
  for (const std::string& line : lines)
    SendMessageA(control.window, list ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

int itemIndex(const DialogControl& control) {
  if (!hasItems(control)) return -1;
  if (isListBox(control)) {
    // In an extended-selection list box, the caret item stands for the current item.
    if (GetWindowLongA(control.window, GWL_STYLE) & LBS_EXTENDEDSEL)
      return static_cast<int>(SendMessageA(control.window, LB_GETCARETINDEX, 0, 0));
    return static_cast<int>(SendMessageA(control.window, LB_GETCURSEL, 0, 0));
  }
  return static_cast<int>(SendMessageA(control.window, CB_GETCURSEL, 0, 0));
}

void setItemIndex(DialogControl& control, int index) {
  if (!hasItems(control)) return;
  if (isListBox(control)) {
    if (GetWindowLongA(control.window, GWL_STYLE) & LBS_EXTENDEDSEL) {
      // An index of -1 applies LB_SETSEL to every item, clearing the whole selection before the
      // one item is selected and given the caret.
      SendMessageA(control.window, LB_SETSEL, FALSE, -1);
      if (index >= 0) SendMessageA(control.window, LB_SETSEL, TRUE, index);
      SendMessageA(control.window, LB_SETCARETINDEX, index, FALSE);
    } else {
      // For a single-selection list box, an index of -1 removes the selection; the combo box
      // branch below does the same.
      SendMessageA(control.window, LB_SETCURSEL, index, 0);
    }
  } else {
    SendMessageA(control.window, CB_SETCURSEL, index, 0);
  }
}

bool itemChecked(const DialogControl& control, int index) {
  if (!control.is(ControlKind::CheckListBox)) return false;
  // The check mark is kept in the item's data as 0 or 1. An invalid index returns LB_ERR, which
  // reads as unchecked.
  const LRESULT data = SendMessageA(control.window, LB_GETITEMDATA, index, 0);
  return data != LB_ERR && data != 0;
}

void setItemChecked(DialogControl& control, int index, bool checked) {
  if (!control.is(ControlKind::CheckListBox)) return;
  SendMessageA(control.window, LB_SETITEMDATA, index, checked ? 1 : 0);
  // Repaints so that the mark drawn from the item data is updated.
  InvalidateRect(control.window, nullptr, TRUE);
}

bool buttonChecked(const DialogControl& control) {
  // An indeterminate (third-state) check reads as false.
  return control.window && SendMessageA(control.window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setButtonChecked(DialogControl& control, bool checked) {
  if (control.window) SendMessageA(control.window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool hasPosition(const DialogControl& control) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar: case ControlKind::ProgressBar: case ControlKind::UpDown: case ControlKind::Gauge:
      return true;
    default:
      return false;
  }
}

int position(const DialogControl& control) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar: return static_cast<int>(SendMessageA(control.window, TBM_GETPOS, 0, 0));
    case ControlKind::ProgressBar: return static_cast<int>(SendMessageA(control.window, PBM_GETPOS, 0, 0));
    case ControlKind::UpDown: return static_cast<int>(SendMessageA(control.window, UDM_GETPOS32, 0, 0));
    // A Gauge has no window-side position; its value lives in the control record.
    case ControlKind::Gauge: return control.gaugeProgress;
    default: return 0;
  }
}

void setPosition(DialogControl& control, int value) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar: SendMessageA(control.window, TBM_SETPOS, TRUE, value); break;
    case ControlKind::ProgressBar: SendMessageA(control.window, PBM_SETPOS, value, 0); break;
    case ControlKind::UpDown: SendMessageA(control.window, UDM_SETPOS32, 0, value); break;
    case ControlKind::Gauge:
      // The value is clamped into the stored range. If the maximum is below the minimum, the range
      // collapses to the minimum, so min 10 and max 5 turn any value into 10.
      control.gaugeProgress = std::clamp(value, control.gaugeMin, std::max(control.gaugeMin, control.gaugeMax));
      InvalidateRect(control.window, nullptr, TRUE);
      break;
    default: break;
  }
}

int rangeMin(const DialogControl& control) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar: return static_cast<int>(SendMessageA(control.window, TBM_GETRANGEMIN, 0, 0));
    // PBM_GETRANGE returns the low limit when given TRUE and the high limit when given FALSE.
    case ControlKind::ProgressBar: return static_cast<int>(SendMessageA(control.window, PBM_GETRANGE, TRUE, 0));
    case ControlKind::UpDown: {
      INT low = 0, high = 0;
      // UDM_GETRANGE32 fills both limits; only the low one is returned here.
      SendMessageA(control.window, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
      return low;
    }
    case ControlKind::Gauge: return control.gaugeMin;
    default: return 0;
  }
}

int rangeMax(const DialogControl& control) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar: return static_cast<int>(SendMessageA(control.window, TBM_GETRANGEMAX, 0, 0));
    case ControlKind::ProgressBar: return static_cast<int>(SendMessageA(control.window, PBM_GETRANGE, FALSE, 0));
    case ControlKind::UpDown: {
      INT low = 0, high = 0;
      SendMessageA(control.window, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
      return high;
    }
    case ControlKind::Gauge: return control.gaugeMax;
    default: return 0;
  }
}

void setRange(DialogControl& control, int minimum, int maximum) {
  switch (control.kind->kind) {
    case ControlKind::TrackBar:
      // The minimum is set without redrawing and the maximum with a redraw, so the track bar
      // repaints only once.
      SendMessageA(control.window, TBM_SETRANGEMIN, FALSE, minimum);
      SendMessageA(control.window, TBM_SETRANGEMAX, TRUE, maximum);
      break;
    case ControlKind::ProgressBar: SendMessageA(control.window, PBM_SETRANGE32, minimum, maximum); break;
    case ControlKind::UpDown: SendMessageA(control.window, UDM_SETRANGE32, minimum, maximum); break;
    case ControlKind::Gauge:
      // Only the stored limits change; the gauge is then repainted to show them.
      control.gaugeMin = minimum;
      control.gaugeMax = maximum;
      InvalidateRect(control.window, nullptr, TRUE);
      break;
    default: break;
  }
}

bool hasMaxLength(const DialogControl& control) {
  switch (control.kind->kind) {
    case ControlKind::Edit: case ControlKind::MaskEdit: case ControlKind::Memo: case ControlKind::RichEdit:
      return true;
    default:
      return false;
  }
}

void setMaxLength(DialogControl& control, int32_t maxLength) {
  // The requested value is stored on the control as given, while the window gets the clamped
  // limit.
  control.maxLength = maxLength;
  // Win32 takes 0 as "its largest limit"; a negative limit means the same here.
  const WPARAM limit = maxLength <= 0 ? 0 : static_cast<WPARAM>(std::min<int32_t>(maxLength, 0x7FFFFFFE));
  // A rich edit given 0 would take its default limit rather than no limit, so it gets the
  // 0x7FFFFFFE ceiling instead. For example, maxLength -5 gives edits 0 and rich edits 0x7FFFFFFE.
  if (control.is(ControlKind::RichEdit)) SendMessageA(control.window, EM_EXLIMITTEXT, 0, limit ? limit : 0x7FFFFFFE);
  else SendMessageA(control.window, EM_SETLIMITTEXT, limit, 0);
}

bool readOnly(const DialogControl& control) {
  // Read-only state comes from the ES_READONLY style bit, which EM_SETREADONLY sets.
  return control.window && (GetWindowLongA(control.window, GWL_STYLE) & ES_READONLY) != 0;
}

void setReadOnly(DialogControl& control, bool value) {
  if (control.window) SendMessageA(control.window, EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

void setRichText(HWND richEdit, std::string_view text, bool rtf) {
  StreamSource source{text};
  // The source lives on this stack frame. EM_STREAMIN calls readStream before SendMessageA
  // returns, so the pointer is used only while the source exists.
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, readStream};
  // Streaming in replaces the whole content; rtf chooses whether the bytes are parsed as RTF or
  // taken as plain text.
  SendMessageA(richEdit, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT, reinterpret_cast<LPARAM>(&stream));
}

void listFolderEntries(HWND list, const std::string& folder) {
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  WIN32_FIND_DATAA found;
  // The pattern matches every entry in the folder. A missing folder or a failed search leaves the
  // list empty.
  HANDLE search = FindFirstFileA((withBackslash(folder) + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  int row = 0;
  do {
    // The current and parent directory entries are skipped without taking a row, because row
    // advances only for inserted items.
    if (std::string_view(found.cFileName) == "." || std::string_view(found.cFileName) == "..") continue;
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row++;
    item.pszText = found.cFileName;
    // Rows are inserted in the order the search returns the entries.
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

}  // namespace kox
