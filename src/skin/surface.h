// TLayeredSurface: a child window that shows a background raster and, over it, an ordered list
// of layers that paint themselves and receive the mouse events that fall on them.
//
// Any change to a layer or to the background repaints the whole surface at the next paint.
// Mouse routing: a press goes to the topmost layer under the point that accepts it, which
// then holds the mouse until no button is left pressed, so it also gets the release of a
// press that began on it when the pointer has left it. A move from one layer to another place
// tells the layer it left (MouseLeave) before the move goes out.
#pragma once

#include <memory>
#include <vector>

#include "platform/api/desktop.h"
#include "skin/raster.h"

namespace marvis {

using platform::MouseButton;
using platform::ShiftState;

class TLayeredSurface;

class TSurfaceLayer {
 public:
  explicit TSurfaceLayer(TLayeredSurface& surface) : surface_(surface) {}
  virtual ~TSurfaceLayer() = default;
  TSurfaceLayer(const TSurfaceLayer&) = delete;
  TSurfaceLayer& operator=(const TSurfaceLayer&) = delete;

  const Rect& Location() const { return location_; }
  void SetLocation(const Rect& location);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool MouseEvents = true;
  TLayeredSurface& Surface() const { return surface_; }

  // Asks the surface to repaint.
  void Changed();

  virtual bool HitTest(int x, int y) const { return location_.Contains({x, y}); }
  virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y) {
    (void)button, (void)shift, (void)x, (void)y;
  }
  virtual void MouseMove(ShiftState shift, int x, int y) { (void)shift, (void)x, (void)y; }
  virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y) {
    (void)button, (void)shift, (void)x, (void)y;
  }
  // The pointer has moved from this layer to another place on the surface.
  virtual void MouseLeave() {}
  virtual void Paint(TRaster32& buffer) { (void)buffer; }
  // For automation and tests.
  virtual platform::ControlInfo Describe() const { return {"", "layer", location_, {}}; }

 private:
  TLayeredSurface& surface_;
  Rect location_{0, 0, 64, 64};
  bool visible_ = true;
};

// A layer that owns one raster and draws it stretched onto its location.
class TRasterLayer : public TSurfaceLayer {
 public:
  explicit TRasterLayer(TLayeredSurface& surface) : TSurfaceLayer(surface) {
    bitmap_.DrawMode = TDrawMode::Blend;
  }
  TRaster32& Bitmap() { return bitmap_; }
  void Paint(TRaster32& buffer) override;

 private:
  TRaster32 bitmap_;
};

class TLayeredSurface : public platform::WindowListener {
 public:
  // A child window of `host`, hidden until Show().
  TLayeredSurface(platform::Desktop& desktop, platform::Window& host);
  ~TLayeredSurface() override;
  TLayeredSurface(const TLayeredSurface&) = delete;
  TLayeredSurface& operator=(const TLayeredSurface&) = delete;

  platform::WindowHandle Handle() const { return window_->Handle(); }
  platform::Window& NativeWindow() { return *window_; }
  platform::Desktop& Desktop() { return desktop_; }
  void SetBounds(int left, int top, int width, int height);
  int Width() const { return window_->Bounds().Width(); }
  int Height() const { return window_->Bounds().Height(); }
  void Show() { window_->Show(); }
  void Invalidate();

  // The background, drawn opaque at 0, 0; call Invalidate after changing it.
  TRaster32& Bitmap() { return bitmap_; }

  // Creates a layer on top of the others; the surface owns it.
  template <typename T, typename... Args>
  T& AddLayer(Args&&... args) {
    auto layer = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& ref = *layer;
    layers_.push_back(std::move(layer));
    Invalidate();
    return ref;
  }
  // Frees a layer: out of the list first, then destroyed; the surface repaints.
  void RemoveLayer(TSurfaceLayer* layer);
  const std::vector<std::unique_ptr<TSurfaceLayer>>& Layers() const { return layers_; }

  // Repaints the buffer now (the plain colour, the background, every visible layer in order)
  // and returns it. A paint of the window uses it.
  TRaster32& Repaint();
  bool NeedsRepaint() const { return dirty_; }

  // WindowListener: paint and mouse routing. Subclasses extend the three mouse notifications
  // through the On... hooks, which run after the layers have had the event.
  void OnPaint(platform::PixelView target) override;
  void OnMouseDown(MouseButton button, ShiftState shift, platform::Point p) override;
  void OnMouseMove(ShiftState shift, platform::Point p) override;
  void OnMouseUp(MouseButton button, ShiftState shift, platform::Point p) override;
  std::vector<platform::ControlInfo> DescribeControls() const override;

 protected:
  // A layer is about to be freed: whoever refers to it forgets it here.
  virtual void LayerRemoving(const TSurfaceLayer* layer) { (void)layer; }
  virtual void SurfaceMouseDown(MouseButton button, ShiftState shift, int x, int y) {
    (void)button, (void)shift, (void)x, (void)y;
  }
  virtual void SurfaceMouseMove(ShiftState shift, int x, int y) { (void)shift, (void)x, (void)y; }
  virtual void SurfaceMouseUp(MouseButton button, ShiftState shift, int x, int y) {
    (void)button, (void)shift, (void)x, (void)y;
  }

 private:
  TSurfaceLayer* TopmostAt(int x, int y) const;

  platform::Desktop& desktop_;
  std::unique_ptr<platform::Window> window_;
  TRaster32 bitmap_;
  TRaster32 buffer_;
  std::vector<std::unique_ptr<TSurfaceLayer>> layers_;
  TSurfaceLayer* holder_ = nullptr;
  TSurfaceLayer* pointed_ = nullptr;  // the topmost layer under the pointer at its last move
  ShiftState buttons_ = 0;
  bool dirty_ = true;
};

}  // namespace marvis
