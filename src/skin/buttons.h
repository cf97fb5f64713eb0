// The interactive skinned controls: buttons, edit, check box, hot label, icon button, page
// button and image button. They draw themselves from pictures prepared when their SkinFile is
// set, so painting only draws prepared rasters and text.
#pragma once

#include <array>
#include <memory>

#include "platform/api/controls.h"
#include "skin/control.h"

namespace marvis {

// Four frames cut from one PNG: normal, hover, pressed, disabled.
class TMyButton : public TMyControl {
 public:
  explicit TMyButton(TLayeredSurface& surface);

  void SetSkinFile(const std::string& path);
  const std::string& SkinFile() const { return skin_file_; }
  std::string Caption;
  // Inverted on purpose, as stored skins and windows expect: true greys the button out and
  // blocks its click; false (the default) leaves it active.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  void SetOnClick(TNotifyEvent handler) override { on_click_ = std::move(handler); }
  TFont& Font() { return font_; }

  const TRaster32& Frame(int i) const { return frames_[static_cast<size_t>(i)]; }
  void Paint(TRaster32& buffer) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "Button"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  std::string skin_file_;
  std::array<TRaster32, 4> frames_;
  bool enabled_ = false;
  TFont font_;
  TNotifyEvent on_click_;
};

// A frame picture with a native edit box over it.
class TMyEdit : public TMyControl, public platform::EditBoxListener {
 public:
  explicit TMyEdit(TLayeredSurface& surface);
  ~TMyEdit() override;

  void SetSkinFile(const std::string& path);
  // Creates the native single-line edit box on the surface, at Left + 3, Top + 6.
  void CreateEdit(TLayeredSurface& surface);
  platform::EditBox* Edit() { return edit_.get(); }
  // The window's own key handler (the login window submits on Enter).
  std::function<void(char& key)> KeyPressHandler;

  void Paint(TRaster32& buffer) override;

  // EditBoxListener.
  void OnKeyPress(char& key) override;
  void OnKeyUp(int key, ShiftState shift) override;
  void OnClick() override { Changed(); }
  void OnFocusChanged(bool) override { Changed(); }

 protected:
  std::string TypeName() const override { return "Edit"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  TRaster32 normal_, focused_;
  std::unique_ptr<platform::EditBox> edit_;
};

class TMyCheckBox : public TMyControl {
 public:
  explicit TMyCheckBox(TLayeredSurface& surface);

  void SetSkinFile(const std::string& path);
  std::string Caption;
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);

  void Paint(TRaster32& buffer) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "CheckBox"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  std::array<TRaster32, 4> frames_;
  int frame_width_ = 0;
  bool checked_ = false;
};

// A text link: underlined and coloured while the pointer is over it.
class TMyUrlLabel : public TMyControl {
 public:
  explicit TMyUrlLabel(TLayeredSurface& surface);

  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  TFont Font;
  void SetOnClick(TNotifyEvent handler) override { on_click_ = std::move(handler); }

  void Paint(TRaster32& buffer) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "HotLabel"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  std::string caption_;
  TNotifyEvent on_click_;
};

// An icon with a drawn hover and pressed frame around it.
class TMyIcoButton : public TMyControl {
 public:
  explicit TMyIcoButton(TLayeredSurface& surface);

  void SetSkinFile(const std::string& path);
  void SetOnClick(TNotifyEvent handler) override { on_click_ = std::move(handler); }
  const TRaster32& HoverFrame() const { return hover_frame_; }
  const TRaster32& PressedFrame() const { return pressed_frame_; }

  void Paint(TRaster32& buffer) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "IcoButton"; }

 private:
  TRaster32 icon_, hover_frame_, pressed_frame_;
  TNotifyEvent on_click_;
};

// A tab: three frames (up, unused, down); releasing it un-presses its group, then presses it.
class TMyPageButton : public TMyControl {
 public:
  explicit TMyPageButton(TLayeredSurface& surface);

  void SetSkinFile(const std::string& path);
  int32_t GroupIndex() const { return group_index_; }
  void SetGroupIndex(int32_t group) { group_index_ = group; }
  bool Down() const { return down_; }
  void SetDown(bool down, bool repaint);
  // The surface that releases the group before this button goes down.
  platform::WindowHandle ParentHandle() const { return parent_handle_; }
  void SetParentHandle(platform::WindowHandle handle) { parent_handle_ = handle; }
  void SetOnClick(TNotifyEvent handler) override { on_click_ = std::move(handler); }

  void Paint(TRaster32& buffer) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "PageButton"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  std::array<TRaster32, 3> frames_;
  int32_t group_index_ = 0;
  bool down_ = false;
  platform::WindowHandle parent_handle_ = platform::kNoWindow;
  TNotifyEvent on_click_;
};

// A colour swatch or a picture slot in a frame, veiled while the pointer is over it.
class TMyImgButton : public TMyControl {
 public:
  explicit TMyImgButton(TLayeredSurface& surface);

  void SetSkinFile(const std::string& path);
  const std::string& SkinFile() const { return skin_file_; }
  TColor FlatColor = 0xFFFFF;
  TColor Color = 0xFFFFFF;
  bool ESkin = false;  // shows a skin picture rather than a colour swatch
  void SetPosition(int32_t left, int32_t top) override;
  void SetOnClick(TNotifyEvent handler) override { on_click_ = std::move(handler); }

  void Paint(TRaster32& buffer) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y) override;

 protected:
  std::string TypeName() const override { return "ImgButton"; }
  void AddState(platform::ControlInfo& info) const override;

 private:
  std::string skin_file_;
  TRaster32 picture_, veil_;
  TNotifyEvent on_click_;
};

}  // namespace marvis
