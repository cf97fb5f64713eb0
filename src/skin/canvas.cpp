/*
 * Turns GBK text into Pango layouts, renders each into an 8-bit coverage mask through a Cairo A8
 * surface, and blends that mask into a 32-bit pixel view in the font's colour. Masks are looked up
 * in a per-thread least-recently-used cache keyed by font, box and text before any layout is
 * built, so repeated captions skip Pango entirely. TCanvas draws text and shapes into the raster
 * it references, and LineTo continues from the position left by MoveTo or by the previous LineTo.
 */
#include "skin/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/api/region.h"
#include "platform/common/codepage.h"
#include "platform/common/font_aliases.h"

namespace marvis {
namespace {

// A rendered text: coverage 0..255 per pixel.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;
};

PangoFontMap* FontMap() {
  // Built once, on the first call; the aliases are loaded first so that family names can resolve
  // through them, and 96 per inch sets how point sizes turn into pixels.
  static PangoFontMap* map = [] {
    platform::LoadFontAliases();
    PangoFontMap* m = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 96.0);
    return m;
  }();
  return map;
}

struct LayoutDeleter {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutDeleter>;

Layout MakeLayout(const std::string& utf8, const TFont& font, int wrap_width) {
  PangoContext* context = pango_font_map_create_context(FontMap());
  Layout layout(pango_layout_new(context));
  // The layout holds its own reference to the context, so dropping this one leaves it alive.
  g_object_unref(context);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, platform::GbkToUtf8(font.Face).c_str());
  // A pixel size above zero wins; otherwise Size is in points, raised to at least 1 (Size 0 gives
  // 1 point).
  if (font.Pixels > 0)
    pango_font_description_set_absolute_size(description, font.Pixels * PANGO_SCALE);
  else
    pango_font_description_set_size(description, std::max(font.Size, 1) * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_font_description(layout.get(), description);
  pango_font_description_free(description);
  if (font.Underline) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout.get(), attributes);
    // The layout keeps its own reference to the list, so ours is released here.
    pango_attr_list_unref(attributes);
  }
  if (wrap_width > 0) {
    pango_layout_set_width(layout.get(), wrap_width * PANGO_SCALE);
    // WORD_CHAR breaks between words, and inside a word only when that word alone is wider than
    // the box.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(layout.get(), utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

// Renders `layout` into a mask `width` x `height`.
std::shared_ptr<Mask> Render(PangoLayout* layout, int width, int height) {
  auto mask = std::make_shared<Mask>();
  mask->width = std::max(width, 0);
  mask->height = std::max(height, 0);
  // Negative sizes are clamped to zero; a zero-sized mask keeps empty coverage, which Composite
  // skips.
  if (mask->width == 0 || mask->height == 0) return mask;
  // Cairo pads each row to its stride (13 pixels wide gives a stride of 16), so rows are copied
  // out one at a time into the packed width by height coverage below.
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, mask->width);
  std::vector<uint8_t> buffer(static_cast<size_t>(stride) * mask->height, 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8,
                                                                 mask->width, mask->height, stride);
  cairo_t* cr = cairo_create(surface);
  // Only alpha exists on an A8 surface, so the source colour is irrelevant; the text colour is
  // applied later, in Composite.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_destroy(cr);
  // Ensures all pending drawing has reached `buffer` before it is read.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  mask->coverage.resize(static_cast<size_t>(mask->width) * mask->height);
  for (int y = 0; y < mask->height; ++y)
    std::copy_n(&buffer[static_cast<size_t>(y) * stride], mask->width,
                &mask->coverage[static_cast<size_t>(y) * mask->width]);
  return mask;
}

// A least-recently-used cache of rendered texts; the GUI thread is the only user, but tests
// may paint from others, so it is per thread.
class MaskCache {
 public:
  std::shared_ptr<Mask> Find(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    // A hit moves the entry to the front, so it is the last to be evicted; splice keeps the
    // iterators stored in index_ valid.
    order_.splice(order_.begin(), order_, it->second);
    return it->second->second;
  }
  void Put(const std::string& key, std::shared_ptr<Mask> mask) {
    // Callers Put a key only after Find has missed it, so the key is new here.
    order_.emplace_front(key, std::move(mask));
    index_[key] = order_.begin();
    // Beyond 512 entries the back entry, the least recently used one, is removed from both the map
    // and the list.
    if (order_.size() > kCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

 private:
  static constexpr size_t kCapacity = 512;
  std::list<std::pair<std::string, std::shared_ptr<Mask>>> order_;
  std::unordered_map<std::string,
                     std::list<std::pair<std::string, std::shared_ptr<Mask>>>::iterator>
      index_;
};

MaskCache& Cache() {
  // Each thread gets its own cache, so no locking is needed.
  thread_local MaskCache cache;
  return cache;
}

std::string Key(const std::string& text, const TFont& font, int box_width, int box_height) {
  // Fields are separated by \x01, and every font field that changes the rendering is part of the
  // key, e.g. face "A", 9 points, 0 pixels, bold, as a line gives "A\x019p0b\x010x0\x01" followed
  // by the text; line masks use box 0x0 and never clash with wrapped ones.
  return font.Face + '\x01' + std::to_string(font.Size) + 'p' + std::to_string(font.Pixels) +
         (font.Bold ? "b" : "") + (font.Underline ? "u" : "") + '\x01' + std::to_string(box_width) +
         'x' + std::to_string(box_height) + '\x01' + text;
}

std::shared_ptr<Mask> LineMask(const std::string& text, const TFont& font) {
  std::string key = Key(text, font, 0, 0);
  if (auto mask = Cache().Find(key)) return mask;
  Layout layout = MakeLayout(platform::GbkToUtf8(text), font, 0);
  int width = 0, height = 0;
  // The mask takes the logical size of the unwrapped layout, so TextExtent and RenderText agree.
  pango_layout_get_pixel_size(layout.get(), &width, &height);
  auto mask = Render(layout.get(), width, height);
  Cache().Put(key, mask);
  return mask;
}

std::shared_ptr<Mask> WrappedMask(const std::string& text, const TFont& font, int width,
                                  int height) {
  std::string key = Key(text, font, width, height);
  if (auto mask = Cache().Find(key)) return mask;
  Layout layout = MakeLayout(platform::GbkToUtf8(text), font, width);
  // Keep only the lines that fit whole: the mask ends at the bottom of the last of them.
  int shown_bottom = 0;
  PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    // Rounding up means a line that only partly reaches into the box counts as not fitting: with
    // height 30 and line bottoms at 14, 28 and 42, shown_bottom ends at 28.
    int bottom = PANGO_PIXELS_CEIL(logical.y + logical.height);
    // Later lines lie lower still, so the first line that does not fit ends the scan.
    if (bottom > height) break;
    shown_bottom = bottom;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  // The mask is as wide as the box; if even the first line does not fit, shown_bottom stays 0 and
  // the mask is empty.
  auto mask = Render(layout.get(), width, shown_bottom);
  Cache().Put(key, mask);
  return mask;
}

// Each channel moves toward the text colour by c/255, and alpha moves toward 255 by the same
// fraction: black text at c = 128 on opaque white gives 127 per channel, with alpha staying 255.
void Composite(platform::PixelView target, int x, int y, const Mask& mask, uint32_t argb,
               const Rect* clip) {
  if (mask.width <= 0 || mask.height <= 0) return;  // an empty text covers nothing
  const int r = static_cast<int>(argb >> 16 & 0xFF), g = static_cast<int>(argb >> 8 & 0xFF),
            b = static_cast<int>(argb & 0xFF);
  for (int my = 0; my < mask.height; ++my) {
    int ty = y + my;
    // Rows outside the target or outside the clip are skipped; the clip's bottom and right are
    // exclusive.
    if (ty < 0 || ty >= target.height || (clip && (ty < clip->top || ty >= clip->bottom))) continue;
    uint32_t* row = target.Row(ty);
    const uint8_t* cover = &mask.coverage[static_cast<size_t>(my) * mask.width];
    for (int mx = 0; mx < mask.width; ++mx) {
      int c = cover[mx];
      int tx = x + mx;
      // Zero coverage leaves the pixel untouched.
      if (c == 0 || tx < 0 || tx >= target.width ||
          (clip && (tx < clip->left || tx >= clip->right)))
        continue;
      uint32_t d = row[tx];
      int dr = static_cast<int>(d >> 16 & 0xFF), dg = static_cast<int>(d >> 8 & 0xFF),
          db = static_cast<int>(d & 0xFF);
      int da = static_cast<int>(d >> 24);
      int a = da + (255 - da) * c / 255;
      row[tx] = static_cast<uint32_t>(a) << 24 |
                static_cast<uint32_t>(dr + (r - dr) * c / 255) << 16 |
                static_cast<uint32_t>(dg + (g - dg) * c / 255) << 8 |
                static_cast<uint32_t>(db + (b - db) * c / 255);
    }
  }
}

}  // namespace

TextSize TextExtent(const std::string& text, const TFont& font) {
  // Measuring goes through the same cached mask, so a later RenderText of the same text and font
  // reuses it.
  auto mask = LineMask(text, font);
  return {mask->width, mask->height};
}

void RenderText(platform::PixelView target, int x, int y, const std::string& text,
                const TFont& font) {
  if (text.empty()) return;
  Composite(target, x, y, *LineMask(text, font), ColorToArgb(font.Color), nullptr);
}

void DrawTextWrapped(platform::PixelView target, const Rect& box, const std::string& text,
                     const TFont& font) {
  if (text.empty() || box.Empty()) return;
  Composite(target, box.left, box.top, *WrappedMask(text, font, box.Width(), box.Height()),
            ColorToArgb(font.Color), &box);
}

namespace {

TFont SkinFont(const platform::FontInfo& font) {
  return {.Face = font.face,
          .Size = font.size_points,
          .Color = static_cast<TColor>(font.color),
          .Bold = font.bold,
          .Underline = font.underline,
          .Pixels = font.size_pixels};
}

}  // namespace

void DrawPlatformText(platform::PixelView target, Rect box, const std::string& text,
                      const platform::FontInfo& font) {
  const TFont skin_font = SkinFont(font);
  auto mask = LineMask(text, skin_font);
  // Centres the line vertically: a box height of 20 and a mask height of 14 give top + 3; a mask
  // taller than the box starts at the top and is clipped to it.
  int y = box.top + std::max(0, (box.Height() - mask->height) / 2);
  Composite(target, box.left, y, *mask, ColorToArgb(skin_font.Color), &box);
}

platform::Size PlatformTextExtent(const std::string& text, const platform::FontInfo& font) {
  TextSize size = TextExtent(text, SkinFont(font));
  return {size.width, size.height};
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  // A solid brush first fills exactly the text's extent behind it; a clear brush draws only the
  // glyphs.
  if (BrushStyle == TBrushStyle::Solid) {
    TextSize size = TextExtent(text, Font);
    uint32_t fill = ColorToArgb(BrushColor);
    for (int row = y; row < y + size.height; ++row)
      raster_.HorzLine(x, row, x + size.width, fill);
  }
  RenderText(raster_.View(), x, y, text, Font);
}

void TCanvas::TextRect(const Rect& box, const std::string& text) {
  DrawTextWrapped(raster_.View(), box, text, Font);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  uint32_t pen = ColorToArgb(PenColor);
  if (BrushStyle == TBrushStyle::Solid) {
    uint32_t fill = ColorToArgb(BrushColor);
    // The fill leaves out the outline rows and columns, which are drawn over it afterwards.
    for (int y = y1 + 1; y < y2 - 1; ++y)
      raster_.HorzLine(x1 + 1, y, x2 - 1, fill);
  }
  raster_.HorzLine(x1, y1, x2, pen);
  raster_.HorzLine(x1, y2 - 1, x2, pen);
  for (int y = y1; y < y2; ++y) {
    // The side columns go through SetPixel directly, so each one is checked against the raster
    // first.
    if (y < 0 || y >= raster_.Height()) continue;
    if (x1 >= 0 && x1 < raster_.Width()) raster_.SetPixel(x1, y, pen);
    if (x2 - 1 >= 0 && x2 - 1 < raster_.Width()) raster_.SetPixel(x2 - 1, y, pen);
  }
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const platform::Region shape = platform::Region::RoundRect(x1, y1, x2, y2, 9, 9);
  // The inside span of each row, found by looking only at the corner columns: a frame line
  // draws two of these at every repaint, over most of the window.
  auto span = [&](int y) -> std::pair<int, int> {
    if (y < y1 || y >= y2) return {0, 0};
    int left = x1, right = x2;
    // Each side looks at no more than six columns, which covers the curve of the corners.
    while (left < right && left < x1 + 6 && !shape.Contains({left, y}))
      ++left;
    while (right > left && right > x2 - 6 && !shape.Contains({right - 1, y}))
      --right;
    return {left, right};
  };
  const uint32_t pen = ColorToArgb(PenColor), fill = ColorToArgb(BrushColor);
  // `above` starts outside the shape and is therefore empty, which makes the top row all outline.
  std::pair<int, int> above = span(y1 - 1), row = span(y1);
  for (int y = y1; y < y2; ++y) {
    std::pair<int, int> below = span(y + 1);
    // Interior pixels have all four neighbours inside; the rest of the span is outline.
    int inner_left = std::max({row.first + 1, above.first, below.first});
    int inner_right = std::min({row.second - 1, above.second, below.second});
    // On the top and bottom rows a neighbour is empty, so the inner span collapses and the whole
    // row is drawn in the pen colour.
    if (above.second <= above.first || below.second <= below.first) inner_right = inner_left;
    if (inner_right < inner_left) inner_right = inner_left;
    raster_.HorzLine(row.first, y, inner_left, pen);
    raster_.HorzLine(inner_right, y, row.second, pen);
    if (BrushStyle == TBrushStyle::Solid) raster_.HorzLine(inner_left, y, inner_right, fill);
    above = row;
    row = below;
  }
}

void TCanvas::FillRect(const Rect& rect) {
  const uint32_t fill = ColorToArgb(BrushColor);
  // Rows are clamped to the raster here; columns are handed to HorzLine as given.
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, raster_.Height()); ++y)
    raster_.HorzLine(rect.left, y, rect.right, fill);
}

void TCanvas::MoveTo(int x, int y) {
  pen_position_ = {x, y};
}

void TCanvas::LineTo(int x, int y) {
  const uint32_t pen = ColorToArgb(PenColor);
  int x0 = pen_position_.x, y0 = pen_position_.y;
  const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
  const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
  int error = dx + dy;
  // Bresenham: the loop stops on reaching the end point without drawing it, e.g. from 0,0 to 3,1
  // it sets 0,0, then 1,0, then 2,1; equal points draw nothing.
  while (x0 != x || y0 != y) {
    if (x0 >= 0 && x0 < raster_.Width() && y0 >= 0 && y0 < raster_.Height())
      raster_.SetPixel(x0, y0, pen);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
  pen_position_ = {x, y};
}

}  // namespace marvis
