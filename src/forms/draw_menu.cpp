/*
 * Draws the owner-drawn popup menus. MeasureItem sizes items from the caption widths. DrawItem and
 * DrawMenuFrame each copy the menu window's pixels into one shared scratch raster, draw on it with
 * a canvas, and copy the drawn rectangle back with full alpha.
 */
#include "forms/draw_menu.h"

#include <algorithm>

#include "skin/canvas.h"

namespace marvis {
namespace {

using platform::PixelView;
using platform::PopupMenuItem;

// "新宋体", 9 points.
const TFont kMenuFont{"\xD0\xC2\xCB\xCE\xCC\xE5", 9, 0};
constexpr int kItemHeight = 20;
constexpr int kSeparatorHeight = 3;
constexpr int kStripRight = 24;  // the light-blue strip runs from the item's left to here
constexpr TColor kStripColor = 166 | 202 << 8 | 240 << 16;
constexpr TColor kGroundColor = 0xFFFFFF;
constexpr TColor kSeparatorColor = 127 | 127 << 8 | 127 << 16;
// System colours, named by their index in the low byte.
constexpr TColor SystemColor(int index) {
  return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index));
}
constexpr TColor kSelectedFill = SystemColor(27);    // the active caption's gradient
constexpr TColor kSelectedOutline = SystemColor(1);  // the desktop
constexpr TColor kDisabledCaption = SystemColor(10);
constexpr const char* kRadioMark = "\xA1\xF1";  // ●
constexpr const char* kCheckMark = "\xA1\xCC";  // √

}  // namespace

void TDrawMenu::AttachMenu(platform::PopupMenu&, bool draw_frame) {
  // Only the flag is kept, not the menu, so the last call decides the frame for every menu this
  // object draws.
  DrawFrame = draw_frame;
}

platform::Size TDrawMenu::MeasureItem(const PopupMenuItem& item,
                                      const std::vector<PopupMenuItem>& siblings) {
  // Each item is measured against all its siblings, so every item gets the widest caption's width.
  // Example: a widest caption of 50 pixels gives 80, and captions under 30 pixels give 60.
  int widest = 0;
  for (const PopupMenuItem& sibling : siblings)
    widest = std::max(widest, TextExtent(sibling.caption, kMenuFont).width);
  // The item itself is measured too, in case it is not among `siblings`.
  widest = std::max(widest, TextExtent(item.caption, kMenuFont).width);
  return {std::max(widest, 30) + 30, item.IsSeparator() ? kSeparatorHeight : kItemHeight};
}

TRaster32& TDrawMenu::Scratch(PixelView menu) {
  // The scratch raster is resized to the menu on every call and refilled from the current pixels,
  // so drawing starts from what the window already shows.
  scratch_.SetSize(menu.width, menu.height);
  for (int y = 0; y < menu.height; ++y)
    std::copy_n(menu.Row(y), menu.width, scratch_.Bits() + static_cast<size_t>(y) * menu.width);
  return scratch_;
}

void TDrawMenu::CopyBack(const TRaster32& from, PixelView to, platform::Rect area) {
  // Clamping to the menu's pixels keeps a rectangle that overhangs the window from writing outside
  // it.
  area.left = std::max(area.left, 0);
  area.top = std::max(area.top, 0);
  area.right = std::min(area.right, to.width);
  area.bottom = std::min(area.bottom, to.height);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      to.Row(y)[x] = from.Pixel(x, y) | 0xFF000000u;
}

void TDrawMenu::DrawItem(PixelView menu, const PopupMenuItem& item, platform::Rect rect,
                         bool selected) {
  TRaster32& raster = Scratch(menu);
  TCanvas& canvas = raster.Canvas();
  // Positions are the item's own, counted from its left edge as the menu's client area has it.
  const int left = rect.left;
  canvas.BrushStyle = TBrushStyle::Solid;
  canvas.BrushColor = kStripColor;
  canvas.PenColor = kStripColor;
  // The pen takes the strip colour so that Rectangle's outline does not show. The strip is
  // kStripRight pixels wide from the item's left edge.
  canvas.Rectangle(left, rect.top, left + kStripRight, rect.bottom);
  canvas.BrushColor = kGroundColor;
  canvas.FillRect({left + kStripRight, rect.top, rect.right, rect.bottom});
  if (selected) {
    canvas.BrushColor = kSelectedFill;
    canvas.PenColor = kSelectedOutline;
    // The highlight box is inset one pixel and drawn over the strip and ground. It comes before
    // the mark and caption, so they appear on top of it.
    canvas.Rectangle(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
  }
  // A clear brush keeps the ground visible behind the text that follows.
  canvas.BrushStyle = TBrushStyle::Clear;
  if (item.checked) {
    canvas.Font = kMenuFont;
    canvas.Font.Bold = true;
    canvas.TextOut(left + 5, rect.top + 3, item.radio ? kRadioMark : kCheckMark);
  }
  if (item.IsSeparator()) {
    canvas.BrushStyle = TBrushStyle::Solid;
    canvas.BrushColor = kSeparatorColor;
    canvas.PenColor = kSeparatorColor;
    // A separator is a grey bar from 26 pixels in to the right edge, with one pixel left above and
    // below. At the 3-pixel separator height, that makes it 1 pixel thick.
    canvas.Rectangle(left + 26, rect.top + 1, rect.right, rect.bottom - 1);
  } else {
    canvas.Font = kMenuFont;
    // Enabled captions are drawn in colour 0, black.
    canvas.Font.Color = item.enabled ? 0 : kDisabledCaption;
    canvas.TextOut(left + 26, rect.top + 4, item.caption);
  }
  // Only the item's rectangle is written back, so the other items keep their pixels.
  CopyBack(raster, menu, rect);
}

void TDrawMenu::DrawMenuFrame(PixelView menu) {
  TRaster32& raster = Scratch(menu);
  TCanvas& canvas = raster.Canvas();
  const int l = 0, t = 0, r = menu.width, b = menu.height;
  // The window's edge around the items is the menu's own ground.
  const int edge = platform::PopupMenu::kBorder;
  canvas.BrushStyle = TBrushStyle::Solid;
  canvas.BrushColor = kGroundColor;
  // Four strips, `edge` pixels wide, repaint the top, bottom, left and right borders in the ground
  // colour.
  canvas.FillRect({l, t, r, t + edge});
  canvas.FillRect({l, b - edge, r, b});
  canvas.FillRect({l, t, l + edge, b});
  canvas.FillRect({r - edge, t, r, b});
  if (DrawFrame) {
    canvas.BrushStyle = TBrushStyle::Clear;
    canvas.PenColor = FrameColor;
    // Draws an outline in the frame colour, a white outline just inside it, and then a line in the
    // line colour along the bottom row, up the right column and back along the top row.
    canvas.Rectangle(l, t + 1, r - 1, b - 1);
    canvas.PenColor = 0xFFFFFF;
    canvas.Rectangle(l + 1, t + 2, r - 2, b - 2);
    canvas.PenColor = LineColor;
    canvas.MoveTo(l, b - 1);
    canvas.LineTo(r - 1, b - 1);
    canvas.LineTo(r - 1, t);
    canvas.LineTo(l, t);
  }
  CopyBack(raster, menu, {l, t, r, b});
}

}  // namespace marvis
