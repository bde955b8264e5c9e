// Dialog definitions written as text, loaded into real windows: control
// kinds, layout and texts, read back through the property interface.
#include "engine/dialogs/win/dialog_window.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include "engine/base/error.h"
#include "engine/dialogs/dialog_rules.h"
#include "engine/dialogs/form_reader.h"
#include "engine/dialogs/form_text.h"
#include "engine/dialogs/win/control_access.h"
#include "engine/dialogs/win/dialog_properties.h"

namespace kox {
namespace {

// The root's Tag is absent and Button1 starts disabled with Tag 1. Glass has no window and
// cmpFormDesigner must be skipped. The panel and the page control hold nested controls, and
// TabSheet2 is both the designed active page and the parent of Memo1.
constexpr char kWelcome[] = R"(object WelcomeDialog: TWelcomeDialog
  Caption = 'Welcome'
  ClientWidth = 400
  ClientHeight = 300
  Color = clBtnFace
  object Label1: TLabel
    Left = 10
    Top = 12
    Width = 200
    Height = 16
    Caption = 'Hello'
  end
  object Edit1: TEdit
    Left = 10
    Top = 40
    Width = 150
    Height = 21
    Text = 'typed'
    MaxLength = 20
    TabOrder = 1
  end
  object Button1: TButton
    Left = 300
    Top = 260
    Width = 75
    Height = 25
    Caption = '&Next >'
    Tag = 1
    Enabled = False
    TabOrder = 0
  end
  object CheckBox1: TRzCheckBox
    Left = 10
    Top = 70
    Width = 120
    Height = 17
    Caption = 'Agree'
    Checked = True
    TabOrder = 2
  end
  object ListBox1: TListBox
    Left = 200
    Top = 40
    Width = 120
    Height = 60
    Items.Strings = ('one' 'two' 'three')
    TabOrder = 3
  end
  object Panel1: TPanel
    Left = 10
    Top = 110
    Width = 180
    Height = 100
    Caption = ''
    TabOrder = 4
    object RadioButton1: TRzRadioButton
      Left = 8
      Top = 8
      Width = 100
      Height = 17
      Caption = 'Inside'
    end
  end
  object PageControl1: TPageControl
    Left = 200
    Top = 110
    Width = 190
    Height = 140
    ActivePage = TabSheet2
    TabOrder = 5
    object TabSheet1: TTabSheet
      Caption = 'First'
    end
    object TabSheet2: TTabSheet
      Caption = 'Second'
      object Memo1: TMemo
        Left = 4
        Top = 4
        Width = 100
        Height = 50
        Lines.Strings = ('line 1' 'line 2')
      end
    end
  end
  object TrackBar1: TTrackBar
    Left = 10
    Top = 220
    Width = 150
    Height = 30
    Max = 20
    Position = 7
  end
  object Gauge1: TGauge
    Left = 10
    Top = 255
    Width = 150
    Height = 20
    Progress = 40
  end
  object Glass: TVistaGlass
  end
  object cmpFormDesigner: TRFDesigner
  end
end
)";

// Text form, then binary form, then object tree, then window; the name welcome.dfm is kept as the
// window's file name.
std::unique_ptr<DialogWindow> load(const char* text) {
  return DialogWindow::create(readFormFile(formTextToBinary(text)), "welcome.dfm");
}

// Class names longer than 63 characters would come back cut short.
std::string className(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// ClientWidth and ClientHeight set the client area, not the outer window size.
TEST(DialogWindow, ControlsGetTheDesignedKindsPositionsAndTexts) {
  auto dialog = load(kWelcome);
  EXPECT_EQ(className(dialog->handle()), "TPoolTemplate");
  RECT client;
  GetClientRect(dialog->handle(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
  char caption[64];
  GetWindowTextA(dialog->handle(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Welcome");

  struct Expected {
    const char* name;
    const char* windowClass;
    const char* left;
    const char* top;
    const char* text;  // Caption or Text
  };
  // Both check boxes and radio buttons are Win32 buttons, the gauge is a Static, and the panel
  // uses the container class. RadioButton1's 8, 8 is relative to the panel, and the ampersand
  // stays in the caption as written.
  const Expected expected[] = {
      {"Label1", "Static", "10", "12", "Hello"},      {"Edit1", "Edit", "10", "40", "typed"},
      {"Button1", "Button", "300", "260", "&Next >"}, {"CheckBox1", "Button", "10", "70", "Agree"},
      {"ListBox1", "ListBox", "200", "40", nullptr},  {"Panel1", "KoxContainer", "10", "110", ""},
      {"RadioButton1", "Button", "8", "8", "Inside"}, {"PageControl1", "SysTabControl32", "200", "110", nullptr},
      {"TrackBar1", "msctls_trackbar32", "10", "220", nullptr}, {"Gauge1", "Static", "10", "255", nullptr},
  };
  DialogProperties properties(*dialog);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    DialogControl* control = dialog->findControl(e.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(className(control->window), e.windowClass);
    EXPECT_EQ(properties.read(e.name, "Left"), e.left);
    EXPECT_EQ(properties.read(e.name, "Top"), e.top);
    if (e.text) {
      // Edit1 is the only edit in the table; every other kind with text is read through Caption.
      const char* property = control->is(ControlKind::Edit) ? "Text" : "Caption";
      EXPECT_EQ(properties.read(e.name, property), e.text);
    }
  }
  // The radio button lives inside the panel, the memo inside its tab sheet.
  EXPECT_EQ(GetParent(dialog->findControl("RadioButton1")->window), dialog->findControl("Panel1")->window);
  EXPECT_EQ(GetParent(dialog->findControl("Memo1")->window), dialog->findControl("TabSheet2")->window);
  // The designer component never becomes a record at all; the glass component becomes one without
  // a window.
  EXPECT_EQ(dialog->findControl("cmpFormDesigner"), nullptr);
  ASSERT_NE(dialog->findControl("Glass"), nullptr);
  EXPECT_EQ(dialog->findControl("Glass")->window, nullptr);
}

TEST(DialogWindow, PropertiesReadAndWriteAsTheDesignerShowsThem) {
  auto dialog = load(kWelcome);
  DialogProperties p(*dialog);
  // Control and property names are matched with letter case ignored, and booleans read back in the
  // designer's True and False spelling.
  EXPECT_EQ(p.read("button1", "ENABLED"), "False");
  EXPECT_EQ(p.read("Button1", "Tag"), "1");
  EXPECT_EQ(p.read("CheckBox1", "Checked"), "True");
  EXPECT_EQ(p.read("Edit1", "MaxLength"), "20");
  EXPECT_EQ(p.read("Edit1", "Width"), "150");
  EXPECT_EQ(p.read("ListBox1", "Items"), "one\r\ntwo\r\nthree");
  // -1 means no item is selected.
  EXPECT_EQ(p.read("ListBox1", "ItemIndex"), "-1");
  EXPECT_EQ(p.read("Memo1", "Lines"), "line 1\r\nline 2");
  EXPECT_EQ(p.read("TrackBar1", "Position"), "7");
  EXPECT_EQ(p.read("TrackBar1", "Max"), "20");
  EXPECT_EQ(p.read("Gauge1", "Progress"), "40");
  EXPECT_EQ(p.read("PageControl1", "ActivePage"), "TabSheet2");
  // Colours read back as designer names; the edit's default is clWindow even though nothing was
  // set.
  EXPECT_EQ(p.read("Panel1", "Color"), "clBtnFace");
  EXPECT_EQ(p.read("Edit1", "Color"), "clWindow");
  // A component without a window keeps its own enabled flag, which starts as true.
  EXPECT_EQ(p.read("Glass", "Enabled"), "True");

  EXPECT_TRUE(p.write("Button1", "Enabled", "True"));
  EXPECT_TRUE(IsWindowEnabled(dialog->findControl("Button1")->window));
  // Writing accepts a boolean in lower case.
  EXPECT_TRUE(p.write("Label1", "Visible", "false"));
  EXPECT_EQ(p.read("Label1", "Visible"), "False");
  EXPECT_TRUE(p.write("Edit1", "Left", "33"));
  EXPECT_EQ(p.read("Edit1", "Left"), "33");
  // Moving one coordinate leaves the other where it was.
  EXPECT_EQ(p.read("Edit1", "Top"), "40");
  EXPECT_TRUE(p.write("ListBox1", "ItemIndex", "2"));
  EXPECT_EQ(p.read("ListBox1", "ItemIndex"), "2");
  EXPECT_TRUE(p.write("PageControl1", "ActivePage", "TabSheet1"));
  EXPECT_EQ(p.read("PageControl1", "ActivePage"), "TabSheet1");
  // The largest int value is kept in full, although the edit itself takes at most what Win32
  // allows.
  EXPECT_TRUE(p.write("Memo1", "MaxLength", "2147483647"));
  EXPECT_EQ(p.read("Memo1", "MaxLength"), "2147483647");
}

TEST(DialogWindow, FontsStatesAlignmentAndTabOrderAsRulesUseThem) {
  auto dialog = load(kWelcome);
  DialogProperties p(*dialog);
  EXPECT_EQ(p.read("Label1", "Font.Style"), "[]");
  EXPECT_TRUE(p.write("Label1", "Font.Style", "[fsBold, fsItalic]"));
  // Written with a space after the comma, read back without one.
  EXPECT_EQ(p.read("Label1", "Font.Style"), "[fsBold,fsItalic]");
  EXPECT_TRUE(p.write("Label1", "Font.Size", "12"));
  EXPECT_EQ(p.read("Label1", "Font.Size"), "12");
  // 12 points at 96 pixels per inch is 16 pixels, given as a negative character height.
  EXPECT_EQ(p.read("Label1", "Font.Height"), "-16");
  EXPECT_EQ(p.read("Edit1", "Font.Style"), "[]");  // one control's font changes alone
  EXPECT_TRUE(p.write("Label1", "Font.Color", "clRed"));
  EXPECT_EQ(p.read("Label1", "Font.Color"), "clRed");
  // An unknown style name throws instead of returning false.
  EXPECT_THROW(p.write("Label1", "Font.Style", "[fsHeavy]"), EngineError);

  EXPECT_EQ(p.read("CheckBox1", "State"), "cbChecked");
  EXPECT_TRUE(p.write("CheckBox1", "State", "cbUnchecked"));
  // State and Checked are one setting seen two ways, so unchecking through State clears Checked.
  EXPECT_EQ(p.read("CheckBox1", "Checked"), "False");
  EXPECT_TRUE(p.write("CheckBox1", "State", "cbGrayed"));
  EXPECT_EQ(p.read("CheckBox1", "State"), "cbGrayed");
  EXPECT_THROW(p.write("CheckBox1", "State", "cbMaybe"), EngineError);

  EXPECT_EQ(p.read("Label1", "Alignment"), "taLeftJustify");
  EXPECT_TRUE(p.write("Label1", "Alignment", "taCenter"));
  EXPECT_EQ(p.read("Label1", "Alignment"), "taCenter");

  // The keyboard follows a new tab order.
  HWND edit = dialog->findControl("Edit1")->window;
  HWND button = dialog->findControl("Button1")->window;
  // GetNextDlgTabItem skips disabled controls, so the button has to be enabled first for the check
  // below to mean anything.
  EXPECT_TRUE(p.write("Button1", "Enabled", "True"));
  EXPECT_TRUE(p.write("Button1", "TabOrder", "0"));
  EXPECT_TRUE(p.write("Edit1", "TabOrder", "1"));
  EXPECT_EQ(p.read("Button1", "TabOrder"), "0");
  // Tab from the button lands on the edit because arrangeTabOrder put them in z-order 0, then 1.
  EXPECT_EQ(GetNextDlgTabItem(dialog->handle(), button, FALSE), edit);
}

TEST(DialogWindow, TheGlassComponentSwitchesBufferingOfTheWindowAndItsControls) {
  auto composited = [](HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_COMPOSITED) != 0; };
  auto dialog = load(kWelcome);
  DialogProperties p(*dialog);
  EXPECT_EQ(p.read("Glass", "GlassEnabled"), "False");
  // A margin written while glass is off is stored and read back.
  EXPECT_TRUE(p.write("Glass", "GlassTop", "40"));
  EXPECT_EQ(p.read("Glass", "GlassTop"), "40");
  EXPECT_TRUE(p.write("Glass", "GlassEnabled", "True"));
  EXPECT_EQ(p.read("Glass", "GlassEnabled"), "True");
  EXPECT_TRUE(composited(dialog->handle()));
  EXPECT_TRUE(composited(dialog->findControl("Edit1")->window));
  // Label1's kind is not among the buffered kinds, so it is not switched.
  EXPECT_FALSE(composited(dialog->findControl("Label1")->window));  // a graphic kind stays as it is
  EXPECT_TRUE(p.write("Glass", "GlassEnabled", "False"));
  EXPECT_FALSE(composited(dialog->findControl("Edit1")->window));

  // Switched on while loading: only the controls read before the component.
  std::string early(kWelcome);
  // A glass component switched on in the definition is placed before Label1, and the original one
  // is removed so that only one glass component remains.
  early.replace(early.find("  object Label1: TLabel"), 0, "  object Glass0: TVistaGlass\n    GlassEnabled = True\n  end\n");
  early.erase(early.find("  object Glass: TVistaGlass\n  end\n"), std::string("  object Glass: TVistaGlass\n  end\n").size());
  auto loaded = load(early.c_str());
  EXPECT_TRUE(loaded->glass().enabled);
  // The flag is on, but Edit1 was created after the glass component, so it was not switched.
  EXPECT_FALSE(composited(loaded->findControl("Edit1")->window));
  // A window whose Tag is 1 keeps its frame.
  std::string tagged(kWelcome);
  // Tag = 1 on the root window.
  tagged.replace(tagged.find("  Caption = 'Welcome'"), 0, "  Tag = 1\n");
  auto plain = load(tagged.c_str());
  DialogProperties q(*plain);
  // The write is accepted as a property, but the glass stays off.
  EXPECT_TRUE(q.write("Glass", "GlassEnabled", "True"));
  EXPECT_EQ(q.read("Glass", "GlassEnabled"), "False");
}

TEST(DialogWindow, TreeNodesStoredInTheDefinitionAreLoaded) {
  // Two nodes: "Program" with the child "Core", then "Docs".
  std::string hex = "02000000";
  // Each node appends one record: a size field equal to 25 plus the text length (32 for
  // "Program"), five fixed fields, the child count and text length, and then the text bytes. Nodes
  // are listed depth first: Program, its child Core, then Docs.
  auto node = [&](const std::string& text, int children) {
    char head[64];
    snprintf(head, sizeof head, "%02X000000", static_cast<unsigned>(25 + text.size()));
    hex += head;
    hex += "00000000" "01000000" "FFFFFFFF" "FFFFFFFF" "00000000";
    snprintf(head, sizeof head, "%02X000000%02X", children, static_cast<unsigned>(text.size()));
    hex += head;
    for (char c : text) {
      snprintf(head, sizeof head, "%02X", static_cast<unsigned char>(c));
      hex += head;
    }
  };
  node("Program", 1);
  node("Core", 0);
  node("Docs", 0);
  auto dialog = load(("object F: TF\n  object Tree1: TTreeView\n    Width = 200\n    Height = 100\n"
                      "    Items.Data = {" + hex + "}\n  end\nend\n").c_str());
  HWND tree = dialog->findControl("Tree1")->window;
  // The count includes the child node as well as the two roots.
  EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 3);
  auto text = [&](HTREEITEM item) {
    char buffer[64] = "";
    TVITEMA node{};
    node.mask = TVIF_TEXT;
    node.hItem = item;
    node.pszText = buffer;
    node.cchTextMax = sizeof buffer;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&node));
    return std::string(buffer);
  };
  auto first = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  EXPECT_EQ(text(first), "Program");
  auto child = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(first)));
  EXPECT_EQ(text(child), "Core");
  auto next = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(first)));
  EXPECT_EQ(text(next), "Docs");
  // A damaged list fails the load, naming the control.
  try {
    // A node list that ends early fails the load, and the message names both the property and the
    // control.
    load("object F: TF\n  object Tree1: TTreeView\n    Items.Data = {05000000}\n  end\nend\n");
    ADD_FAILURE() << "a damaged node list was accepted";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("Items.Data of Tree1"), std::string::npos) << e.what();
  }
}

TEST(DialogWindow, UnknownNamesReadAsNothingAndRefusedValuesThrow) {
  auto dialog = load(kWelcome);
  DialogProperties p(*dialog);
  // An unknown control, a property the kind lacks and the root window all read as nullopt instead
  // of throwing.
  EXPECT_EQ(p.read("Nobody", "Caption"), std::nullopt);
  EXPECT_EQ(p.read("Edit1", "Checked"), std::nullopt);  // a property the kind does not have
  EXPECT_EQ(p.read("WelcomeDialog", "Caption"), std::nullopt);  // never the window itself
  // An unknown target returns false; a malformed value for a known property throws.
  EXPECT_FALSE(p.write("Nobody", "Caption", "x"));
  EXPECT_FALSE(p.write("Label1", "Checked", "True"));
  EXPECT_THROW(p.write("Edit1", "MaxLength", "abc"), EngineError);
  // Trailing characters after a number are rejected, not ignored.
  EXPECT_THROW(p.write("Edit1", "MaxLength", "12x"), EngineError);
  EXPECT_THROW(p.write("Button1", "Enabled", "yes"), EngineError);
  EXPECT_THROW(p.write("Button1", "Name", "Other"), EngineError);
  EXPECT_THROW(p.write("Panel1", "Color", "clPink"), EngineError);
  // The failed writes above left the button as it was.
  EXPECT_EQ(p.read("Button1", "Enabled"), "False");
}

TEST(DialogWindow, RulesWorkOnTheLiveControls) {
  auto dialog = load(kWelcome);
  DialogProperties p(*dialog);
  // The third rule compares Edit1.Text with the empty string. The first two pair Button1.Enabled
  // with the check box state.
  const std::vector<std::string> rules = {
      "IF (CheckBox1.Checked = True)  THEN  Button1.Enabled := True;",
      "IF (CheckBox1.Checked = False)  THEN  Button1.Enabled := False;",
      "IF (Edit1.Text <> )  THEN  Label1.Caption := Edit1.Text;",
  };
  applyDialogRules(p, rules);
  EXPECT_EQ(p.read("Button1", "Enabled"), "True");
  EXPECT_EQ(p.read("Label1", "Caption"), "typed");
  // Unchecking the live control directly shows that the rules read current control state.
  setButtonChecked(*dialog->findControl("CheckBox1"), false);
  applyDialogRules(p, rules);
  EXPECT_EQ(p.read("Button1", "Enabled"), "False");
}

TEST(DialogWindow, EveryKindOfADefinitionBecomesAControl) {
  const char* kinds[] = {"TLabel", "TEdit", "TMemo", "TButton", "TRzCheckBox", "TRzRadioButton", "TListBox",
                         "TComboBox", "TGroupBox", "TPanel", "TBitBtn", "TSpeedButton", "TMaskEdit", "TImage",
                         "TShape", "TBevel", "TStaticText", "TGauge", "TPageControl", "TRichEdit", "TTrackBar",
                         "TProgressBar", "TUpDown", "TAnimate", "TCheckListBox", "TTreeView", "THTMLViewer",
                         "TFileListBox", "TDirectoryListBox", "TDriveComboBox", "TFilterComboBox", "TPTShellTree",
                         "TPTShellList", "TPTShellCombo", "TFlashFrame", "TRzFormShape", "TRzBmpButton"};
  std::string text = "object F: TF\n";
  int n = 0;
  for (const char* kind : kinds) {
    // Left is set to the index, so each control's position also checks that controls() keeps
    // creation order.
    text += "  object C" + std::to_string(n) + ": " + kind + "\n    Left = " + std::to_string(n) +
            "\n    Top = 5\n    Width = 40\n    Height = 30\n  end\n";
    ++n;
  }
  text += "end\n";
  auto dialog = load(text.c_str());
  ASSERT_EQ(dialog->controls().size(), std::size(kinds));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(kinds[i]);
    const DialogControl& control = *dialog->controls()[i];
    ASSERT_NE(control.window, nullptr);
    // Every kind listed here gets a window of the class that its kind information names.
    EXPECT_EQ(className(control.window), control.kind->windowClass);
    EXPECT_EQ(dialog->controlRect(control).left, i);
  }
}

TEST(DialogWindow, AClassADefinitionMayNotHoldFailsTheLoad) {
  try {
    load("object F: TF\n  object X: TWebBrowser\n  end\nend\n");
    FAIL() << "loaded";
  } catch (const EngineError& e) {
    // The message is checked word for word.
    EXPECT_STREQ(e.what(), "Class TWebBrowser not found");
  }
}

// A 2x2 8-bit bitmap with two colours as the designer streams a picture:
// class name, size, ".bmp" file. The damaged copy lacks two pixel bytes.
constexpr char kBitmapHeader[] =
    "07544269746D617046000000424D46000000000000003E00000028000000020000000200000001000800000000000000000000"
    "00000000000000020000000000000000000000FFFFFF00";
// Places the picture hex as the Picture.Data of a 20×20 image.
std::string imageForm(const std::string& pictureHex) {
  return "object F: TF\n  object Image1: TImage\n    Width = 20\n    Height = 20\n    Picture.Data = {" +
         pictureHex + "}\n  end\nend\n";
}

TEST(DialogWindow, APictureIsShownAndADamagedOneFailsTheLoad) {
  // The 8 appended bytes are the pixels: 2 rows of 2 one-byte pixels, each row padded to 4 bytes.
  auto dialog = load(imageForm(std::string(kBitmapHeader) + "0001000001000000").c_str());
  ASSERT_EQ(dialog->controls().size(), 1u);
  const HBITMAP picture = dialog->controls()[0]->picture.get();
  ASSERT_NE(picture, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(picture, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 2);

  // Only 6 pixel bytes, two short of the 8 that 2 rows of 4 need, which is the number the error
  // reports.
  std::string damaged = std::string(kBitmapHeader) + "000100000100";
  damaged.replace(16, 2, "44");  // the sizes say what is there: the pixels are what is short
  damaged.replace(28, 2, "44");
  try {
    load(imageForm(damaged).c_str());
    FAIL() << "loaded";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(),
                 "the Picture.Data of Image1: damaged picture: 2 rows of 4 bytes do not fit in the 6 bytes after the "
                 "pixel offset");
  }
}

// Upper-case hex with the high nibble first, the form that the definitions' hex blocks use.
std::string hexOf(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// A 16x8 24-bit glyph bitmap of two 8x8 glyphs as the designer streams
// Glyph.Data (size, ".bmp" file): the first red, the second (disabled) blue,
// each with a green left column, the transparent colour of the bottom left.
std::string glyphHex() {
  // 14 + 40 + 48 × 8 = 438 bytes. A row holds 16 pixels × 3 bytes = 48, already a multiple of 4,
  // so no padding is needed.
  std::vector<uint8_t> file(14 + 40 + 48 * 8, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 16);
  put32(22, 8);
  file[26] = 1;
  file[28] = 24;
  // Bitmap rows are stored bottom up, so row 0 is the bottom row and its x = 0 pixel, which is
  // green, is the transparent colour.
  for (int row = 0; row < 8; ++row)
    for (int x = 0; x < 16; ++x) {
      uint8_t* pixel = &file[54 + row * 48 + x * 3];  // blue, green, red
      if (x % 8 == 0) pixel[1] = 0xFF;
      else if (x < 8) pixel[2] = 0xFF;
      else pixel[0] = 0xFF;
    }
  // A 4-byte little-endian length goes in front of the file: 438 is bytes B6 01 00 00.
  std::vector<uint8_t> data{uint8_t(file.size()), uint8_t(file.size() >> 8), 0, 0};
  data.insert(data.end(), file.begin(), file.end());
  return hexOf(data);
}

// The control as it paints itself into a 32-bit bitmap; counts of pure red,
// green and blue pixels.
struct Colours {
  int red = 0, green = 0, blue = 0;
};
// The control paints itself into a top-down 32-bit DIB through WM_PRINTCLIENT, and the pixels are
// counted after GdiFlush.
Colours paintedColours(HWND control) {
  RECT client{};
  GetClientRect(control, &client);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = client.right;
  info.bmiHeader.biHeight = -client.bottom;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  EXPECT_NE(target, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  SendMessageA(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  Colours colours;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (long i = 0; i < client.right * client.bottom; ++i) {
    // As a 32-bit value a DIB pixel is 0x00RRGGBB, so 0xFF0000 is pure red.
    const uint32_t pixel = pixels[i] & 0xFFFFFF;
    colours.red += pixel == 0xFF0000;
    colours.green += pixel == 0x00FF00;
    colours.blue += pixel == 0x0000FF;
  }
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  return colours;
}

TEST(DialogWindow, AButtonDrawsItsGlyphWithoutItsTransparentColour) {
  const std::string glyph = glyphHex();
  auto dialog = load(("object F: TF\n  ClientWidth = 200\n  ClientHeight = 100\n"
                      "  object BitBtn1: TBitBtn\n    Left = 8\n    Top = 8\n    Width = 40\n    Height = 30\n"
                      "    Glyph.Data = {" + glyph + "}\n    NumGlyphs = 2\n  end\n"
                      "  object SpeedButton1: TSpeedButton\n    Left = 60\n    Top = 8\n    Width = 40\n"
                      "    Height = 30\n    Glyph.Data = {" + glyph + "}\n  end\n"
                      "  object Plain: TBitBtn\n    Left = 110\n    Top = 8\n    Caption = 'OK'\n  end\nend\n")
                         .c_str());
  const DialogControl& bitBtn = *dialog->findControl("BitBtn1");
  const DialogControl& speed = *dialog->findControl("SpeedButton1");
  // A glyph makes a bit button owner drawn; a bit button without one stays a plain push button.
  EXPECT_EQ(GetWindowLongA(bitBtn.window, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_EQ(GetWindowLongA(dialog->findControl("Plain")->window, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);

  // The first of two glyphs: 7 red columns of 8, the green one left out.
  Colours up = paintedColours(bitBtn.window);
  // With NumGlyphs = 2 each glyph is 8 columns wide. Column 0 is green and transparent, which
  // leaves 7 × 8 = 56 red pixels.
  EXPECT_EQ(up.red, 56);
  EXPECT_EQ(up.green, 0);
  EXPECT_EQ(up.blue, 0);
  // One glyph of 16 columns: red and blue, both green columns transparent.
  Colours single = paintedColours(speed.window);
  // The speed button has no NumGlyphs, so one glyph spans all 16 columns. Green columns 0 and 8
  // both match the transparent colour, leaving 56 red and 56 blue pixels.
  EXPECT_EQ(single.red, 56);
  EXPECT_EQ(single.blue, 56);
  EXPECT_EQ(single.green, 0);

  // Disabled, the second glyph.
  EnableWindow(bitBtn.window, FALSE);
  Colours disabled = paintedColours(bitBtn.window);
  EXPECT_EQ(disabled.blue, 56);
  EXPECT_EQ(disabled.red, 0);

  std::string damaged = glyph;
  // Dropping 20 hex characters removes the last 10 bytes of pixels that the bitmap's header still
  // announces.
  damaged.resize(damaged.size() - 20);
  try {
    load(("object F: TF\n  object BitBtn1: TBitBtn\n    Glyph.Data = {" + damaged + "}\n  end\nend\n").c_str());
    FAIL() << "loaded";
  } catch (const EngineError& e) {
    EXPECT_NE(std::string(e.what()).find("the Glyph.Data of BitBtn1: damaged picture: the bitmap announces"),
              std::string::npos)
        << e.what();
  }
}

// Picture.Data of a TIcon: the class name and an ".ico" file of one 16x16
// 32-bit image, opaque red, its mask all shown.
std::string iconHex() {
  // A length-prefixed "TIcon" class name, then the icon file head: reserved, type 1, one image.
  std::vector<uint8_t> data{5, 'T', 'I', 'c', 'o', 'n', 0, 0, 1, 0, 1, 0};
  const uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
  // The entry holds a 16×16 image at 32 bits, 1128 bytes long, at offset 22, which is the 6-byte
  // head plus this 16-byte entry.
  const uint8_t entry[16] = {16, 16, 0, 0, 1, 0, 32, 0, uint8_t(imageSize), uint8_t(imageSize >> 8), 0, 0, 22, 0, 0, 0};
  data.insert(data.end(), std::begin(entry), std::end(entry));
  // The height of 32 is twice 16 because an icon bitmap counts both its colour rows and its mask
  // rows.
  const uint8_t header[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32};
  data.insert(data.end(), std::begin(header), std::end(header));
  // Each pixel's bytes are blue, green, red, alpha: opaque red. The mask has 16 rows of 4 bytes,
  // and all zero means every pixel is shown.
  for (int i = 0; i < 16 * 16; ++i) data.insert(data.end(), {0x00, 0x00, 0xFF, 0xFF});
  data.insert(data.end(), 16 * 4, 0x00);
  return hexOf(data);
}

TEST(DialogWindow, AnImageDrawsItsIconAndADamagedIconFailsTheLoad) {
  const std::string icon = iconHex();
  auto dialog = load(("object F: TF\n  object Image1: TImage\n    Left = 4\n    Top = 4\n    Width = 24\n"
                      "    Height = 24\n    Picture.Data = {" + icon + "}\n  end\nend\n")
                         .c_str());
  const DialogControl& image = *dialog->findControl("Image1");
  ASSERT_NE(image.icon, nullptr);
  // All 256 icon pixels are red, though the image control is 24×24.
  EXPECT_EQ(paintedColours(image.window).red, 16 * 16);

  const std::string damaged = icon.substr(0, icon.size() - 40);  // 20 bytes of the mask missing
  try {
    load(("object F: TF\n  object Image1: TImage\n    Picture.Data = {" + damaged + "}\n  end\nend\n").c_str());
    FAIL() << "loaded";
  } catch (const EngineError& e) {
    // 1128 is imageSize, which is more than the damaged data holds.
    EXPECT_NE(std::string(e.what()).find("the Picture.Data of Image1: damaged picture: icon image 0 of 1128 bytes"),
              std::string::npos)
        << e.what();
  }
}

TEST(DialogWindow, AlignedControlsTakeTheirStripOfTheParent) {
  auto dialog = load(R"(object F: TF
  ClientWidth = 300
  ClientHeight = 200
  object Top1: TPanel
    Align = alTop
    Height = 40
  end
  object Bottom1: TPanel
    Align = alBottom
    Height = 30
  end
  object Rest: TPanel
    Align = alClient
  end
end
)");
  const RECT top = dialog->controlRect(*dialog->findControl("Top1"));
  const RECT bottom = dialog->controlRect(*dialog->findControl("Bottom1"));
  const RECT rest = dialog->controlRect(*dialog->findControl("Rest"));
  EXPECT_EQ((std::vector<long>{top.left, top.top, top.right, top.bottom}), (std::vector<long>{0, 0, 300, 40}));
  // The top strip takes 0 to 40 across the full 300. The bottom strip takes 200 − 30 = 170 to 200.
  // The client panel fills what is left between them, from 40 to 170.
  EXPECT_EQ((std::vector<long>{bottom.top, bottom.bottom}), (std::vector<long>{170, 200}));
  EXPECT_EQ((std::vector<long>{rest.top, rest.bottom, rest.right}), (std::vector<long>{40, 170, 300}));
}

}  // namespace
}  // namespace kox
