/*
 * Composes a window from a background picture and a stack of layers, and routes mouse input to
 * those layers. Any layer change invalidates the whole surface. Repaint rebuilds the buffer only
 * when it is dirty: plain colour, then the background picture, then each visible layer in list
 * order. The mouse goes to the topmost layer that accepts events; a layer pressed on holds the
 * mouse until every button is up, and the layer under the pointer is tracked so it gets
 * MouseLeave.
 */
#include "skin/surface.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace marvis {
namespace {

constexpr uint32_t kPlainBackground = 0xFFF0F0F0;  // where the background picture does not reach

// Any button other than left or right counts as middle.
ShiftState ButtonBit(MouseButton button) {
  return button == MouseButton::Left    ? platform::kLeftButton
         : button == MouseButton::Right ? platform::kRightButton
                                        : platform::kMiddleButton;
}

}  // namespace

void TSurfaceLayer::SetLocation(const Rect& location) {
  location_ = location;
  Changed();
}

void TSurfaceLayer::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

// A change to one layer redraws the whole surface, not just that layer's rectangle.
void TSurfaceLayer::Changed() {
  surface_.Invalidate();
}

// The bitmap is stretched to the layer's location by Draw, and is blended or copied according to
// the bitmap's own DrawMode.
void TRasterLayer::Paint(TRaster32& buffer) {
  if (bitmap_.Empty()) return;
  buffer.Draw(Location(), Rect::FromSize(0, 0, bitmap_.Width(), bitmap_.Height()), bitmap_);
}

TLayeredSurface::TLayeredSurface(platform::Desktop& desktop, platform::Window& host)
    : desktop_(desktop) {
  platform::WindowOptions options;
  options.name = host.Name() + ".Surface";
  options.parent = &host;
  options.bounds = Rect::FromSize(0, 0, host.Bounds().Width(), host.Bounds().Height());
  options.class_name = "TLayeredSurface";
  window_ = desktop.MakeWindow(options, *this);
  buffer_.DrawMode = TDrawMode::Opaque;
}

// The mouse pointers are cleared before the layers are destroyed, so neither points at a freed
// layer.
TLayeredSurface::~TLayeredSurface() {
  holder_ = nullptr;
  pointed_ = nullptr;
  layers_.clear();
  window_.reset();
}

void TLayeredSurface::SetBounds(int left, int top, int width, int height) {
  window_->SetBounds(Rect::FromSize(left, top, width, height));
  Invalidate();
}

void TLayeredSurface::Invalidate() {
  dirty_ = true;
  if (window_) window_->Invalidate();
}

// A layer not owned by this surface is ignored. LayerRemoving runs while the layer still exists,
// and the layer is taken out of the list before it is destroyed.
void TLayeredSurface::RemoveLayer(TSurfaceLayer* layer) {
  auto it = std::find_if(layers_.begin(), layers_.end(), [&](auto& l) { return l.get() == layer; });
  if (it == layers_.end()) return;
  if (holder_ == layer) holder_ = nullptr;
  if (pointed_ == layer) pointed_ = nullptr;
  LayerRemoving(layer);
  std::unique_ptr<TSurfaceLayer> owned = std::move(*it);
  layers_.erase(it);
  owned.reset();
  Invalidate();
}

// A buffer that is not dirty is returned as last composed. SetSize is a no-op at the same size.
TRaster32& TLayeredSurface::Repaint() {
  const int w = std::max(Width(), 0), h = std::max(Height(), 0);
  buffer_.SetSize(w, h);
  if (!dirty_) return buffer_;
  // The plain colour only where the background does not reach, then the background itself.
  const int bw = std::min(bitmap_.Width(), w), bh = std::min(bitmap_.Height(), h);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = buffer_.Bits() + static_cast<size_t>(y) * w;
    if (y < bh) {
      std::memcpy(row, bitmap_.Bits() + static_cast<size_t>(y) * bitmap_.Width(),
                  static_cast<size_t>(bw) * 4);
      std::fill(row + bw, row + w, kPlainBackground);
    } else {
      std::fill(row, row + w, kPlainBackground);
    }
  }
  // List order is painting order, so later layers cover earlier ones.
  for (const auto& layer : layers_)
    if (layer->Visible()) layer->Paint(buffer_);
  dirty_ = false;
  return buffer_;
}

// The copy is clipped to the smaller of the target and the buffer, and every pixel is made opaque.
void TLayeredSurface::OnPaint(platform::PixelView target) {
  TRaster32& buffer = Repaint();
  const int w = std::min(target.width, buffer.Width()),
            h = std::min(target.height, buffer.Height());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      target.Row(y)[x] = buffer.Pixel(x, y) | 0xFF000000u;
}

// Searched from the end of the list, so the layer painted on top wins. Layers with MouseEvents off
// let the mouse through to the ones below.
TSurfaceLayer* TLayeredSurface::TopmostAt(int x, int y) const {
  for (auto it = layers_.rbegin(); it != layers_.rend(); ++it)
    if ((*it)->MouseEvents && (*it)->HitTest(x, y)) return it->get();
  return nullptr;
}

// Only the first press picks the holder. Further presses while a button is still down go to the
// same layer.
void TLayeredSurface::OnMouseDown(MouseButton button, ShiftState shift, platform::Point p) {
  if (!holder_) holder_ = TopmostAt(p.x, p.y);
  buttons_ |= ButtonBit(button);
  if (holder_) holder_->MouseDown(button, shift, p.x, p.y);
  SurfaceMouseDown(button, shift, p.x, p.y);
}

// MouseLeave is sent before the move is delivered. While a layer holds the mouse, it gets the
// moves even outside its area.
void TLayeredSurface::OnMouseMove(ShiftState shift, platform::Point p) {
  TSurfaceLayer* under = TopmostAt(p.x, p.y);
  if (under != pointed_) {
    TSurfaceLayer* left = std::exchange(pointed_, under);
    if (left) left->MouseLeave();
  }
  if (TSurfaceLayer* target = holder_ ? holder_ : under) target->MouseMove(shift, p.x, p.y);
  SurfaceMouseMove(shift, p.x, p.y);
}

void TLayeredSurface::OnMouseUp(MouseButton button, ShiftState shift, platform::Point p) {
  // The target is chosen before the holder is released, so the last button-up still reaches the
  // layer that was pressed.
  TSurfaceLayer* target = holder_ ? holder_ : TopmostAt(p.x, p.y);
  buttons_ &= ~ButtonBit(button);
  if (buttons_ == 0) holder_ = nullptr;
  if (target) target->MouseUp(button, shift, p.x, p.y);
  SurfaceMouseUp(button, shift, p.x, p.y);
}

// One entry per layer, in painting order.
std::vector<platform::ControlInfo> TLayeredSurface::DescribeControls() const {
  std::vector<platform::ControlInfo> controls;
  for (const auto& layer : layers_)
    controls.push_back(layer->Describe());
  return controls;
}

}  // namespace marvis
