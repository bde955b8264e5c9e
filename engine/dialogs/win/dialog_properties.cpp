/*
 * Reads and writes named control properties as text, in the designer's formats. A static table
 * gives each property name an applicability test, a reader and an optional writer. findEntry
 * returns the first entry whose name matches, ignoring case, and whose test accepts the control.
 * DialogProperties::read and write return nullopt or false for an unknown control or a property
 * that does not apply. A read-only property or an unparsable value makes them throw EngineError
 * instead.
 */
#include "engine/dialogs/win/dialog_properties.h"

#include <commctrl.h>

#include <charconv>
#include <cstdlib>
#include <functional>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/dialogs/form_colors.h"
#include "engine/dialogs/win/control_access.h"

namespace kox {

namespace {

// Matches the "True"/"False" spelling that parseBool accepts.
std::string boolText(bool value) { return value ? "True" : "False"; }

// Case-insensitive, so "true" works, but "1" or "yes" throws.
bool parseBool(std::string_view text) {
  if (equalsIgnoreCase(text, "True")) return true;
  if (equalsIgnoreCase(text, "False")) return false;
  throw EngineError("'" + std::string(text) + "' is not a valid boolean value");
}

// A leading '+' is stripped because from_chars rejects it: "+7" gives 7 and "-5" gives -5. An
// empty string, "+", "1.5", " 7" and values beyond 32 bits all throw.
int32_t parseInt(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw EngineError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

// Each predicate decides which controls a table entry serves.
bool windowed(const DialogControl& c) { return c.window != nullptr; }
bool captioned(const DialogControl& c) { return windowed(c) && has(c.kind->traits, ControlTraits::HasCaption); }
bool texted(const DialogControl& c) { return windowed(c) && has(c.kind->traits, ControlTraits::HasText); }
bool listed(const DialogControl& c) { return hasItems(c); }
bool checkable(const DialogControl& c) { return c.is(ControlKind::CheckBox) || c.is(ControlKind::RadioButton); }
bool limited(const DialogControl& c) { return windowed(c) && hasMaxLength(c); }
// Gauges are left out here because they use Progress, MinValue and MaxValue instead.
bool positioned(const DialogControl& c) { return windowed(c) && hasPosition(c) && !c.is(ControlKind::Gauge); }
bool gauge(const DialogControl& c) { return c.is(ControlKind::Gauge); }
bool anyComponent(const DialogControl&) { return true; }
bool glassComponent(const DialogControl& c) { return c.is(ControlKind::VistaGlass); }

// Left, Top, Width or Height, moved or sized in the parent's client area.
void setBounds(DialogWindow& dialog, DialogControl& control, int which, int32_t value) {
  // Bounds are in the order left, top, width, height, so which 0 to 3 picks one. Setting width 200
  // on rect {10,20,110,70} calls SetWindowPos(10,20,200,50).
  RECT rect = dialog.controlRect(control);
  int bounds[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  bounds[which] = value;
  SetWindowPos(control.window, nullptr, bounds[0], bounds[1], bounds[2], bounds[3], SWP_NOZORDER | SWP_NOACTIVATE);
}

// Uses the same index order as setBounds.
int bound(DialogWindow& dialog, const DialogControl& control, int which) {
  const RECT rect = dialog.controlRect(control);
  const int bounds[4] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  return bounds[which];
}

// A tab sheet's tab index counts earlier sheets with the same parent in control-list order. The
// text is copied because TCITEMA needs a writable buffer.
void setCaption(DialogWindow& dialog, DialogControl& control, std::string_view text) {
  setWindowText(control.window, text);
  if (control.is(ControlKind::TabSheet) && control.parent) {
    // The sheet's caption is also its tab's text.
    int index = 0;
    for (const auto& other : dialog.controls()) {
      if (other.get() == &control) break;
      if (other->parent == control.parent && other->is(ControlKind::TabSheet)) ++index;
    }
    std::string copy(text);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = copy.data();
    SendMessageA(control.parent->window, TCM_SETITEMA, index, reinterpret_cast<LPARAM>(&item));
  }
  dialog.repaint(control);
}

// Joins with CRLF and no trailing separator.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}


// Prefers the window's current font, then the control's stored font. With neither, the description
// stays zero-filled, with an empty face name and height 0.
LOGFONTA fontOf(const DialogControl& c) {
  LOGFONTA description{};
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(c.window, WM_GETFONT, 0, 0));
  if (!font) font = c.font;
  if (font) GetObjectA(font, sizeof description, &description);
  return description;
}

// The dialog supplies a font handle for the description; the handle is stored on the control and
// sent with a redraw request.
void setFont(DialogWindow& d, DialogControl& c, const LOGFONTA& description) {
  c.font = d.font(description);
  SendMessageA(c.window, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), TRUE);
  d.repaint(c);
}

// "[fsBold,fsItalic]" as the designer writes a font style.
std::string styleText(const LOGFONTA& f) {
  // Bold means weight 700 or more, so a weight of 600 is not reported. Bold with underline gives
  // "[fsBold,fsUnderline]", and no styles gives "[]".
  std::string items;
  auto add = [&](bool on, const char* name) {
    if (on) items += (items.empty() ? "" : ",") + std::string(name);
  };
  add(f.lfWeight >= FW_BOLD, "fsBold");
  add(f.lfItalic, "fsItalic");
  add(f.lfUnderline, "fsUnderline");
  add(f.lfStrikeOut, "fsStrikeOut");
  return "[" + items + "]";
}

// The brackets are required. All four styles are cleared first, then each listed name sets one.
// Names ignore case, surrounding spaces are trimmed, and empty items are skipped, so "[ fsBold
// ,,]" is accepted. Callers pass a copy, so a throw leaves the control's font untouched.
void setStyleText(LOGFONTA& f, std::string_view text) {
  if (text.size() < 2 || text.front() != '[' || text.back() != ']')
    throw EngineError("'" + std::string(text) + "' is not a valid font style");
  f.lfWeight = FW_NORMAL;
  f.lfItalic = f.lfUnderline = f.lfStrikeOut = FALSE;
  std::string_view rest = text.substr(1, text.size() - 2);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (equalsIgnoreCase(item, "fsBold")) f.lfWeight = FW_BOLD;
    else if (equalsIgnoreCase(item, "fsItalic")) f.lfItalic = TRUE;
    else if (equalsIgnoreCase(item, "fsUnderline")) f.lfUnderline = TRUE;
    else if (equalsIgnoreCase(item, "fsStrikeOut")) f.lfStrikeOut = TRUE;
    else if (!item.empty()) throw EngineError("'" + std::string(item) + "' is not a font style");
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
}

bool aligned(const DialogControl& c) {
  return windowed(c) && (c.is(ControlKind::Label) || c.is(ControlKind::StaticText));
}

// Any static type other than centred or right, including non-text types, is reported as
// left-justified.
std::string alignmentText(const DialogControl& c) {
  const LONG style = GetWindowLongA(c.window, GWL_STYLE) & SS_TYPEMASK;
  if (style == SS_CENTER) return "taCenter";
  if (style == SS_RIGHT) return "taRightJustify";
  return "taLeftJustify";
}

// Only the static type bits are replaced; the other style bits are kept.
void setAlignment(DialogWindow& d, DialogControl& c, std::string_view value) {
  LONG type;
  if (equalsIgnoreCase(value, "taLeftJustify")) type = SS_LEFT;
  else if (equalsIgnoreCase(value, "taCenter")) type = SS_CENTER;
  else if (equalsIgnoreCase(value, "taRightJustify")) type = SS_RIGHT;
  else throw EngineError("'" + std::string(value) + "' is not a valid alignment");
  const LONG style = GetWindowLongA(c.window, GWL_STYLE);
  SetWindowLongA(c.window, GWL_STYLE, (style & ~SS_TYPEMASK) | type);
  d.repaint(c);
}

// One property: its name, which controls it applies to, and how it is read and written.
struct PropertyEntry {
  const char* name;
  bool (*applies)(const DialogControl&);
  std::function<std::string(DialogWindow&, DialogControl&)> read;
  // Empty for read-only properties.
  std::function<void(DialogWindow&, DialogControl&, std::string_view)> write;
};

// The table is built once, on first use. Name is the only entry without a writer.
const std::vector<PropertyEntry>& propertyTable() {
  static const std::vector<PropertyEntry> table = {
      {"Name", anyComponent, [](DialogWindow&, DialogControl& c) { return c.name; }, {}},
      {"Tag", anyComponent, [](DialogWindow&, DialogControl& c) { return std::to_string(c.tag); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { c.tag = parseInt(v); }},
      {"Hint", anyComponent, [](DialogWindow&, DialogControl& c) { return c.hint; },
       [](DialogWindow&, DialogControl& c, std::string_view v) { c.hint = v; }},
      {"Enabled", anyComponent,
       [](DialogWindow&, DialogControl& c) {
         // A windowed control reports its live style; a windowless one reports its stored flag.
         return boolText(c.window ? (GetWindowLongA(c.window, GWL_STYLE) & WS_DISABLED) == 0 : c.enabled);
       },
       [](DialogWindow&, DialogControl& c, std::string_view v) {
         c.enabled = parseBool(v);
         if (c.window) EnableWindow(c.window, c.enabled);
       }},
      {"Visible", windowed,
       [](DialogWindow&, DialogControl& c) { return boolText(GetWindowLongA(c.window, GWL_STYLE) & WS_VISIBLE); },
       [](DialogWindow&, DialogControl& c, std::string_view v) {
         // SW_SHOWNA shows the control without activating it.
         ShowWindow(c.window, parseBool(v) ? SW_SHOWNA : SW_HIDE);
       }},
      {"Left", windowed, [](DialogWindow& d, DialogControl& c) { return std::to_string(bound(d, c, 0)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setBounds(d, c, 0, parseInt(v)); }},
      {"Top", windowed, [](DialogWindow& d, DialogControl& c) { return std::to_string(bound(d, c, 1)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setBounds(d, c, 1, parseInt(v)); }},
      {"Width", windowed, [](DialogWindow& d, DialogControl& c) { return std::to_string(bound(d, c, 2)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setBounds(d, c, 2, parseInt(v)); }},
      {"Height", windowed, [](DialogWindow& d, DialogControl& c) { return std::to_string(bound(d, c, 3)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setBounds(d, c, 3, parseInt(v)); }},
      {"TabOrder", windowed, [](DialogWindow&, DialogControl& c) { return std::to_string(c.tabOrder); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         c.tabOrder = parseInt(v);
         // Siblings under the same parent are rearranged after the new order value is stored.
         d.arrangeTabOrder(c.parent);
       }},
      {"Font.Color", windowed, [](DialogWindow&, DialogControl& c) { return colorToText(c.fontColor); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         // Text that colorFromText cannot read throws, and the old colour is kept.
         std::optional<int32_t> color = colorFromText(v);
         if (!color) throw EngineError("'" + std::string(v) + "' is not a valid colour");
         c.fontColor = *color;
         d.repaint(c);
       }},
      {"Font.Name", windowed, [](DialogWindow&, DialogControl& c) { return std::string(fontOf(c).lfFaceName); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         LOGFONTA f = fontOf(c);
         // A longer name is cut to LF_FACESIZE - 1 characters.
         lstrcpynA(f.lfFaceName, std::string(v).c_str(), LF_FACESIZE);
         setFont(d, c, f);
       }},
      {"Font.Height", windowed, [](DialogWindow&, DialogControl& c) { return std::to_string(fontOf(c).lfHeight); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         LOGFONTA f = fontOf(c);
         // The raw lfHeight is used; a negative value means character height.
         f.lfHeight = parseInt(v);
         setFont(d, c, f);
       }},
      {"Font.Size", windowed,
       [](DialogWindow&, DialogControl& c) { return std::to_string(MulDiv(std::abs(fontOf(c).lfHeight), 72, 96)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         LOGFONTA f = fontOf(c);
         f.lfHeight = -MulDiv(parseInt(v), 96, 72);
         setFont(d, c, f);
       }},
      {"Font.Style", windowed, [](DialogWindow&, DialogControl& c) { return styleText(fontOf(c)); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         // Parsing happens on a copy, so invalid style text never reaches the control.
         LOGFONTA f = fontOf(c);
         setStyleText(f, v);
         setFont(d, c, f);
       }},
      {"Alignment", aligned, [](DialogWindow&, DialogControl& c) { return alignmentText(c); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setAlignment(d, c, v); }},
      {"GlassEnabled", glassComponent, [](DialogWindow& d, DialogControl&) { return boolText(d.glass().enabled); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setGlassEnabled(parseBool(v)); }},
      {"SheetofGlass", glassComponent, [](DialogWindow& d, DialogControl&) { return boolText(d.glass().sheet); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setSheetOfGlass(parseBool(v)); }},
      {"GlassLeft", glassComponent, [](DialogWindow& d, DialogControl&) { return std::to_string(d.glass().margins[0]); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setGlassMargin(0, parseInt(v)); }},
      {"GlassTop", glassComponent, [](DialogWindow& d, DialogControl&) { return std::to_string(d.glass().margins[1]); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setGlassMargin(1, parseInt(v)); }},
      {"GlassRight", glassComponent, [](DialogWindow& d, DialogControl&) { return std::to_string(d.glass().margins[2]); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setGlassMargin(2, parseInt(v)); }},
      {"GlassBottom", glassComponent,
       [](DialogWindow& d, DialogControl&) { return std::to_string(d.glass().margins[3]); },
       [](DialogWindow& d, DialogControl&, std::string_view v) { d.setGlassMargin(3, parseInt(v)); }},
      {"State", [](const DialogControl& c) { return c.is(ControlKind::CheckBox) && c.window != nullptr; },
       [](DialogWindow&, DialogControl& c) {
         const LRESULT state = SendMessageA(c.window, BM_GETCHECK, 0, 0);
         // Any state other than checked or indeterminate reads as unchecked.
         return std::string(state == BST_CHECKED ? "cbChecked" : state == BST_INDETERMINATE ? "cbGrayed" : "cbUnchecked");
       },
       [](DialogWindow&, DialogControl& c, std::string_view v) {
         WPARAM state;
         if (equalsIgnoreCase(v, "cbChecked")) state = BST_CHECKED;
         else if (equalsIgnoreCase(v, "cbUnchecked")) state = BST_UNCHECKED;
         else if (equalsIgnoreCase(v, "cbGrayed")) state = BST_INDETERMINATE;
         else throw EngineError("'" + std::string(v) + "' is not a valid check box state");
         // The button type is first switched to automatic three-state so the grey mark can show.
         // That style change stays after later writes.
         if (state == BST_INDETERMINATE) {
           // Only a three-state box shows the grey mark.
           const LONG style = GetWindowLongA(c.window, GWL_STYLE);
           SetWindowLongA(c.window, GWL_STYLE, (style & ~BS_TYPEMASK) | BS_AUTO3STATE);
         }
         SendMessageA(c.window, BM_SETCHECK, state, 0);
       }},
      {"Color", windowed, [](DialogWindow&, DialogControl& c) { return colorToText(c.color); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         std::optional<int32_t> color = colorFromText(v);
         if (!color) throw EngineError("'" + std::string(v) + "' is not a valid colour");
         c.color = *color;
         // Repainting shows the new colour.
         d.repaint(c);
       }},
      {"Caption", captioned, [](DialogWindow&, DialogControl& c) { return windowText(c.window); },
       [](DialogWindow& d, DialogControl& c, std::string_view v) { setCaption(d, c, v); }},
      {"Text", texted, [](DialogWindow&, DialogControl& c) { return windowText(c.window); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setWindowText(c.window, v); }},
      {"Lines", hasLines, [](DialogWindow&, DialogControl& c) { return windowText(c.window); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setWindowText(c.window, v); }},
      {"Items", listed, [](DialogWindow&, DialogControl& c) { return joined(controlLines(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) {
         // Lines are split and set as items as they are, so empty lines are kept.
         std::vector<std::string> lines;
         for (std::string_view line : splitLines(v)) lines.emplace_back(line);
         setControlLines(c, lines);
       }},
      {"ItemIndex", listed, [](DialogWindow&, DialogControl& c) { return std::to_string(itemIndex(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setItemIndex(c, parseInt(v)); }},
      {"Checked", checkable, [](DialogWindow&, DialogControl& c) { return boolText(buttonChecked(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setButtonChecked(c, parseBool(v)); }},
      {"MaxLength", limited, [](DialogWindow&, DialogControl& c) { return std::to_string(c.maxLength); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setMaxLength(c, parseInt(v)); }},
      {"ReadOnly", limited, [](DialogWindow&, DialogControl& c) { return boolText(readOnly(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setReadOnly(c, parseBool(v)); }},
      {"Position", positioned, [](DialogWindow&, DialogControl& c) { return std::to_string(position(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setPosition(c, parseInt(v)); }},
      {"Min", positioned, [](DialogWindow&, DialogControl& c) { return std::to_string(rangeMin(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setRange(c, parseInt(v), rangeMax(c)); }},
      {"Max", positioned, [](DialogWindow&, DialogControl& c) { return std::to_string(rangeMax(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setRange(c, rangeMin(c), parseInt(v)); }},
      {"Progress", gauge, [](DialogWindow&, DialogControl& c) { return std::to_string(position(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setPosition(c, parseInt(v)); }},
      {"MinValue", gauge, [](DialogWindow&, DialogControl& c) { return std::to_string(rangeMin(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setRange(c, parseInt(v), rangeMax(c)); }},
      {"MaxValue", gauge, [](DialogWindow&, DialogControl& c) { return std::to_string(rangeMax(c)); },
       [](DialogWindow&, DialogControl& c, std::string_view v) { setRange(c, rangeMin(c), parseInt(v)); }},
      {"ActivePage", [](const DialogControl& c) { return c.is(ControlKind::PageControl); },
       [](DialogWindow& d, DialogControl& c) {
         // Reads as an empty string when no page is active.
         const DialogControl* page = d.activePage(c);
         return page ? page->name : std::string();
       },
       [](DialogWindow& d, DialogControl& c, std::string_view v) {
         // The name must belong to a tab sheet whose parent is this page control.
         const DialogControl* sheet = d.findControl(v);
         if (!sheet || sheet->parent != &c || !sheet->is(ControlKind::TabSheet))
           throw EngineError("'" + std::string(v) + "' is not a page of " + c.name);
         d.showPage(c, *sheet);
       }},
  };
  return table;
}

// Names match ignoring case, and only entries that apply to this control's kind are considered.
const PropertyEntry* findEntry(const DialogControl& control, std::string_view property) {
  for (const PropertyEntry& entry : propertyTable())
    if (equalsIgnoreCase(entry.name, property) && entry.applies(control)) return &entry;
  return nullptr;
}

}  // namespace

// An unknown control or a property that does not apply gives nullopt rather than an error.
std::optional<std::string> DialogProperties::read(std::string_view controlName, std::string_view property) {
  DialogControl* control = dialog_.findControl(controlName);
  if (!control) return std::nullopt;
  const PropertyEntry* entry = findEntry(*control, property);
  if (!entry) return std::nullopt;
  return entry->read(dialog_, *control);
}

// False means the control or property is not found. Parse errors thrown by the writer pass through
// to the caller.
bool DialogProperties::write(std::string_view controlName, std::string_view property, std::string_view value) {
  DialogControl* control = dialog_.findControl(controlName);
  if (!control) return false;
  const PropertyEntry* entry = findEntry(*control, property);
  if (!entry) return false;
  // Only reached for an entry that applies to the control but has no writer.
  if (!entry->write) throw EngineError("property " + std::string(entry->name) + " is read-only");
  entry->write(dialog_, *control, value);
  return true;
}

}  // namespace kox
