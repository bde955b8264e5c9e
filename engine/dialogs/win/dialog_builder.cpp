// DialogWindow::create: the definition's objects turned into windows.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "engine/base/error.h"
#include "engine/base/text.h"
#include "engine/dialogs/form_colors.h"
#include "engine/dialogs/form_pictures.h"
#include "engine/dialogs/tree_nodes.h"
#include "engine/dialogs/win/control_access.h"
#include "engine/dialogs/win/dialog_window.h"

namespace kox {

namespace {

// Colour codes with the high bit set, used as defaults: window colour for kinds with the
// WindowColor trait, button face for the dialog, and window text for fonts.
constexpr int32_t kWindowColor = static_cast<int32_t>(0x80000005u);
constexpr int32_t kBtnFaceColor = static_cast<int32_t>(0x8000000Fu);
constexpr int32_t kWindowTextColor = static_cast<int32_t>(0x80000008u);

// Font description passed down the control tree. A child starts from its parent's spec and
// overrides only what it sets.
struct FontSpec {
  std::string name = "Tahoma";
  int height = -11;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  int charset = DEFAULT_CHARSET;
  int32_t color = kWindowTextColor;

  // The key covers everything that goes into the HFONT. Colour is left out, so specs that differ
  // only in colour share one font handle. Each flag adds "0" or "1", e.g. "Tahoma|-11|0000|"
  // followed by the charset.
  std::string key() const {
    return name + "|" + std::to_string(height) + "|" + std::to_string(bold) + std::to_string(italic) +
           std::to_string(underline) + std::to_string(strikeOut) + "|" + std::to_string(charset);
  }
};

const FormValue* property(const FormObject& object, std::string_view name) { return object.property(name); }

int64_t integerProperty(const FormObject& object, std::string_view name, int64_t fallback) {
  const FormValue* value = property(object, name);
  return value && value->isInteger() ? value->integer() : fallback;
}

bool booleanProperty(const FormObject& object, std::string_view name, bool fallback) {
  const FormValue* value = property(object, name);
  return value && value->isBoolean() ? value->boolean() : fallback;
}

std::string identProperty(const FormObject& object, std::string_view name) {
  const FormValue* value = property(object, name);
  return value && value->type() == FormValueType::Ident ? value->identifier() : std::string();
}

// Text values are returned as they are; other types go through propertyText, and an empty string
// is returned when that gives nothing.
std::string textProperty(const FormObject& object, std::string_view name) {
  const FormValue* value = property(object, name);
  if (!value) return {};
  if (value->isText()) return value->text();
  return propertyText(*value).value_or(std::string());
}

// Returns nullopt when the property is absent, is an unknown identifier or has another type, so
// callers' value_or defaults apply.
std::optional<int32_t> colorProperty(const FormObject& object, std::string_view name) {
  const FormValue* value = property(object, name);
  if (!value) return std::nullopt;
  if (value->isInteger()) return static_cast<int32_t>(value->integer());
  if (value->type() == FormValueType::Ident) return colorFromText(value->identifier());
  return std::nullopt;
}

// Set members are compared case-insensitively; a property that is not a set counts as not
// containing the item.
bool hasSetItem(const FormObject& object, std::string_view name, std::string_view item) {
  const FormValue* value = property(object, name);
  if (!value || value->type() != FormValueType::Set) return false;
  const auto& items = value->setItems();
  return std::any_of(items.begin(), items.end(), [&](const std::string& i) { return equalsIgnoreCase(i, item); });
}

// Non-text items in the list are skipped rather than converted.
std::vector<std::string> stringList(const FormObject& object, std::string_view name) {
  std::vector<std::string> lines;
  const FormValue* value = property(object, name);
  if (!value || value->type() != FormValueType::List) return lines;
  for (const FormValue& item : value->listItems())
    if (item.isText()) lines.push_back(item.text());
  return lines;
}

bool hasFontProperties(const FormObject& object) {
  for (const FormProperty& p : object.properties)
    if (startsWithIgnoreCase(p.name, "Font.")) return true;
  return false;
}

FontSpec fontOf(const FormObject& object, const FontSpec& parentFont) {
  // ParentFont defaults to true only when the object has no Font.* property. An explicit
  // ParentFont = True still ignores any Font.* properties it has.
  const bool parentFontFlag = booleanProperty(object, "ParentFont", !hasFontProperties(object));
  if (parentFontFlag) return parentFont;
  FontSpec font = parentFont;
  if (const FormValue* name = property(object, "Font.Name"); name && name->isText()) font.name = name->text();
  // Font.Height takes precedence over Font.Size. A size in points becomes a negative character
  // height at 96 DPI: size 9 gives -MulDiv(9, 96, 72) = -12.
  if (const FormValue* height = property(object, "Font.Height"); height && height->isInteger())
    font.height = static_cast<int>(height->integer());
  else if (const FormValue* size = property(object, "Font.Size"); size && size->isInteger())
    font.height = -MulDiv(static_cast<int>(size->integer()), 96, 72);
  // A present Font.Style sets all four flags, so an empty set clears a bold inherited from the
  // parent.
  if (property(object, "Font.Style")) {
    font.bold = hasSetItem(object, "Font.Style", "fsBold");
    font.italic = hasSetItem(object, "Font.Style", "fsItalic");
    font.underline = hasSetItem(object, "Font.Style", "fsUnderline");
    font.strikeOut = hasSetItem(object, "Font.Style", "fsStrikeOut");
  }
  font.charset = static_cast<int>(integerProperty(object, "Font.Charset", font.charset));
  if (std::optional<int32_t> color = colorProperty(object, "Font.Color")) font.color = *color;
  return font;
}

}  // namespace

// Builds a DialogWindow from its design tree. It creates the top-level window, then each child's
// record, window and initial state, recursing into containers, and writes the results into the
// dialog's own fields.
class DialogBuilder {
 public:
  explicit DialogBuilder(DialogWindow& dialog) : dialog_(dialog) {}

  void build(const FormObject& root) {
    const FontSpec font = fontOf(root, FontSpec{});
    dialog_.color_ = colorProperty(root, "Color").value_or(kBtnFaceColor);
    dialog_.fontColor_ = font.color;
    dialog_.tag_ = static_cast<int>(integerProperty(root, "Tag", 0));

    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    constexpr DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
    // ClientWidth and ClientHeight are client sizes; AdjustWindowRectEx adds the caption and
    // frame. Each dimension falls back on its own to Width or Height, with defaults of 500 and
    // 380, when its client size is 0.
    const int clientWidth = static_cast<int>(integerProperty(root, "ClientWidth", 0));
    const int clientHeight = static_cast<int>(integerProperty(root, "ClientHeight", 0));
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = clientWidth ? frame.right - frame.left : static_cast<int>(integerProperty(root, "Width", 500));
    const int height = clientHeight ? frame.bottom - frame.top : static_cast<int>(integerProperty(root, "Height", 380));
    int left = static_cast<int>(integerProperty(root, "Left", 0));
    int top = static_cast<int>(integerProperty(root, "Top", 0));
    const std::string placement = identProperty(root, "Position");
    // An absent Position, or any of the centring values, centres the dialog on the primary screen;
    // poMainFormCenter is treated the same way. Any other value keeps Left and Top.
    if (placement.empty() || equalsIgnoreCase(placement, "poScreenCenter") ||
        equalsIgnoreCase(placement, "poDesktopCenter") || equalsIgnoreCase(placement, "poMainFormCenter")) {
      left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
      top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    // The dialog is passed as the window's creation parameter.
    HWND window = CreateWindowExA(exStyle, kDialogWindowClass, textProperty(root, "Caption").c_str(), style, left,
                                  top, width, height, nullptr, nullptr, GetModuleHandleA(nullptr), &dialog_);
    if (!window) throw EngineError("cannot create the dialog window: " + win::systemErrorText());
    dialog_.window_.reset(window);
    // The font is set without a redraw because nothing is visible yet; child controls are created
    // afterwards with their own fonts.
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle(font)), FALSE);

    // The dialog's font and colour are the parent values that the top-level controls inherit.
    createChildren(root, window, nullptr, font, dialog_.color_);
    arrangeTabOrder();
  }

 private:
  void createChildren(const FormObject& object, HWND parentWindow, DialogControl* parent, const FontSpec& parentFont,
                      int32_t parentColor) {
    // free starts as the parent's whole client area. Each aligned child cuts a strip from it, in
    // design order, so order decides which child gets the edge.
    RECT free{};
    GetClientRect(parentWindow, &free);
    // A group box keeps 16 pixels at the top for its caption.
    if (parent && parent->is(ControlKind::GroupBox)) free.top += 16;  // below the caption
    for (const FormObject& child : object.children) {
      if (equalsIgnoreCase(child.name, kFormDesignerComponent)) continue;
      const ControlKindInfo* kind = findControlKind(child.className);
      // An unknown class stops the whole build with an error.
      if (!kind) throw EngineError("Class " + child.className + " not found");
      auto record = std::make_unique<DialogControl>();
      DialogControl& control = *record;
      control.name = child.name;
      control.kind = kind;
      control.design = &child;
      control.parent = parent;
      control.tag = static_cast<int>(integerProperty(child, "Tag", 0));
      control.hint = textProperty(child, "Hint");
      control.tabOrder = static_cast<int>(integerProperty(child, "TabOrder", -1));
      control.enabled = booleanProperty(child, "Enabled", true);
      const FontSpec font = fontOf(child, parentFont);
      control.fontColor = font.color;
      // ParentColor defaults to true except for kinds with the WindowColor trait. Without
      // inheritance and without a Color, the window colour is used.
      const bool parentColorFlag =
          booleanProperty(child, "ParentColor", !has(kind->traits, ControlTraits::WindowColor));
      control.color = colorProperty(child, "Color").value_or(parentColorFlag ? parentColor : kWindowColor);
      // The record is stored before its window exists, so windowless components are listed too,
      // and controls_.size() already counts this control when its ID is chosen.
      dialog_.controls_.push_back(std::move(record));
      // The glass component is read at its position among the children. See loadGlass.
      if (control.is(ControlKind::VistaGlass)) loadGlass(child);
      if (!kind->windowClass) continue;  // a component without a window

      const RECT rect = placeControl(child, parent, parentWindow, free);
      createWindow(control, child, parentWindow, rect, font);
      initialise(control, child);
      // Children of a container use its font and colour as their parent values.
      if (has(kind->traits, ControlTraits::Container)) createChildren(child, control.window, &control, font, control.color);
      // Pages are chosen only after the page control's tab sheets have been created.
      if (control.is(ControlKind::PageControl)) selectDesignedPage(control, child);
    }
  }

  // Margins and the sheet are kept; switching the glass on while loading
  // buffers only the controls read before the component.
  void loadGlass(const FormObject& object) {
    DialogWindow::Glass& glass = dialog_.glass_;
    const char* sides[] = {"GlassLeft", "GlassTop", "GlassRight", "GlassBottom"};
    // Margins are read in the order left, top, right, bottom; each defaults to 0.
    for (int i = 0; i < 4; ++i) glass.margins[i] = static_cast<int>(integerProperty(object, sides[i], 0));
    glass.sheet = booleanProperty(object, "SheetofGlass", false);
    if (booleanProperty(object, "GlassEnabled", false)) dialog_.setGlassEnabled(true);
  }

  // Position in the parent's client area; Align takes strips of what is left.
  RECT placeControl(const FormObject& object, DialogControl* parent, HWND parentWindow, RECT& free) {
    // A child of a page control gets a tab with its caption, appended at the current item count,
    // and fills the display area. TCM_ADJUSTRECT with FALSE turns the client rectangle into the
    // area below the tabs.
    if (parent && parent->is(ControlKind::PageControl)) {
      RECT display{};
      GetClientRect(parentWindow, &display);
      SendMessageA(parentWindow, TCM_INSERTITEMA, SendMessageA(parentWindow, TCM_GETITEMCOUNT, 0, 0),
                   reinterpret_cast<LPARAM>(tabItem(object)));
      SendMessageA(parentWindow, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
      return display;
    }
    const int left = static_cast<int>(integerProperty(object, "Left", 0));
    const int top = static_cast<int>(integerProperty(object, "Top", 0));
    const int width = static_cast<int>(integerProperty(object, "Width", 75));
    const int height = static_cast<int>(integerProperty(object, "Height", 25));
    const std::string align = identProperty(object, "Align");
    // Unaligned controls use Left, Top, Width and Height, with a default size of 75x25.
    RECT rect{left, top, left + width, top + height};
    // Example: with free = {0,0,400,300}, an alTop control 30 high gets {0,0,400,30} and free.top
    // becomes 30; a following alLeft 100 wide gets {0,30,100,300}. alClient takes all that is left
    // but does not shrink free.
    if (equalsIgnoreCase(align, "alTop")) {
      rect = {free.left, free.top, free.right, free.top + height};
      free.top += height;
    } else if (equalsIgnoreCase(align, "alBottom")) {
      rect = {free.left, free.bottom - height, free.right, free.bottom};
      free.bottom -= height;
    } else if (equalsIgnoreCase(align, "alLeft")) {
      rect = {free.left, free.top, free.left + width, free.bottom};
      free.left += width;
    } else if (equalsIgnoreCase(align, "alRight")) {
      rect = {free.right - width, free.top, free.right, free.bottom};
      free.right -= width;
    } else if (equalsIgnoreCase(align, "alClient")) {
      rect = free;
    }
    return rect;
  }

  // The caption text lives in a member so pszText stays valid while TCM_INSERTITEMA runs; the next
  // call overwrites both members.
  TCITEMA* tabItem(const FormObject& sheet) {
    tabText_ = textProperty(sheet, "Caption");
    tabItem_ = TCITEMA{};
    tabItem_.mask = TCIF_TEXT;
    tabItem_.pszText = tabText_.data();
    return &tabItem_;
  }

  static DWORD styleFor(const DialogControl& control, const FormObject& object) {
    DWORD style = control.kind->style;
    const ControlKind kind = control.kind->kind;
    // TabStop = False removes WS_TABSTOP from the kind's default style.
    if (!booleanProperty(object, "TabStop", true)) style &= ~WS_TABSTOP;
    const std::string alignment = identProperty(object, "Alignment");
    switch (kind) {
      case ControlKind::Label:
      case ControlKind::StaticText:
        // Only left-aligned labels are kept on one line unless WordWrap is set; static texts keep
        // the kind's default wrapping.
        if (equalsIgnoreCase(alignment, "taCenter")) style |= SS_CENTER;
        else if (equalsIgnoreCase(alignment, "taRightJustify")) style |= SS_RIGHT;
        else if (kind == ControlKind::Label && !booleanProperty(object, "WordWrap", false)) style |= SS_LEFTNOWORDWRAP;
        if (kind == ControlKind::StaticText && equalsIgnoreCase(identProperty(object, "BorderStyle"), "sbsSunken"))
          style |= SS_SUNKEN;
        // "&Name" underlines the N, as the designer shows it, unless ShowAccelChar is off.
        if (booleanProperty(object, "ShowAccelChar", true)) style &= ~SS_NOPREFIX;
        break;
      case ControlKind::Memo:
      case ControlKind::RichEdit: {
        const std::string bars = identProperty(object, "ScrollBars");
        // A rich edit always gets both scroll bars; a memo gets those that ScrollBars names.
        if (kind == ControlKind::RichEdit || equalsIgnoreCase(bars, "ssVertical") || equalsIgnoreCase(bars, "ssBoth"))
          style |= WS_VSCROLL;
        if (kind == ControlKind::RichEdit || equalsIgnoreCase(bars, "ssHorizontal") || equalsIgnoreCase(bars, "ssBoth"))
          style |= WS_HSCROLL;
        // Without WordWrap, the edit scrolls sideways instead of breaking lines.
        if (!booleanProperty(object, "WordWrap", true)) style |= ES_AUTOHSCROLL;
        if (booleanProperty(object, "ReadOnly", false)) style |= ES_READONLY;
        break;
      }
      case ControlKind::Edit:
      case ControlKind::MaskEdit:
        if (booleanProperty(object, "ReadOnly", false)) style |= ES_READONLY;
        // A PasswordChar of a single NUL character means no password; any other text turns on
        // ES_PASSWORD. The character itself is not passed to the control.
        if (const FormValue* password = property(object, "PasswordChar"); password && password->isText() &&
                                                                          password->text() != std::string(1, '\0'))
          style |= ES_PASSWORD;
        if (equalsIgnoreCase(identProperty(object, "CharCase"), "ecUpperCase")) style |= ES_UPPERCASE;
        if (equalsIgnoreCase(identProperty(object, "CharCase"), "ecLowerCase")) style |= ES_LOWERCASE;
        break;
      case ControlKind::ListBox:
        if (booleanProperty(object, "MultiSelect", false)) style |= LBS_EXTENDEDSEL;
        if (booleanProperty(object, "Sorted", false)) style |= LBS_SORT;
        break;
      case ControlKind::ComboBox: {
        const std::string comboStyle = identProperty(object, "Style");
        // The drop-down bits are swapped out, not added to, because the combo box types share
        // those bits.
        if (equalsIgnoreCase(comboStyle, "csDropDownList")) style = (style & ~CBS_DROPDOWN) | CBS_DROPDOWNLIST;
        else if (equalsIgnoreCase(comboStyle, "csSimple")) style = (style & ~CBS_DROPDOWN) | CBS_SIMPLE;
        if (booleanProperty(object, "Sorted", false)) style |= CBS_SORT;
        break;
      }
      case ControlKind::TrackBar:
        if (equalsIgnoreCase(identProperty(object, "Orientation"), "trVertical")) style |= TBS_VERT;
        break;
      case ControlKind::ProgressBar:
        if (equalsIgnoreCase(identProperty(object, "Orientation"), "pbVertical")) style |= PBS_VERTICAL;
        if (booleanProperty(object, "Smooth", false)) style |= PBS_SMOOTH;
        break;
      case ControlKind::UpDown:
        if (equalsIgnoreCase(identProperty(object, "Orientation"), "udHorizontal")) style |= UDS_HORZ;
        break;
      case ControlKind::BitBtn:
      case ControlKind::SpeedButton:
        // A button with a glyph is drawn by the dialog: Win32 buttons show a
        // picture or a caption, not both beside each other.
        if (const FormValue* glyph = property(object, "Glyph.Data"); glyph && glyph->type() == FormValueType::Binary)
          style = (style & ~BS_TYPEMASK) | BS_OWNERDRAW;
        break;
      default:
        break;
    }
    if (booleanProperty(object, "Visible", true)) style |= WS_VISIBLE;
    if (!booleanProperty(object, "Enabled", true)) style |= WS_DISABLED;
    return style;
  }

  void createWindow(DialogControl& control, const FormObject& object, HWND parentWindow, RECT rect,
                    const FontSpec& font) {
    DWORD exStyle = control.kind->exStyle;
    // bsNone removes the sunken client edge only from kinds that have one by default.
    if ((exStyle & WS_EX_CLIENTEDGE) && equalsIgnoreCase(identProperty(object, "BorderStyle"), "bsNone"))
      exStyle &= ~WS_EX_CLIENTEDGE;
    int height = rect.bottom - rect.top;
    // A combo box's window height includes its drop-down list.
    if (std::string_view(control.kind->windowClass) == "ComboBox") height += 200;
    std::string text;
    // Kinds with a caption trait take Caption, kinds with a text trait take Text; others start
    // with an empty window text.
    if (has(control.kind->traits, ControlTraits::HasCaption)) text = textProperty(object, "Caption");
    else if (has(control.kind->traits, ControlTraits::HasText)) text = textProperty(object, "Text");
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | styleFor(control, object);
    // The control ID is 100 plus the number of records, counting this one, so the first control
    // gets 101 and each later control a higher ID.
    control.window = CreateWindowExA(exStyle, control.kind->windowClass, text.c_str(), style, rect.left, rect.top,
                                     rect.right - rect.left, height, parentWindow,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(100 + dialog_.controls_.size())),
                                     GetModuleHandleA(nullptr), nullptr);
    if (!control.window)
      throw EngineError(std::string("cannot create the ") + control.kind->className + std::string(" ") + control.name + ": " +
                        win::systemErrorText());
    // The font handle belongs to the dialog's font cache and is shared with every control that has
    // the same key.
    control.font = fontHandle(font);
    SendMessageA(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    if (control.is(ControlKind::PageControl)) subclassTabControl(control.window);
  }

  // Designer properties that Win32 sets after creation.
  void initialise(DialogControl& control, const FormObject& object) {
    switch (control.kind->kind) {
      case ControlKind::Memo:
      case ControlKind::RichEdit:
        setControlLines(control, stringList(object, "Lines.Strings"));
        break;
      case ControlKind::ListBox:
      case ControlKind::CheckListBox:
      case ControlKind::ComboBox:
        setControlLines(control, stringList(object, "Items.Strings"));
        // The low two style bits hold the combo box type. Only the editable types get Text written
        // into their edit field.
        if (control.is(ControlKind::ComboBox) && (GetWindowLongA(control.window, GWL_STYLE) & 3) != CBS_DROPDOWNLIST)
          setWindowText(control.window, textProperty(object, "Text"));
        // ItemIndex is applied only when present, so a missing property leaves the control's own
        // default selection.
        if (property(object, "ItemIndex")) setItemIndex(control, static_cast<int>(integerProperty(object, "ItemIndex", -1)));
        break;
      case ControlKind::CheckBox:
      case ControlKind::RadioButton:
        // Either Checked = True or State = cbChecked checks the box; a grayed state ends up
        // unchecked.
        setButtonChecked(control, booleanProperty(object, "Checked", false) ||
                                      equalsIgnoreCase(identProperty(object, "State"), "cbChecked"));
        break;
      case ControlKind::TrackBar:
        // The range is set before the position, so the position is checked against the designed
        // range and not the control's default one. Track bars default to a maximum of 10, the
        // others to 100.
        setRange(control, static_cast<int>(integerProperty(object, "Min", 0)),
                 static_cast<int>(integerProperty(object, "Max", 10)));
        setPosition(control, static_cast<int>(integerProperty(object, "Position", 0)));
        break;
      case ControlKind::ProgressBar:
      case ControlKind::UpDown:
        setRange(control, static_cast<int>(integerProperty(object, "Min", 0)),
                 static_cast<int>(integerProperty(object, "Max", 100)));
        setPosition(control, static_cast<int>(integerProperty(object, "Position", 0)));
        break;
      // Gauges have no Win32 control; these values are read when the gauge is painted.
      case ControlKind::Gauge:
        control.gaugeMin = static_cast<int>(integerProperty(object, "MinValue", 0));
        control.gaugeMax = static_cast<int>(integerProperty(object, "MaxValue", 100));
        control.gaugeProgress = static_cast<int>(integerProperty(object, "Progress", 0));
        break;
      case ControlKind::Image:
      case ControlKind::FormShape:
        control.picture = pictureOf(object, "Picture.Data");
        // Picture.Data is first tried as a bitmap; only when that gives none is it read as an
        // icon.
        if (!control.picture) loadIcon(control, object);
        break;
      case ControlKind::BitBtn:
      case ControlKind::SpeedButton:
        control.picture = pictureOf(object, "Glyph.Data");
        // NumGlyphs is kept between 1 and 4: 0 becomes 1, 6 becomes 4.
        control.glyphCount = static_cast<int>(std::clamp<int64_t>(integerProperty(object, "NumGlyphs", 1), 1, 4));
        break;
      case ControlKind::TreeView:
      case ControlKind::ShellTree:
        if (const FormValue* items = property(object, "Items.Data"); items && items->type() == FormValueType::Binary) {
          try {
            insertTreeNodes(control.window, TVI_ROOT, readTreeNodes(items->bytes()));
          } catch (const EngineError& e) {
            throw withContext("the Items.Data of " + object.name, e);
          }
        }
        break;
      case ControlKind::FileListBox:
      case ControlKind::DirectoryListBox:
      case ControlKind::DriveComboBox:
      case ControlKind::ShellCombo:
        fillFolderKind(control);
        break;
      case ControlKind::FilterComboBox:
        fillFilters(control, textProperty(object, "Filter"));
        break;
      default:
        break;
    }
    // Kinds that take a length limit get MaxLength, 0 when it is not designed.
    if (hasMaxLength(control)) setMaxLength(control, static_cast<int32_t>(integerProperty(object, "MaxLength", 0)));
  }

  // Inserts nodes depth-first, each after its previous sibling. The text is copied because pszText
  // is not const.
  static void insertTreeNodes(HWND tree, HTREEITEM parent, const std::vector<TreeNodeDesign>& nodes) {
    for (const TreeNodeDesign& node : nodes) {
      std::string text = node.text;
      TVINSERTSTRUCTA insert{};
      insert.hParent = parent;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      insert.item.pszText = text.data();
      insert.item.iImage = node.imageIndex;
      insert.item.iSelectedImage = node.selectedIndex;
      auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
      insertTreeNodes(tree, item, node.children);
    }
  }

  // Lists the process's current directory when the dialog is built: files for a file list, folders
  // for a directory list, and drives for the remaining kinds, with the first drive selected.
  static void fillFolderKind(DialogControl& control) {
    char folder[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::string pattern = withBackslash(folder) + "*";
    switch (control.kind->kind) {
      case ControlKind::FileListBox:
        SendMessageA(control.window, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern.c_str()));
        break;
      case ControlKind::DirectoryListBox:
        SendMessageA(control.window, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>(pattern.c_str()));
        break;
      default:
        SendMessageA(control.window, CB_DIR, DDL_DRIVES | DDL_EXCLUSIVE, reinterpret_cast<LPARAM>("*"));
        SendMessageA(control.window, CB_SETCURSEL, 0, 0);
        break;
    }
  }

  // "Text files (*.txt)|*.txt|All files (*.*)|*.*": the descriptions are the items.
  static void fillFilters(DialogControl& control, const std::string& filter) {
    std::vector<std::string> descriptions;
    size_t start = 0;
    // Even parts are descriptions and odd parts are patterns; empty descriptions are skipped. The
    // loop also runs with start equal to the size, so the part after the last bar is read.
    // "A|*.a|B|*.b" gives A and B.
    for (int part = 0; start <= filter.size(); ++part) {
      size_t bar = filter.find('|', start);
      if (bar == std::string::npos) bar = filter.size();
      if (part % 2 == 0 && bar > start) descriptions.push_back(filter.substr(start, bar - start));
      start = bar + 1;
    }
    setControlLines(control, descriptions);
    // The first filter is selected so the combo box never starts empty.
    SendMessageA(control.window, CB_SETCURSEL, 0, 0);
  }

  static win::UniqueBitmap pictureOf(const FormObject& object, std::string_view name) {
    const FormValue* value = property(object, name);
    // No picture is returned when the property is absent, is not binary, or bitmapOfPicture yields
    // nothing.
    if (!value || value->type() != FormValueType::Binary) return nullptr;
    std::optional<FormBitmap> bitmap;
    try {
      bitmap = bitmapOfPicture(value->bytes());
    } catch (const EngineError& e) {
      throw withContext("the " + std::string(name) + " of " + object.name, e);
    }
    if (!bitmap) return nullptr;
    // The info buffer is heap memory, aligned for BITMAPINFO.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(bitmap->info.data());
    HDC screen = GetDC(nullptr);
    if (!screen) throw EngineError("cannot get the screen to draw the " + std::string(name) + " of " + object.name);
    HBITMAP handle = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bitmap->pixels.data(), info, DIB_RGB_COLORS);
    // The error code is taken before ReleaseDC, which could replace it.
    const DWORD error = GetLastError();
    ReleaseDC(nullptr, screen);
    if (!handle)
      throw EngineError("cannot create the " + std::string(name) + " of " + object.name + ": " +
                        win::systemErrorText(error));
    return win::UniqueBitmap(handle);
  }

  static void loadIcon(DialogControl& control, const FormObject& object) {
    const FormValue* value = property(object, "Picture.Data");
    if (!value || value->type() != FormValueType::Binary) return;
    std::optional<FormIcon> icon;
    try {
      icon = iconOfPicture(value->bytes());
    } catch (const EngineError& e) {
      throw withContext("the Picture.Data of " + object.name, e);
    }
    if (!icon) return;
    // The function only reads the image, whatever its parameter type says.
    HICON handle = CreateIconFromResourceEx(const_cast<PBYTE>(icon->image.data()),
                                            static_cast<DWORD>(icon->image.size()), TRUE, 0x00030000, icon->width,
                                            icon->height, LR_DEFAULTCOLOR);
    if (!handle)
      throw EngineError("cannot create the icon of " + object.name + ": " + win::systemErrorText());
    // The icon's handle and its size are stored together; drawIcon uses the size when the icon is
    // not stretched.
    control.icon.reset(handle);
    control.iconSize = {icon->width, icon->height};
  }

  // Walks controls_ in creation order for this page control's tab sheets. It shows the sheet named
  // by ActivePage, or else the first sheet; with no sheets, nothing is shown.
  void selectDesignedPage(DialogControl& pageControl, const FormObject& object) {
    const std::string active = identProperty(object, "ActivePage");
    DialogControl* first = nullptr;
    for (const auto& child : dialog_.controls_) {
      if (child->parent != &pageControl || !child->is(ControlKind::TabSheet)) continue;
      if (!first) first = child.get();
      if (equalsIgnoreCase(child->name, active)) {
        dialog_.showPage(pageControl, *child);
        return;
      }
    }
    if (first) dialog_.showPage(pageControl, *first);
  }

  // Windowed controls come first in each parent, by tab order (the order the
  // keyboard visits them); the designer's graphic controls lie below them.
  void arrangeTabOrder() {
    // The dialog's top-level controls are ordered first, then the children of each container.
    dialog_.arrangeTabOrder(nullptr);
    for (const auto& control : dialog_.controls_)
      if (has(control->kind->traits, ControlTraits::Container)) dialog_.arrangeTabOrder(control.get());
  }

  HFONT fontHandle(const FontSpec& font) {
    const std::string key = font.key();
    // Fonts are shared through a linear search of the dialog's cache by key. The cache owns every
    // handle, and a new font is appended only on a miss.
    for (const auto& [k, handle] : dialog_.fonts_)
      if (k == key) return static_cast<HFONT>(handle.get());
    LOGFONTA description{};
    description.lfHeight = font.height;
    description.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    description.lfItalic = font.italic;
    description.lfUnderline = font.underline;
    description.lfStrikeOut = font.strikeOut;
    description.lfCharSet = static_cast<BYTE>(font.charset);
    // lstrcpynA truncates a long face name to LF_FACESIZE characters including the terminator.
    lstrcpynA(description.lfFaceName, font.name.c_str(), LF_FACESIZE);
    dialog_.fonts_.emplace_back(key, UniqueGdiObject(CreateFontIndirectA(&description)));
    return static_cast<HFONT>(dialog_.fonts_.back().second.get());
  }

  DialogWindow& dialog_;
  std::string tabText_;
  // Scratch tab item handed to TCM_INSERTITEMA; see tabItem.
  TCITEMA tabItem_{};
};

// The definition is copied into the dialog before building, and the build reads that copy, so each
// control's design pointer stays valid for as long as the dialog lives.
std::unique_ptr<DialogWindow> DialogWindow::create(const FormObject& definition, std::string dialogFileName) {
  registerDialogClasses();
  auto dialog = std::make_unique<DialogWindow>(DialogWindow::Key{});
  dialog->fileName_ = std::move(dialogFileName);
  dialog->definition_ = std::make_unique<FormObject>(definition);
  DialogBuilder(*dialog).build(*dialog->definition_);
  return dialog;
}

}  // namespace kox
