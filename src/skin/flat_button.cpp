#include "skin/flat_button.h"

#include "skin/canvas.h"

namespace marvis {

void TMyFlatButton::Paint(TRaster32& buffer) {
  const Rect& r = Location();
  const int frame = hover_ ? 2 : 1;
  TCanvas& canvas = buffer.Canvas();
  canvas.BrushStyle = TBrushStyle::Solid;
  canvas.BrushColor = hover_ ? HoverColor : HighlightColor;
  canvas.FillRect(r);
  canvas.BrushColor = FaceColor;
  canvas.FillRect(Rect{r.left + frame, r.top + frame, r.right - frame, r.bottom - frame});
  if (Caption.empty()) return;
  canvas.Font = Font;
  canvas.BrushStyle = TBrushStyle::Clear;
  // Pressed shows only while the pointer is still over it: dragged off, the button stands up
  // again, as the release there will not click.
  const int shift = pressed_ && hover_ ? 1 : 0;
  const TextSize size = TextExtent(Caption, Font);
  canvas.TextOut(r.left + (r.Width() - size.width) / 2 + shift,
                 r.top + (r.Height() - size.height) / 2 + shift, Caption);
}

void TMyFlatButton::SetHover(bool hover) {
  if (hover == hover_) return;
  hover_ = hover;
  Changed();
}

void TMyFlatButton::MouseDown(MouseButton button, ShiftState, int x, int y) {
  if (button != MouseButton::Left || !Location().Contains({x, y})) return;
  pressed_ = true;
  hover_ = true;
  Changed();
}

void TMyFlatButton::MouseMove(ShiftState, int x, int y) {
  // While pressed the button holds the mouse and hears of moves anywhere.
  SetHover(Location().Contains({x, y}));
}

void TMyFlatButton::MouseUp(MouseButton button, ShiftState, int x, int y) {
  if (button != MouseButton::Left) return;
  const bool click = pressed_ && Location().Contains({x, y});
  pressed_ = false;
  Changed();
  // Last: the handler may free the window and this button with it.
  if (click && on_click_) on_click_(nullptr);
}

void TMyFlatButton::MouseLeave() {
  SetHover(false);
}

platform::ControlInfo TMyFlatButton::Describe() const {
  platform::ControlInfo info{Name, "FlatButton", Location(), {}};
  info.state.emplace_back("hover", hover_ ? "1" : "0");
  info.state.emplace_back("pressed", pressed_ ? "1" : "0");
  info.state.emplace_back("caption", Caption);
  return info;
}

}  // namespace marvis
