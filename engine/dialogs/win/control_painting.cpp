/*
 * Paints the control kinds that have no Win32 drawing of their own, plus the frames and captions
 * of panels and group boxes, using each control's design properties, loaded picture or icon, font
 * and colours. drawOwnerDrawnControl sorts a WM_DRAWITEM by control kind. Check list items and
 * glyph buttons paint their whole item. Images, shapes, bevels and gauges first get their
 * background filled with the control's colour brush. The small design helpers fall back to a
 * default when a property is absent or of another type. Each painter restores what it selected
 * into the device context and deletes the GDI objects it created, but not stock objects.
 */
#include "engine/dialogs/win/control_painting.h"

#include <algorithm>
#include <string>

#include "engine/base/text.h"
#include "engine/dialogs/form_colors.h"
#include "engine/dialogs/win/control_access.h"

namespace kox {

namespace {

// Yields the identifier of the design property, or the fallback when the property is absent or is
// not an identifier, so a Shape written as a number draws as the default.
std::string designIdent(const DialogControl& control, std::string_view name, std::string_view fallback) {
  const FormValue* value = control.design->property(name);
  return value && value->type() == FormValueType::Ident ? value->identifier() : std::string(fallback);
}

// A colour may be stored as an integer or as an identifier that colorFromText resolves; an
// identifier it cannot resolve, or any other value type, gives the fallback.
int32_t designColor(const DialogControl& control, std::string_view name, int32_t fallback) {
  const FormValue* value = control.design->property(name);
  if (!value) return fallback;
  if (value->isInteger()) return static_cast<int32_t>(value->integer());
  if (value->type() == FormValueType::Ident) return colorFromText(value->identifier()).value_or(fallback);
  return fallback;
}

bool designBool(const DialogControl& control, std::string_view name, bool fallback) {
  const FormValue* value = control.design->property(name);
  return value && value->isBoolean() ? value->boolean() : fallback;
}

// With Stretch the icon fills the whole area; otherwise it keeps its loaded size, at the top left
// or centred. For example, a 100x60 area with a 32x32 icon and Center gives x = 34, y = 14; an
// icon larger than the area gets negative offsets and is clipped.
void drawIcon(const DialogControl& control, HDC dc, const RECT& area) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (designBool(control, "Stretch", false)) {
    DrawIconEx(dc, 0, 0, control.icon.get(), width, height, 0, nullptr, DI_NORMAL);
    return;
  }
  const SIZE size = control.iconSize;
  const bool centre = designBool(control, "Center", false);
  const int x = centre ? (width - size.cx) / 2 : 0, y = centre ? (height - size.cy) / 2 : 0;
  DrawIconEx(dc, x, y, control.icon.get(), size.cx, size.cy, 0, nullptr, DI_NORMAL);
}

// An icon and a bitmap may both be present; the icon is drawn first, so the bitmap covers it.
void drawPicture(const DialogControl& control, HDC dc, const RECT& area) {
  if (control.icon) drawIcon(control, dc, area);
  if (!control.picture) return;
  BITMAP info{};
  // The bitmap's own width and height are the source size for both the stretched and the
  // unstretched copy.
  GetObjectA(control.picture.get(), sizeof info, &info);
  HDC source = CreateCompatibleDC(dc);
  // A bitmap can only be a blit source while it is selected into a memory DC; the previous object
  // is put back before the DC is deleted.
  HGDIOBJ old = SelectObject(source, control.picture.get());
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (designBool(control, "Stretch", false)) {
    // HALFTONE averages pixels when scaling, so a shrunk picture does not lose whole rows and
    // columns.
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  } else {
    const bool centre = designBool(control, "Center", false);
    const int x = centre ? (width - info.bmWidth) / 2 : 0, y = centre ? (height - info.bmHeight) / 2 : 0;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  }
  SelectObject(source, old);
  DeleteDC(source);
}

// A bit or speed button with a glyph, laid out as the designer shows it: the
// glyph left of the caption, both centred, 4 pixels apart. Of several glyphs
// side by side, the second is the disabled one and the third the pressed
// one; the glyph's bottom left pixel is its transparent colour.
void drawGlyphButton(DialogControl& control, const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool disabled = item.itemState & ODS_DISABLED;
  RECT face = item.rcItem;
  DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  // A pressed button moves its glyph and caption one pixel right and down, so they appear to sink
  // with the pushed frame.
  const int shift = pressed ? 1 : 0;

  BITMAP glyph{};
  int glyphWidth = 0;
  // Each glyph is an equal slice of the bitmap's width: a 64-pixel bitmap with 4 glyphs gives
  // 16-pixel glyphs. Without a picture, or when GetObjectA fails, glyphWidth stays 0 and only the
  // caption is laid out.
  if (control.picture && GetObjectA(control.picture.get(), sizeof glyph, &glyph))
    glyphWidth = glyph.bmWidth / control.glyphCount;
  const std::string caption = windowText(control.window);
  HGDIOBJ oldFont = SelectObject(dc, control.font);
  RECT textSize{0, 0, 0, 0};
  // DT_CALCRECT only measures, into textSize; with an empty caption the size stays 0 and adds
  // nothing to the total.
  if (!caption.empty()) DrawTextA(dc, caption.c_str(), -1, &textSize, DT_SINGLELINE | DT_CALCRECT);
  const int spacing = glyphWidth > 0 && !caption.empty() ? 4 : 0;
  const int total = glyphWidth + spacing + (textSize.right - textSize.left);
  // Example: a 75-pixel button, a 16-pixel glyph, a 4-pixel gap and 40 pixels of text give a total
  // of 60, so x = left + 7, or left + 8 when pressed.
  int x = item.rcItem.left + (item.rcItem.right - item.rcItem.left - total) / 2 + shift;
  const int middle = (item.rcItem.top + item.rcItem.bottom) / 2 + shift;

  if (glyphWidth > 0) {
    int index = 0;
    // Disabled outranks pressed. When the bitmap has too few glyphs for the state, the first glyph
    // is used.
    if (disabled && control.glyphCount > 1) index = 1;
    else if (pressed && control.glyphCount > 2) index = 2;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, control.picture.get());
    const COLORREF transparent = GetPixel(source, 0, glyph.bmHeight - 1);
    GdiTransparentBlt(dc, x, middle - glyph.bmHeight / 2, glyphWidth, glyph.bmHeight, source, index * glyphWidth, 0,
                      glyphWidth, glyph.bmHeight, transparent);
    SelectObject(source, old);
    DeleteDC(source);
    x += glyphWidth + spacing;
  }
  if (!caption.empty()) {
    // The text rectangle is as tall as the measured caption and centred on the same middle line as
    // the glyph.
    RECT text{x, middle - textSize.bottom / 2, x + textSize.right, middle - textSize.bottom / 2 + textSize.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : DialogWindow::systemColor(control.fontColor));
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = item.rcItem;
    // The focus rectangle lies 3 pixels inside the button so it stays clear of the pushed frame.
    InflateRect(&focus, -3, -3);
    DrawFocusRect(dc, &focus);
  }
}

void drawShape(const DialogControl& control, HDC dc, RECT area) {
  const std::string shape = designIdent(control, "Shape", "stRectangle");
  // Pen.Width is 1 when the property is absent or not an integer.
  const int penWidth = [&] {
    const FormValue* value = control.design->property("Pen.Width");
    return value && value->isInteger() ? static_cast<int>(value->integer()) : 1;
  }();
  // A hollow shape uses the stock NULL_BRUSH, which must not be deleted; hence the guarded
  // DeleteObject at the end.
  const bool hollow = equalsIgnoreCase(designIdent(control, "Brush.Style", "bsSolid"), "bsClear");
  // PS_INSIDEFRAME keeps a wide pen inside the bounding rectangle, so the outline is not clipped
  // at the control's edges.
  HPEN pen = CreatePen(PS_INSIDEFRAME, penWidth,
                       DialogWindow::systemColor(designColor(control, "Pen.Color", 0x000000)));
  HBRUSH brush = hollow ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))
                        : CreateSolidBrush(DialogWindow::systemColor(designColor(control, "Brush.Color", 0xFFFFFF)));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  // The square variants use a centred square with the shorter side: a 100x60 area becomes 60x60,
  // moved 20 pixels right.
  if (equalsIgnoreCase(shape, "stSquare") || equalsIgnoreCase(shape, "stRoundSquare") ||
      equalsIgnoreCase(shape, "stCircle")) {
    const int side = std::min(area.right - area.left, area.bottom - area.top);
    area.left += (area.right - area.left - side) / 2;
    area.top += (area.bottom - area.top - side) / 2;
    area.right = area.left + side;
    area.bottom = area.top + side;
  }
  // Rounded corners measure a quarter of the shorter side, e.g. 15 for a 60-pixel square.
  const int corner = std::min(area.right - area.left, area.bottom - area.top) / 4;
  if (equalsIgnoreCase(shape, "stEllipse") || equalsIgnoreCase(shape, "stCircle"))
    Ellipse(dc, area.left, area.top, area.right, area.bottom);
  else if (equalsIgnoreCase(shape, "stRoundRect") || equalsIgnoreCase(shape, "stRoundSquare"))
    RoundRect(dc, area.left, area.top, area.right, area.bottom, corner, corner);
  else
    Rectangle(dc, area.left, area.top, area.right, area.bottom);
  // The pen and brush are put back before deletion because an object still selected into a DC
  // cannot be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  if (!hollow) DeleteObject(brush);
}

void drawBevel(const DialogControl& control, HDC dc, const RECT& area) {
  const std::string shape = designIdent(control, "Shape", "bsBox");
  const bool raised = equalsIgnoreCase(designIdent(control, "Style", "bsLowered"), "bsRaised");
  RECT edge = area;
  UINT sides = BF_RECT;
  // Line shapes shrink the area to a 2-pixel strip along one side and draw both long borders of
  // it. bsSpacer draws nothing.
  if (equalsIgnoreCase(shape, "bsTopLine")) edge.bottom = edge.top + 2, sides = BF_TOP | BF_BOTTOM;
  else if (equalsIgnoreCase(shape, "bsBottomLine")) edge.top = edge.bottom - 2, sides = BF_TOP | BF_BOTTOM;
  else if (equalsIgnoreCase(shape, "bsLeftLine")) edge.right = edge.left + 2, sides = BF_LEFT | BF_RIGHT;
  else if (equalsIgnoreCase(shape, "bsRightLine")) edge.left = edge.right - 2, sides = BF_LEFT | BF_RIGHT;
  else if (equalsIgnoreCase(shape, "bsSpacer")) return;
  // bsFrame and the line shapes draw a double edge, bumped when raised and etched otherwise. bsBox
  // draws a single raised-inner or sunken-outer border. Lowered is the default.
  const UINT style = equalsIgnoreCase(shape, "bsFrame") ? (raised ? EDGE_BUMP : EDGE_ETCHED)
                     : equalsIgnoreCase(shape, "bsBox") ? (raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER)
                                                        : (raised ? EDGE_BUMP : EDGE_ETCHED);
  DrawEdge(dc, &edge, style, sides);
}

void drawGauge(const DialogControl& control, HDC dc, const RECT& area) {
  HBRUSH back = CreateSolidBrush(DialogWindow::systemColor(designColor(control, "BackColor", 0xFFFFFF)));
  FillRect(dc, &area, back);
  DeleteObject(back);
  // span is at least 1, so a range whose maximum is not above its minimum cannot divide by zero.
  const int span = std::max(1, control.gaugeMax - control.gaugeMin);
  // Progress is clamped into the range. Example: min 0, max 200, progress 50 on a 100-pixel gauge
  // fills 25 pixels and shows "25%".
  const int done = std::clamp(control.gaugeProgress - control.gaugeMin, 0, span);
  RECT filled = area;
  // The product is taken in 64 bits so a wide area times a large range cannot overflow before the
  // division.
  filled.right = area.left + static_cast<int>(static_cast<int64_t>(area.right - area.left) * done / span);
  HBRUSH fore = CreateSolidBrush(DialogWindow::systemColor(designColor(control, "ForeColor", 0x000000)));
  FillRect(dc, &filled, fore);
  DeleteObject(fore);
  if (designBool(control, "ShowText", true)) {
    const std::string percent = std::to_string(static_cast<int64_t>(done) * 100 / span) + "%";
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(128, 128, 128));
    RECT text = area;
    DrawTextA(dc, percent.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

void drawCheckListItem(DialogWindow& dialog, DialogControl& control, const DRAWITEMSTRUCT& item) {
  // A list with no items still sends WM_DRAWITEM with itemID -1, only to draw focus; there is no
  // item to paint.
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem,
           selected ? GetSysColorBrush(COLOR_HIGHLIGHT) : dialog.brush(control.color));
  RECT box = checkBoxOfItem(item.rcItem);
  DrawFrameControl(item.hDC, &box, DFC_BUTTON,
                   DFCS_BUTTONCHECK | (itemChecked(control, static_cast<int>(item.itemID)) ? DFCS_CHECKED : 0));
  // The text comes from the control's whole line list, so it is drawn only when the index lies
  // inside that list.
  std::vector<std::string> lines = controlLines(control);
  if (item.itemID < lines.size()) {
    RECT text = item.rcItem;
    text.left = box.right + 4;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : DialogWindow::systemColor(control.fontColor));
    DrawTextA(item.hDC, lines[item.itemID].c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

}  // namespace

// The box is 13 pixels square, or the item height when that is smaller, 2 pixels from the left and
// centred vertically. For example, a 17-pixel item gives a 13-pixel box starting 2 pixels below
// the item's top.
RECT checkBoxOfItem(const RECT& item) {
  const int size = std::min<int>(13, item.bottom - item.top);
  const int top = item.top + (item.bottom - item.top - size) / 2;
  return RECT{item.left + 2, top, item.left + 2 + size, top + size};
}

void drawOwnerDrawnControl(DialogWindow& dialog, DialogControl& control, const DRAWITEMSTRUCT& item) {
  if (control.is(ControlKind::CheckListBox)) {
    drawCheckListItem(dialog, control, item);
    return;
  }
  if (control.is(ControlKind::BitBtn) || control.is(ControlKind::SpeedButton)) {
    drawGlyphButton(control, item);
    return;
  }
  // Static kinds get their background from the control's colour brush before the kind-specific
  // painter draws over it.
  FillRect(item.hDC, &item.rcItem, dialog.brush(control.color));
  switch (control.kind->kind) {
    case ControlKind::Image:
    case ControlKind::FormShape: drawPicture(control, item.hDC, item.rcItem); break;
    case ControlKind::Shape: drawShape(control, item.hDC, item.rcItem); break;
    case ControlKind::Bevel: drawBevel(control, item.hDC, item.rcItem); break;
    case ControlKind::Gauge: drawGauge(control, item.hDC, item.rcItem); break;
    default: break;
  }
}

// Group boxes and panels get their own frame and caption; other kinds only get the font and
// colours set and restored.
void paintContainer(DialogWindow& dialog, DialogControl& control, HDC dc) {
  RECT client;
  GetClientRect(control.window, &client);
  const std::string caption = windowText(control.window);
  HGDIOBJ oldFont = SelectObject(dc, control.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, DialogWindow::systemColor(control.fontColor));
  if (control.is(ControlKind::GroupBox)) {
    SIZE extent{};
    // The etched frame starts half a text height down, so its top line runs through the middle of
    // the caption.
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    RECT frame = client;
    frame.top += extent.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!caption.empty()) {
      // The caption's backdrop, from x = 8 to 4 pixels past the text width, is filled with the
      // control's colour to break the frame line; the text starts at x = 10.
      RECT label{8, 0, 8 + extent.cx + 4, extent.cy};
      FillRect(dc, &label, dialog.brush(control.color));
      TextOutA(dc, 10, 0, caption.c_str(), static_cast<int>(caption.size()));
    }
  } else if (control.is(ControlKind::Panel)) {
    const FormValue* outer = control.design->property("BevelOuter");
    // BevelOuter defaults to raised. Any value other than bvRaised or bvLowered draws no edge, but
    // the caption is still centred.
    const std::string bevel = outer && outer->type() == FormValueType::Ident ? outer->identifier() : "bvRaised";
    if (equalsIgnoreCase(bevel, "bvRaised")) DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
    else if (equalsIgnoreCase(bevel, "bvLowered")) DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
    RECT text = client;
    DrawTextA(dc, caption.c_str(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
}

}  // namespace kox
