/*
 * Sets the shared position of skinned controls and builds the description of their state.
 */
#include "skin/control.h"

namespace marvis {

void TMyControl::SetPosition(int32_t left, int32_t top) {
  Left = left;
  Top = top;
  SetLocation(Rect::FromSize(Left, Top, Width, Height));
}

platform::ControlInfo TMyControl::Describe() const {
  platform::ControlInfo info{Name, TypeName(), Rect::FromSize(Left, Top, Width, Height), {}};
  // Hover and pressed come first, as "1" or "0"; the subclass's entries are appended after them.
  info.state.emplace_back("hover", hover_ ? "1" : "0");
  info.state.emplace_back("pressed", pressed_ ? "1" : "0");
  AddState(info);
  return info;
}

}  // namespace marvis
