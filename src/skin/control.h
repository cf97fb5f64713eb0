// The common model of every skinned control: a layer on its window's surface with a name, a
// position and size, hover and pressed state, and (where it has one) a click handler.
#pragma once

#include <functional>
#include <string>

#include "platform/api/messages.h"
#include "skin/surface.h"

namespace marvis {

class TMyControl;
// A click handler; Sender is the control, or nullptr for the controls that send none.
using TNotifyEvent = std::function<void(TMyControl* sender)>;

class TMyControl : public TSurfaceLayer {
 public:
  explicit TMyControl(TLayeredSurface& surface) : TSurfaceLayer(surface) {}

  std::string Name;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t Right() const { return Left + Width; }
  int32_t Bottom() const { return Top + Height; }

  // Stores the corner and moves the layer to Left, Top, Left + Width, Top + Height.
  virtual void SetPosition(int32_t left, int32_t top);

  bool Hover() const { return hover_; }
  // Stores and repaints, at every call.
  void SetHover(bool hover) {
    hover_ = hover;
    Changed();
  }
  bool Pressed() const { return pressed_; }

  // Only the clickable types keep the handler; the others ignore it.
  virtual void SetOnClick(TNotifyEvent handler) { (void)handler; }

  platform::ControlInfo Describe() const override;

 protected:
  virtual std::string TypeName() const = 0;
  virtual void AddState(platform::ControlInfo& info) const { (void)info; }
  void SetPressed(bool pressed) { pressed_ = pressed; }

 private:
  bool hover_ = false;
  bool pressed_ = false;
};

}  // namespace marvis
