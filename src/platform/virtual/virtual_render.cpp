// Composites the virtual desktop into images: each window paints itself, children are drawn
// into their parents, top-level windows onto the screen in z-order (framed ones inside the
// desktop's frame), with regions and opacity. The standard controls are drawn here too.
#include <algorithm>

#include "platform/virtual/virtual_controls.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {
namespace {

constexpr uint32_t kDesktopColour = 0xFF2F5D8A;
constexpr uint32_t kWindowColour = 0xFFF0F0F0;
constexpr uint32_t kEditFrameColour = 0xFF7A7A7A;
// The standard controls' and the frame's three-dimensional look.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kFace = 0xFFE1E1E1;
constexpr uint32_t kLight = 0xFFF4F4F4;
constexpr uint32_t kShadow = 0xFFA0A0A0;
constexpr uint32_t kDarkShadow = 0xFF696969;
constexpr uint32_t kHighlight = 0xFF0078D7;  // the filled part of a progress bar
constexpr uint32_t kFrameFace = 0xFFD4D0C8;
constexpr int kScrollBarWidth = 16;
const char* const kSongTi = "\xCB\xCE\xCC\xE5";  // 宋体

// TColor keeps red in the low byte and blue in the third, so the red and blue bytes are swapped
// and the alpha forced opaque; for example, TColor 0x0000FF (red) becomes 0xFFFF0000.
uint32_t Argb(uint32_t tcolor) {
  return 0xFF000000u | (tcolor & 0xFF) << 16 | (tcolor & 0xFF00) | (tcolor >> 16 & 0xFF);
}

// Clips the rectangle to the view first, so callers may pass rectangles that run off any edge or
// start at negative coordinates; rows outside the view are never touched.
void FillRect(PixelView view, Rect r, uint32_t argb) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, view.width);
  r.bottom = std::min(r.bottom, view.height);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(view.Row(y) + r.left, view.Row(y) + r.right, argb);
}

// A one-pixel outline lying just inside `r`, drawn as four strips that overlap at the corners.
void Frame(PixelView view, Rect r, uint32_t argb) {
  FillRect(view, {r.left, r.top, r.right, r.top + 1}, argb);
  FillRect(view, {r.left, r.bottom - 1, r.right, r.bottom}, argb);
  FillRect(view, {r.left, r.top, r.left + 1, r.bottom}, argb);
  FillRect(view, {r.right - 1, r.top, r.right, r.bottom}, argb);
}

// Moves each colour channel of `dst` toward `src` by alpha/255, with integer division truncating;
// for example, d=0, s=255, alpha=128 gives 128. The result is always opaque, whatever alpha `src`
// carried.
uint32_t Blend(uint32_t dst, uint32_t src, uint32_t alpha) {
  auto channel = [&](int shift) {
    int d = static_cast<int>(dst >> shift & 0xFF), s = static_cast<int>(src >> shift & 0xFF);
    return static_cast<uint32_t>(d + (s - d) * static_cast<int>(alpha) / 255) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// A negative `by` grows the rectangle instead.
Rect Inset(Rect r, int by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A one-pixel edge: lit from the top left.
void Edge(PixelView view, Rect r, uint32_t top_left, uint32_t bottom_right) {
  // Top and left are filled before bottom and right, so the bottom-right colour wins at the
  // top-right and bottom-left corners.
  FillRect(view, {r.left, r.top, r.right, r.top + 1}, top_left);
  FillRect(view, {r.left, r.top, r.left + 1, r.bottom}, top_left);
  FillRect(view, {r.left, r.bottom - 1, r.right, r.bottom}, bottom_right);
  FillRect(view, {r.right - 1, r.top, r.right, r.bottom}, bottom_right);
}

// Two nested edges: the outer one goes from white to dark shadow and the inner one from light to
// shadow, so the face looks raised.
void RaisedFace(PixelView view, Rect r, uint32_t face) {
  FillRect(view, r, face);
  Edge(view, r, kWhite, kDarkShadow);
  Edge(view, Inset(r, 1), kLight, kShadow);
}

// A small solid triangle pointing up or down, centred in `box`.
void Arrow(PixelView view, Rect box, bool up, uint32_t argb) {
  // Rows are 1, 3, 5 and 7 pixels wide; pointing up, row i sits at cy-2+i so the point is on top,
  // and pointing down the rows run upward from cy+1.
  const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (int i = 0; i < 4; ++i) {
    const int y = up ? cy - 2 + i : cy + 1 - i;
    FillRect(view, {cx - i, y, cx + i + 1, y + 1}, argb);
  }
}

// Pastes `image` into `into` at `at`, within the region (in the image's pixels) when given.
void Paste(Image& into, const Image& image, Point at, uint8_t opacity,
           const std::optional<Region>& region) {
  // Target pixels outside `into` are skipped. The region is tested in the image's own coordinates,
  // not at `at`. At full opacity a pixel is copied and made opaque; otherwise it is blended over
  // what `into` already holds.
  for (int y = 0; y < image.height; ++y) {
    int ty = at.y + y;
    if (ty < 0 || ty >= into.height) continue;
    for (int x = 0; x < image.width; ++x) {
      int tx = at.x + x;
      if (tx < 0 || tx >= into.width) continue;
      if (region && !region->Contains({x, y})) continue;
      uint32_t& dst = into.pixels[static_cast<size_t>(ty) * into.width + tx];
      dst = opacity == 255 ? (image.At(x, y) | 0xFF000000u) : Blend(dst, image.At(x, y), opacity);
    }
  }
}

// Kinds that draw only their marks, over whatever the window shows beneath them.
bool ShowsWindowThrough(VirtualNode::Kind kind) {
  // RenderAlone prefills these kinds with the pixels beneath them instead of the window colour.
  return kind == VirtualNode::Kind::Picture || kind == VirtualNode::Kind::Label ||
         kind == VirtualNode::Kind::Group;
}

// A memo's lines, scrolled so the last one shows: 1-pixel frame, 1 pixel above the first line,
// 2 pixels left of the text.
struct MemoLayout {
  // Never below 1, so the division in LayOutMemo is always defined.
  int line_height = 0;
  int first = 0;  // the first line shown
  int shown = 0;  // how many are wholly in view
  bool scroll_bar = false;
  Rect text;  // where lines are drawn
  Rect bar;   // the scroll bar, when there is one
};

// For example, with height 60 and line height 14, fit = (60-4)/14 = 4. Six lines then give a
// scroll bar with first=2 and shown=4, while three lines give first=0 and shown=3. The 4 pixels
// are the frame and padding above and below.
MemoLayout LayOutMemo(const VirtualNode& memo, int line_height) {
  MemoLayout layout;
  const int width = memo.bounds.Width(), height = memo.bounds.Height();
  layout.line_height = std::max(line_height, 1);
  const int fit = std::max(0, (height - 4) / layout.line_height);
  const int count = static_cast<int>(memo.lines.size());
  layout.scroll_bar = count > fit;
  layout.first = layout.scroll_bar ? count - fit : 0;
  layout.shown = count - layout.first;
  // The scroll bar sits inside the one-pixel frame on the right; when there is one, the text stops
  // at its left edge.
  layout.bar = {width - 1 - kScrollBarWidth, 1, width - 1, height - 1};
  layout.text = {3, 2, layout.scroll_bar ? layout.bar.left : width - 2, height - 2};
  return layout;
}

}  // namespace

// Uses the configured measurer when there is one. Otherwise it matches RenderText's fallback
// blocks: a byte of 0x81 or more with a byte after it is one wide two-byte character of 10 pixels,
// and any other byte is 5 pixels, each followed by a 2-pixel gap that is dropped at the end. For
// example, "ab" gives (7+7)-2 = 12.
Size VirtualDesktop::MeasureText(const std::string& text, const FontInfo& font) const {
  if (config_.text_extent) return config_.text_extent(text, font);
  // As the blocks that stand for text without a renderer.
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wide = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    width += (wide ? 10 : 5) + 2;
    if (wide) ++i;
  }
  // Points are converted at 96 pixels per inch, rounded; for example, 9 points gives (864+36)/72 =
  // 12 pixels, and the height is max(14, 14) = 14.
  const int pixels = font.size_pixels > 0 ? font.size_pixels : (font.size_points * 96 + 36) / 72;
  return {std::max(width - 2, 0), std::max(14, pixels + 2)};
}

// Uses the same layout and line height as the Memo drawing, so the two agree on which lines show.
// It returns the index of the last line in view, or -1 when none fit, and whether a scroll bar is
// drawn.
MemoView VirtualDesktop::MemoViewOf(const VirtualNode& memo) const {
  const MemoLayout layout = LayOutMemo(memo, MeasureText("", memo.font).height);
  return {layout.shown > 0 ? layout.first + layout.shown - 1 : -1, layout.scroll_bar};
}

void VirtualDesktop::RenderText(PixelView target, Rect box, const std::string& text,
                                const FontInfo& font) const {
  if (config_.text_renderer) {
    config_.text_renderer(target, box, text, font);
    return;
  }
  // No text renderer: one small block per character, so a screenshot still shows where text is.
  int x = box.left;
  // Stops once the pen reaches the box's right edge. Blocks are 8 pixels tall from box.top+3 and
  // clipped to the box; spaces advance the pen but draw nothing. The font colour is a TColor, so
  // it goes through Argb.
  for (size_t i = 0; i < text.size() && x < box.right; ++i) {
    bool wide = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    int w = wide ? 10 : 5;
    if (text[i] != ' ')
      FillRect(target,
               {x, box.top + 3, std::min(x + w, box.right), std::min(box.top + 11, box.bottom)},
               Argb(font.color));
    x += w + 2;
    if (wide) ++i;
  }
}

// Draws into a view the size of the node. Kinds not listed draw nothing and keep the prefilled
// pixels.
void VirtualDesktop::RenderStandardControl(const VirtualNode* node, PixelView view) {
  const Rect all{0, 0, view.width, view.height};
  switch (node->kind) {
    case VirtualNode::Kind::Picture: {
      // 1:1 from the top-left corner, clipped; what the picture leaves transparent shows the
      // window.
      const Image& picture = node->picture;
      for (int y = 0; y < std::min(view.height, picture.height); ++y)
        for (int x = 0; x < std::min(view.width, picture.width); ++x) {
          const uint32_t src = picture.At(x, y);
          uint32_t& dst = view.Row(y)[x];
          // Blends by the picture's own alpha byte, so alpha 0 leaves the window's pixels that
          // RenderAlone copied in.
          dst = Blend(dst, src, src >> 24);
        }
      break;
    }
    case VirtualNode::Kind::Memo: {
      FillRect(view, all, kWhite);
      // Dark on the top left and white on the bottom right, the reverse of a raised face.
      Edge(view, all, kShadow, kWhite);  // sunken
      const MemoLayout layout = LayOutMemo(*node, MeasureText("", node->font).height);
      for (int i = 0; i < layout.shown; ++i) {
        const int y = layout.text.top + i * layout.line_height;
        RenderText(view, {layout.text.left, y, layout.text.right, y + layout.line_height},
                   node->lines[static_cast<size_t>(layout.first + i)], node->font);
      }
      if (!layout.scroll_bar) break;
      // Scrolled to the end: the thumb sits at the bottom of the track.
      const Rect bar = layout.bar;
      FillRect(view, bar, kLight);
      // Each arrow box is at most half the bar, so the two boxes never overlap on a short memo.
      const int arrow = std::min(kScrollBarWidth, bar.Height() / 2);
      const Rect up{bar.left, bar.top, bar.right, bar.top + arrow};
      const Rect down{bar.left, bar.bottom - arrow, bar.right, bar.bottom};
      for (const Rect& box : {up, down}) {
        RaisedFace(view, box, kFace);
        Arrow(view, box, &box == &up, 0xFF404040);
      }
      const int track = down.top - up.bottom;
      const int count = static_cast<int>(node->lines.size());
      // The thumb is the shown share of the track, at least 8 pixels; for example, track 40 with 4
      // of 6 lines shown gives 40*4/6 = 26. It is drawn only when it fits.
      const int thumb = std::max(8, track * layout.shown / std::max(count, 1));
      if (track >= thumb)
        RaisedFace(view, {bar.left, down.top - thumb, bar.right, down.top}, kFace);
      break;
    }
    case VirtualNode::Kind::Label:
      RenderText(view, all, node->caption, node->font);
      break;
    case VirtualNode::Kind::Group: {
      // An etched frame whose top edge runs through the middle of the caption, which
      // interrupts it.
      const Size text = MeasureText(node->caption, node->font);
      // The frame's top edge sits at half the caption's height. Between gap_left and gap_right the
      // top edge is left out for the caption; with an empty caption the two are equal and the gap
      // closes.
      const int top = text.height / 2, w = view.width, h = view.height;
      const int gap_left = 6, gap_right = node->caption.empty() ? gap_left : 8 + text.width + 2;
      // The white pass is offset one pixel down and right and then drawn over by the shadow pass,
      // which gives the etched double line.
      for (const auto& [offset, argb] : {std::pair{1, kWhite}, std::pair{0, kShadow}}) {
        const int l = offset, t = top + offset, r = w - 1 + offset, b = h - 1 + offset;
        FillRect(view, {l, t, gap_left, t + 1}, argb);
        FillRect(view, {gap_right, t, r, t + 1}, argb);
        FillRect(view, {l, b - 1, r, b}, argb);
        FillRect(view, {l, t, l + 1, b}, argb);
        FillRect(view, {r - 1, t, r, b}, argb);
      }
      RenderText(view, {8, 0, 8 + text.width, text.height}, node->caption, node->font);
      break;
    }
    case VirtualNode::Kind::Progress: {
      FillRect(view, all, 0xFFE6E6E6);
      Frame(view, all, 0xFFBCBCBC);
      // A max of zero or less draws no bar, which avoids the division.
      if (node->max > 0) {
        const int64_t inner = std::max(view.width - 2, 0);
        // Widened to 64 bits so that width times position cannot overflow; for example, width 102,
        // position 30 and max 100 fill 100*30/100 = 30 pixels.
        const int filled = static_cast<int>(inner * node->position / node->max);
        FillRect(view, {1, 1, 1 + filled, view.height - 1}, kHighlight);
      }
      break;
    }
    case VirtualNode::Kind::Button: {
      // A pressed button draws its face sunken and its caption one pixel down and to the right.
      const int shift = node->pressed ? 1 : 0;
      if (node->pressed) {
        FillRect(view, all, kFace);
        Frame(view, all, kDarkShadow);
        Edge(view, Inset(all, 1), kShadow, kFace);
      } else {
        RaisedFace(view, all, kFace);
      }
      if (focused_ == node) {  // a dotted focus rectangle
        const Rect f = Inset(all, 3);
        // Every other pixel along the edges of a rectangle inset by 3 gives the dotted look.
        for (int x = f.left; x < f.right; x += 2) {
          FillRect(view, {x, f.top, x + 1, f.top + 1}, 0xFF000000);
          FillRect(view, {x, f.bottom - 1, x + 1, f.bottom}, 0xFF000000);
        }
        for (int y = f.top; y < f.bottom; y += 2) {
          FillRect(view, {f.left, y, f.left + 1, y + 1}, 0xFF000000);
          FillRect(view, {f.right - 1, y, f.right, y + 1}, 0xFF000000);
        }
      }
      const Size text = MeasureText(node->caption, node->font);
      // Centred across the width, with the text box cut off 2 pixels short of the right edge.
      const int x = (view.width - text.width) / 2 + shift;
      const Rect box{x, shift, std::min(x + text.width, view.width - 2), view.height + shift};
      if (node->enabled) {
        RenderText(view, box, node->caption, node->font);
        break;
      }
      // Greyed, etched into the face.
      FontInfo font = node->font;
      // These colours are TColor values, converted inside RenderText: a white copy one pixel down
      // and right with grey on top.
      font.color = 0xFFFFFF;
      RenderText(view, {box.left + 1, box.top + 1, box.right + 1, box.bottom + 1}, node->caption,
                 font);
      font.color = 0xA0A0A0;
      RenderText(view, box, node->caption, font);
      break;
    }
    default:
      break;
  }
}

Image VirtualDesktop::RenderAlone(const VirtualNode* node, const Image* under, Point at) {
  // Zero or negative bounds give an empty image, which is returned before anything is painted.
  Image image(node->bounds.Width() > 0 ? node->bounds.Width() : 0,
              node->bounds.Height() > 0 ? node->bounds.Height() : 0, kWindowColour);
  if (image.width == 0 || image.height == 0) return image;
  // Only where `under` covers the point: `at` is this node's position inside `under`, so
  // see-through kinds start from what lies beneath them.
  if (under && ShowsWindowThrough(node->kind))
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (Rect::FromSize(0, 0, under->width, under->height).Contains({at.x + x, at.y + y}))
          image.pixels[static_cast<size_t>(y) * image.width + x] = under->At(at.x + x, at.y + y);
  PixelView view = image.View();
  Rect all{0, 0, image.width, image.height};
  switch (node->kind) {
    case VirtualNode::Kind::Window:
      if (node->listener) node->listener->OnPaint(view);
      break;
    case VirtualNode::Kind::Edit: {
      FillRect(view, all, node->enabled ? Argb(node->background) : 0xFFE0E0E0);
      // Masks byte by byte, so a two-byte character shows two mask characters.
      std::string shown =
          node->password_char ? std::string(node->text.size(), node->password_char) : node->text;
      RenderText(view, {3, 0, all.right - 1, all.bottom}, shown, node->font);
      // A one-pixel bar near the right edge marks the focused edit box.
      if (focused_ == node)
        FillRect(view, {all.right - 3, 1, all.right - 2, all.bottom - 1}, 0xFF000000);
      // The border is drawn last, so text that runs wide cannot cover it.
      if (node->border) Frame(view, all, kEditFrameColour);
      break;
    }
    case VirtualNode::Kind::Browser:
      FillRect(view, all, 0xFFFFFFFF);
      FillRect(view, {0, 0, all.right, 18}, 0xFFF3F6FA);
      RenderText(view, {6, 2, all.right - 4, 16}, node->address,
                 FontInfo{.face = kSongTi, .size_points = 9, .color = 0x808080});
      Frame(view, all, 0xFFC8CDD4);
      break;
    case VirtualNode::Kind::Foreign:
      FillRect(view, all, 0xFFFAFAFA);
      FillRect(view, {0, 0, all.right, 22}, 0xFF4A6EA8);
      RenderText(view, {8, 4, all.right - 6, 20}, node->caption,
                 FontInfo{.face = kSongTi, .size_points = 9, .color = 0xFFFFFF});
      RenderText(view, {8, 28, all.right - 6, 44}, node->address,
                 FontInfo{.face = kSongTi, .size_points = 9, .color = 0x404040});
      Frame(view, all, 0xFF505050);
      break;
    default:
      RenderStandardControl(node, view);
      break;
  }
  // Children are drawn in list order, so later ones cover earlier ones. Their bounds are relative
  // to this node, and each child's opacity and region apply.
  for (const VirtualNode* child : node->children)
    if (child->visible)
      RenderNode(child, image, {child->bounds.left, child->bounds.top}, child->opacity);
  return image;
}

void VirtualDesktop::RenderNode(const VirtualNode* node, Image& into, Point at, uint8_t opacity) {
  // Passes `into` as the backdrop, so a see-through node picks up whatever has been drawn at its
  // position so far.
  Paste(into, RenderAlone(node, &into, at), at, opacity, node->region);
}

void VirtualDesktop::RenderFrame(const VirtualNode* window, Image& screen) {
  // The frame image spans the whole outer rectangle, including the client area, which RenderScreen
  // then covers by drawing the window after the frame.
  const VirtualFrame frame(window->bounds);
  const Point origin{frame.outer.left, frame.outer.top};
  auto local = [&](Rect r) {
    return Rect{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  };
  Image image(frame.outer.Width(), frame.outer.Height(), kFrameFace);
  PixelView view = image.View();
  const Rect all{0, 0, image.width, image.height};
  Edge(view, all, kFrameFace, 0xFF404040);
  Edge(view, Inset(all, 1), kWhite, 0xFF808080);

  // The caption bar: a gradient, brighter for the active window.
  const Rect bar = local(frame.bar);
  const bool active = active_ == window;
  const uint32_t from = active ? 0xFF0A246A : 0xFF808080, to = active ? 0xFFA6CAF0 : 0xFFC0C0C0;
  for (int x = bar.left; x < bar.right; ++x)
    FillRect(view, {x, bar.top, x + 1, bar.bottom},
             Blend(from, to, static_cast<uint32_t>(255 * (x - bar.left) / bar.Width())));
  const Rect minimize = local(frame.minimize_box), close = local(frame.close_box);
  // The caption stops 4 pixels short of the minimise box.
  RenderText(view, {bar.left + 4, bar.top, minimize.left - 4, bar.bottom}, window->caption,
             FontInfo{.face = kSongTi, .color = 0xFFFFFF, .bold = true, .size_pixels = 12});

  for (const Rect& box : {minimize, close})
    RaisedFace(view, box, kFrameFace);
  // A short black bar near the foot of the minimise box.
  FillRect(view, {minimize.left + 4, minimize.bottom - 5, minimize.left + 10, minimize.bottom - 3},
           0xFF000000);
  // Two diagonals, each two pixels wide over 7 rows, one running down-right and the other
  // down-left, which cross in the middle.
  for (int i = 0; i < 7; ++i) {  // the close box's cross, two pixels thick
    const int x = close.left + 4, y = close.top + 3 + i;
    FillRect(view, {x + i, y, x + i + 2, y + 1}, 0xFF000000);
    FillRect(view, {x + 6 - i, y, x + 8 - i, y + 1}, 0xFF000000);
  }
  // Gets the window's opacity but not its region.
  Paste(screen, image, origin, window->opacity, std::nullopt);
}

Image VirtualDesktop::RenderScreen() {
  Image screen(config_.screen.width, config_.screen.height, kDesktopColour);
  // Drawn in list order, each pasted over the ones before it; invisible and minimised windows are
  // skipped.
  for (const VirtualNode* node : top_levels_) {
    if (!node->visible || node->minimized) continue;
    // The frame must go first so that the window's own image covers the client area inside it.
    if (node->IsFramed()) RenderFrame(node, screen);
    RenderNode(node, screen, {node->bounds.left, node->bounds.top}, node->opacity);
  }
  return screen;
}

Image VirtualDesktop::ScreenshotWindow(WindowHandle window) {
  VirtualNode* node = Find(window);
  // An unknown handle throws instead of returning an empty image.
  if (!node) throw std::invalid_argument("no such window");
  // Rendered with no backdrop, so see-through kinds start from the plain window colour.
  Image image = RenderAlone(node);
  // Pixels outside the region become 0, fully transparent, whereas on screen they are only left
  // undrawn.
  if (node->region)
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (!node->region->Contains({x, y}))
          image.pixels[static_cast<size_t>(y) * image.width + x] = 0;
  return image;
}

}  // namespace marvis::platform
