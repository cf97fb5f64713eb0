// Composites the virtual desktop into images: each window paints itself, children are drawn
// into their parents, top-level windows onto the screen in z-order, with regions and opacity.
#include <algorithm>

#include "platform/virtual/virtual_controls.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {
namespace {

constexpr uint32_t kDesktopColour = 0xFF2F5D8A;
constexpr uint32_t kWindowColour = 0xFFF0F0F0;
constexpr uint32_t kEditFrameColour = 0xFF7A7A7A;

uint32_t Argb(uint32_t tcolor) {
  return 0xFF000000u | (tcolor & 0xFF) << 16 | (tcolor & 0xFF00) | (tcolor >> 16 & 0xFF);
}

void FillRect(PixelView view, Rect r, uint32_t argb) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, view.width);
  r.bottom = std::min(r.bottom, view.height);
  for (int y = r.top; y < r.bottom; ++y)
    std::fill(view.Row(y) + r.left, view.Row(y) + r.right, argb);
}

void Frame(PixelView view, Rect r, uint32_t argb) {
  FillRect(view, {r.left, r.top, r.right, r.top + 1}, argb);
  FillRect(view, {r.left, r.bottom - 1, r.right, r.bottom}, argb);
  FillRect(view, {r.left, r.top, r.left + 1, r.bottom}, argb);
  FillRect(view, {r.right - 1, r.top, r.right, r.bottom}, argb);
}

uint32_t Blend(uint32_t dst, uint32_t src, uint32_t alpha) {
  auto channel = [&](int shift) {
    int d = static_cast<int>(dst >> shift & 0xFF), s = static_cast<int>(src >> shift & 0xFF);
    return static_cast<uint32_t>(d + (s - d) * static_cast<int>(alpha) / 255) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace

void VirtualDesktop::RenderText(PixelView target, Rect box, const std::string& text,
                                const FontInfo& font) const {
  if (config_.text_renderer) {
    config_.text_renderer(target, box, text, font);
    return;
  }
  // No text renderer: one small block per character, so a screenshot still shows where text is.
  int x = box.left;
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

Image VirtualDesktop::RenderAlone(const VirtualNode* node) {
  Image image(node->bounds.Width() > 0 ? node->bounds.Width() : 0,
              node->bounds.Height() > 0 ? node->bounds.Height() : 0, kWindowColour);
  if (image.width == 0 || image.height == 0) return image;
  PixelView view = image.View();
  Rect all{0, 0, image.width, image.height};
  switch (node->kind) {
    case VirtualNode::Kind::Window:
      if (node->listener) node->listener->OnPaint(view);
      break;
    case VirtualNode::Kind::Edit: {
      FillRect(view, all, node->enabled ? Argb(node->background) : 0xFFE0E0E0);
      std::string shown =
          node->password_char ? std::string(node->text.size(), node->password_char) : node->text;
      RenderText(view, {1, 0, all.right - 1, all.bottom}, shown, node->font);
      if (focused_ == node)
        FillRect(view, {all.right - 3, 1, all.right - 2, all.bottom - 1}, 0xFF000000);
      if (node->border) Frame(view, all, kEditFrameColour);
      break;
    }
    case VirtualNode::Kind::Browser:
      FillRect(view, all, 0xFFFFFFFF);
      FillRect(view, {0, 0, all.right, 18}, 0xFFF3F6FA);
      RenderText(view, {4, 2, all.right - 4, 16}, node->address, FontInfo{"宋体", 9, 0x808080});
      Frame(view, all, 0xFFC8CDD4);
      break;
    case VirtualNode::Kind::Foreign:
      FillRect(view, all, 0xFFFAFAFA);
      FillRect(view, {0, 0, all.right, 22}, 0xFF4A6EA8);
      RenderText(view, {6, 4, all.right - 6, 20}, node->caption, FontInfo{"宋体", 9, 0xFFFFFF});
      RenderText(view, {6, 28, all.right - 6, 44}, node->address, FontInfo{"宋体", 9, 0x404040});
      Frame(view, all, 0xFF505050);
      break;
  }
  for (const VirtualNode* child : node->children)
    if (child->visible)
      RenderNode(child, image, {child->bounds.left, child->bounds.top}, child->opacity);
  return image;
}

void VirtualDesktop::RenderNode(const VirtualNode* node, Image& into, Point at, uint8_t opacity) {
  Image image = RenderAlone(node);
  for (int y = 0; y < image.height; ++y) {
    int ty = at.y + y;
    if (ty < 0 || ty >= into.height) continue;
    for (int x = 0; x < image.width; ++x) {
      int tx = at.x + x;
      if (tx < 0 || tx >= into.width) continue;
      if (node->region && !node->region->Contains({x, y})) continue;
      uint32_t& dst = into.pixels[static_cast<size_t>(ty) * into.width + tx];
      dst = opacity == 255 ? (image.At(x, y) | 0xFF000000u) : Blend(dst, image.At(x, y), opacity);
    }
  }
}

Image VirtualDesktop::RenderScreen() {
  Image screen(config_.screen.width, config_.screen.height, kDesktopColour);
  for (const VirtualNode* node : top_levels_)
    if (node->visible && !node->minimized)
      RenderNode(node, screen, {node->bounds.left, node->bounds.top}, node->opacity);
  return screen;
}

Image VirtualDesktop::ScreenshotWindow(WindowHandle window) {
  VirtualNode* node = Find(window);
  if (!node) throw std::invalid_argument("no such window");
  Image image = RenderAlone(node);
  if (node->region)
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (!node->region->Contains({x, y}))
          image.pixels[static_cast<size_t>(y) * image.width + x] = 0;
  return image;
}

}  // namespace marvis::platform
