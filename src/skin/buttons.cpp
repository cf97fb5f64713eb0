#include "skin/buttons.h"

#include <cmath>
#include <filesystem>

#include "platform/common/files.h"
#include "skin/canvas.h"

namespace marvis {

using platform::FileExists;

namespace {

// The button caption's font: "新宋体", 9 points, black.
const TFont kCaptionFont{"\xD0\xC2\xCB\xCE\xCC\xE5", 9, 0};
// A hot label's text: red 1, green 121, blue 197.
constexpr TColor kLinkColor = 1 | 121 << 8 | 197 << 16;
// An icon button's drawn frame: a grey outer line and a white inner one (ARGB).
constexpr uint32_t kIconFrameOuter = 0xFF767572;  // red 118, green 117, blue 114
constexpr uint32_t kIconFrameInner = 0xFFFFFFFF;
// The white veil over an image button under the pointer.
constexpr int kImageButtonVeilAlpha = 100;

// Frame i of `count` equal-width frames side by side in `source`, pixel for pixel with alpha.
void CutFrame(TRaster32& source, int count, int i, TRaster32& frame) {
  int width = source.Width() / count;
  frame.SetSize(width, source.Height());
  frame.DrawMode = TDrawMode::Opaque;
  source.DrawMode = TDrawMode::Opaque;
  frame.Draw(Rect::FromSize(0, 0, width, source.Height()),
             Rect::FromSize(i * width, 0, width, source.Height()), source);
  frame.DrawMode = TDrawMode::Blend;
}

void DrawBlended(TRaster32& buffer, const TRaster32& raster, int x, int y) {
  if (!raster.Empty()) raster.DrawTo(buffer, x, y);
}

// Nearest integer, halves to even (the platform's default rounding).
int RoundEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace

// TMyButton.

TMyButton::TMyButton(TLayeredSurface& surface) : TMyControl(surface), font_(kCaptionFont) {
  for (TRaster32& frame : frames_)
    frame.DrawMode = TDrawMode::Blend;
}

void TMyButton::SetSkinFile(const std::string& path) {
  skin_file_ = path;
  if (!FileExists(path)) return;
  TRaster32 picture;
  LoadPngWithAlpha(picture, path);
  Width = picture.Width() / 4;
  Height = picture.Height();
  for (int i = 0; i < 4; ++i)
    CutFrame(picture, 4, i, frames_[static_cast<size_t>(i)]);
}

void TMyButton::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Changed();
}

void TMyButton::Paint(TRaster32& buffer) {
  const TRaster32& frame = enabled_    ? frames_[3]
                           : Pressed() ? frames_[2]
                           : Hover()   ? frames_[1]
                                       : frames_[0];
  DrawBlended(buffer, frame, Left, Top);
  if (Caption.empty()) return;
  TCanvas& canvas = buffer.Canvas();
  canvas.Font = font_;
  canvas.BrushStyle = TBrushStyle::Clear;
  int tw = canvas.TextWidth(Caption), th = canvas.TextHeight(Caption);
  canvas.TextOut(Left + (Width - tw) / 2, Top + (Height - th) / 2, Caption);
}

void TMyButton::MouseDown(MouseButton button, ShiftState, int, int) {
  if (button != MouseButton::Left) return;
  SetPressed(true);
  Changed();
}

void TMyButton::MouseUp(MouseButton button, ShiftState, int, int) {
  // The handler may close the window; the state is reset first, on a control that exists.
  bool click = !enabled_ && button == MouseButton::Left;
  SetPressed(false);
  SetHover(false);
  if (click && on_click_) on_click_(this);
}

void TMyButton::AddState(platform::ControlInfo& info) const {
  info.state.emplace_back("caption", Caption);
  info.state.emplace_back("enabled", enabled_ ? "1" : "0");
}

// TMyEdit.

TMyEdit::TMyEdit(TLayeredSurface& surface) : TMyControl(surface) {
  normal_.DrawMode = TDrawMode::Blend;
  focused_.DrawMode = TDrawMode::Blend;
}

TMyEdit::~TMyEdit() = default;

void TMyEdit::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  TRaster32 picture;
  LoadPngWithAlpha(picture, path);
  picture.DrawMode = TDrawMode::Opaque;
  Height = picture.Height();
  const int half = picture.Width() / 2;
  auto prepare = [&](TRaster32& target, int from) {
    target.SetSize(Width, Height);
    target.DrawMode = TDrawMode::Opaque;
    // 20-pixel ends kept, the middle (columns 20..40 of the half) stretched between them.
    target.Draw(Rect::FromSize(0, 0, 20, Height), Rect::FromSize(from, 0, 20, Height), picture);
    target.Draw(Rect{20, 0, Width - 20, Height}, Rect{from + 20, 0, from + 40, Height}, picture);
    target.Draw(Rect{Width - 20, 0, Width, Height}, Rect{from + half - 20, 0, from + half, Height},
                picture);
    target.DrawMode = TDrawMode::Blend;
  };
  prepare(normal_, 0);
  prepare(focused_, half);
  Changed();
}

void TMyEdit::CreateEdit(TLayeredSurface& surface) {
  edit_ = surface.Desktop().MakeEditBox(surface.NativeWindow(), *this, Name);
  platform::FontInfo font;  // the host window's font
  edit_->SetFont(font);
  edit_->SetBackground(0xFFFFFF);
  edit_->SetBounds(Rect::FromSize(Left + 3, Top + 6, Width - 6, 16));
  edit_->Show();
}

void TMyEdit::Paint(TRaster32& buffer) {
  DrawBlended(buffer, edit_ && edit_->HasFocus() ? focused_ : normal_, Left, Top);
}

void TMyEdit::OnKeyPress(char& key) {
  if (KeyPressHandler) KeyPressHandler(key);
}

void TMyEdit::OnKeyUp(int, ShiftState) {
  Changed();
}

void TMyEdit::AddState(platform::ControlInfo& info) const {
  if (!edit_) return;
  info.state.emplace_back("text", edit_->Text());
  info.state.emplace_back("focused", edit_->HasFocus() ? "1" : "0");
  info.state.emplace_back("enabled", edit_->IsEnabled() ? "1" : "0");
}

// TMyCheckBox.

TMyCheckBox::TMyCheckBox(TLayeredSurface& surface) : TMyControl(surface) {}

void TMyCheckBox::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  TRaster32 picture;
  LoadPngWithAlpha(picture, path);
  for (int i = 0; i < 4; ++i)
    CutFrame(picture, 4, i, frames_[static_cast<size_t>(i)]);
  frame_width_ = picture.Width() / 4;
  TRaster32 measure;  // captions are measured in a new raster's default font
  Width = frame_width_ + measure.TextWidth(Caption) + 3;
  Height = picture.Height();
}

void TMyCheckBox::SetChecked(bool checked) {
  checked_ = checked;
  Changed();
}

void TMyCheckBox::Paint(TRaster32& buffer) {
  bool lit = Hover() && !Pressed();
  const TRaster32& frame =
      checked_ ? (lit ? frames_[3] : frames_[2]) : (lit ? frames_[1] : frames_[0]);
  DrawBlended(buffer, frame, Left, Top);
  TFont saved = buffer.RasterFont();
  buffer.RasterFont() = TRaster32::DefaultFont();
  buffer.TextOut(Left + frame_width_ + 1, Top + 1, Caption);
  buffer.RasterFont() = saved;
}

void TMyCheckBox::MouseDown(MouseButton, ShiftState, int, int) {
  SetPressed(true);
  Changed();
}

void TMyCheckBox::MouseUp(MouseButton, ShiftState, int, int) {
  checked_ = !checked_;
  SetPressed(false);
  Changed();
}

void TMyCheckBox::AddState(platform::ControlInfo& info) const {
  info.state.emplace_back("caption", Caption);
  info.state.emplace_back("checked", checked_ ? "1" : "0");
}

// TMyUrlLabel.

TMyUrlLabel::TMyUrlLabel(TLayeredSurface& surface)
    : TMyControl(surface), Font{"\xCB\xCE\xCC\xE5", 9, 0} {}

void TMyUrlLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  TRaster32 measure;
  Width = measure.TextWidth(caption) + 2;
  Height = measure.TextHeight(caption);
  SetLocation(Rect::FromSize(Left, Top, Width, Height));
}

void TMyUrlLabel::Paint(TRaster32& buffer) {
  TCanvas& canvas = buffer.Canvas();
  canvas.BrushStyle = TBrushStyle::Clear;
  canvas.Font = Font;
  canvas.Font.Color = kLinkColor;
  canvas.Font.Underline = Hover();
  int shift = Pressed() ? 1 : 0;
  canvas.TextOut(Left + shift, Top + shift, caption_);
}

void TMyUrlLabel::MouseDown(MouseButton button, ShiftState, int, int) {
  if (button != MouseButton::Left) return;
  SetPressed(true);
  Changed();
}

void TMyUrlLabel::MouseUp(MouseButton, ShiftState, int, int) {
  SetPressed(false);
  Changed();
  if (on_click_) on_click_(this);
}

void TMyUrlLabel::AddState(platform::ControlInfo& info) const {
  info.state.emplace_back("caption", caption_);
}

// TMyIcoButton.

TMyIcoButton::TMyIcoButton(TLayeredSurface& surface) : TMyControl(surface) {
  icon_.DrawMode = TDrawMode::Blend;
  hover_frame_.DrawMode = TDrawMode::Blend;
  pressed_frame_.DrawMode = TDrawMode::Blend;
}

void TMyIcoButton::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  LoadAnyPicture(icon_, path);
  icon_.DrawMode = TDrawMode::Blend;
  Width = icon_.Width() + 6;
  Height = icon_.Height() + 6;
  const int W = Width, H = Height;
  const uint32_t grey = kIconFrameOuter, white = kIconFrameInner;
  auto frame = [&](TRaster32& r) {
    r.SetSize(W, H);
    r.Clear(0);
    r.HorzLine(1, 0, W - 1, grey);
    r.HorzLine(1, H - 1, W - 1, grey);
    for (int y = 1; y <= H - 2; ++y) {
      r.SetPixel(0, y, grey);
      r.SetPixel(W - 1, y, grey);
    }
    r.HorzLine(1, 1, W - 1, white);
    r.HorzLine(1, H - 2, W - 1, white);
    for (int y = 1; y <= H - 2; ++y) {
      r.SetPixel(1, y, white);
      r.SetPixel(W - 2, y, white);
    }
  };
  auto corners = [&](TRaster32& r) {
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
      r.SetPixel(x, y, 0x00FFFFFF);
  };
  frame(hover_frame_);
  const int a = H / 2;
  if (a >= 2) {
    const float s = 150.0f / static_cast<float>(a);
    for (int y = 2; y <= a; ++y) {
      int c = a - (y - 2);
      hover_frame_.HorzLine(2, y, W - 2,
                            SetAlpha(0xFFFFFF, RoundEven(c * static_cast<double>(s) + 30)));
    }
  }
  corners(hover_frame_);
  frame(pressed_frame_);
  const int b = H / 2;
  if (b > 0) {
    const float s = 130.0f / static_cast<float>(b);
    for (int y = b; y <= H - 2; ++y)
      pressed_frame_.HorzLine(2, y, W - 2,
                              SetAlpha(0xFFFFFF, RoundEven((y - b) * static_cast<double>(s) + 50)));
  }
  corners(pressed_frame_);
}

void TMyIcoButton::Paint(TRaster32& buffer) {
  if (Pressed()) {
    DrawBlended(buffer, pressed_frame_, Left, Top);
    DrawBlended(buffer, icon_, Left + 4, Top + 4);
    return;
  }
  if (Hover()) DrawBlended(buffer, hover_frame_, Left, Top);
  DrawBlended(buffer, icon_, Left + 3, Top + 3);
}

void TMyIcoButton::MouseDown(MouseButton button, ShiftState, int, int) {
  if (button != MouseButton::Left) return;
  SetPressed(true);
  Changed();
}

void TMyIcoButton::MouseUp(MouseButton button, ShiftState, int, int) {
  SetPressed(false);
  Changed();
  if (button == MouseButton::Left && on_click_) on_click_(nullptr);
}

// TMyPageButton.

TMyPageButton::TMyPageButton(TLayeredSurface& surface) : TMyControl(surface) {}

void TMyPageButton::SetSkinFile(const std::string& path) {
  if (!FileExists(path)) return;
  TRaster32 picture;
  LoadPngWithAlpha(picture, path);
  Width = picture.Width() / 3;
  Height = picture.Height();
  for (int i = 0; i < 3; ++i)
    CutFrame(picture, 3, i, frames_[static_cast<size_t>(i)]);
}

void TMyPageButton::SetDown(bool down, bool repaint) {
  down_ = down;
  if (repaint) Changed();
}

void TMyPageButton::Paint(TRaster32& buffer) {
  DrawBlended(buffer, down_ ? frames_[2] : frames_[0], Left, Top);
}

void TMyPageButton::MouseUp(MouseButton button, ShiftState, int, int) {
  if (button != MouseButton::Left) return;
  // The group's other buttons are released by the surface before this one goes down.
  Surface().Desktop().Send(parent_handle_, WM_PAGE_GROUP, static_cast<uintptr_t>(group_index_), 0);
  SetDown(true, true);
  if (on_click_) on_click_(nullptr);
}

void TMyPageButton::AddState(platform::ControlInfo& info) const {
  info.state.emplace_back("down", down_ ? "1" : "0");
  info.state.emplace_back("group", std::to_string(group_index_));
}

// TMyImgButton.

TMyImgButton::TMyImgButton(TLayeredSurface& surface) : TMyControl(surface) {
  picture_.DrawMode = TDrawMode::Blend;
  veil_.DrawMode = TDrawMode::Blend;
}

void TMyImgButton::SetSkinFile(const std::string& path) {
  skin_file_ = path;
  if (!FileExists(path)) return;
  TRaster32 source;
  LoadAnyPicture(source, path);
  source.DrawMode = TDrawMode::Opaque;
  picture_.SetSize(Width - 4, Height - 4);
  picture_.DrawMode = TDrawMode::Opaque;
  picture_.Draw(Rect::FromSize(0, 0, Width - 4, Height - 4),
                Rect::FromSize(0, 0, source.Width(), source.Height()), source);
  picture_.DrawMode = TDrawMode::Blend;
  Changed();
}

void TMyImgButton::SetPosition(int32_t left, int32_t top) {
  veil_.SetSize(Width - 4, Height - 4);
  veil_.Clear(SetAlpha(0xFFFFFF, kImageButtonVeilAlpha));
  TMyControl::SetPosition(left, top);
}

void TMyImgButton::Paint(TRaster32& buffer) {
  TCanvas& canvas = buffer.Canvas();
  canvas.BrushStyle = TBrushStyle::Solid;
  canvas.BrushColor = 0xFFFFFF;
  canvas.PenColor = FlatColor;
  canvas.Rectangle(Left, Top, Left + Width, Top + Height);
  if (!ESkin) {
    canvas.BrushColor = Color;
    canvas.Rectangle(Left + 2, Top + 2, Left + Width - 2, Top + Height - 2);
  }
  DrawBlended(buffer, picture_, Left + 2, Top + 2);
  if (Hover()) DrawBlended(buffer, veil_, Left + 2, Top + 2);
}

void TMyImgButton::MouseUp(MouseButton button, ShiftState, int, int) {
  if (button == MouseButton::Left && on_click_) on_click_(this);
}

void TMyImgButton::AddState(platform::ControlInfo& info) const {
  info.state.emplace_back("color", std::to_string(Color));
  info.state.emplace_back("skin_file", skin_file_);
}

}  // namespace marvis
