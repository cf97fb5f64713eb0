// TMyFlatButton: a button drawn from colours rather than pictures, for a window whose layout
// is its own code's rather than a description's (the skin picture window's tool bar). The
// window's code places it with SetLocation.
#pragma once

#include <string>
#include <utility>

#include "skin/control.h"
#include "skin/surface.h"

namespace marvis {

class TMyFlatButton : public TSurfaceLayer {
 public:
  explicit TMyFlatButton(TLayeredSurface& surface) : TSurfaceLayer(surface) {}

  std::string Name;
  // The look: the face, a 1-pixel frame in HighlightColor, or 2 pixels in HoverColor while the
  // pointer is over it; the caption centred, one pixel right and down while pressed. Call
  // Changed() after changing them on a button that shows.
  std::string Caption;  // GBK
  TFont Font = TRaster32::DefaultFont();
  TColor FaceColor = 0xF0F0F0;
  TColor HighlightColor = 0xA0A0A0;
  TColor HoverColor = 0x3CC7FF;
  // A click is a left release over the button after a left press on it; the handler gets no
  // sender.
  void SetOnClick(TNotifyEvent handler) { on_click_ = std::move(handler); }

  bool Hover() const { return hover_; }
  bool Pressed() const { return pressed_; }

  void Paint(TRaster32& buffer) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseMove(ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseLeave() override;
  platform::ControlInfo Describe() const override;

 private:
  void SetHover(bool hover);

  bool hover_ = false;
  bool pressed_ = false;
  TNotifyEvent on_click_;
};

}  // namespace marvis
