// The virtual desktop's windows, controls, timers and dialogs.
#pragma once

#include <functional>
#include <memory>

#include "platform/virtual/virtual_desktop.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {

// A window kept as a VirtualNode in the desktop's tree. Most getters and setters read or write
// node fields directly, while raising, minimizing and activation go through the desktop.
class VirtualWindow final : public Window {
 public:
  VirtualWindow(VirtualDesktop& desktop, const WindowOptions& options, WindowListener& listener);
  ~VirtualWindow() override;

  WindowHandle Handle() const override { return node_.handle; }
  const std::string& Name() const override { return node_.name; }
  void SetParent(Window* parent) override;
  // Returns the Window given at construction or by SetParent, kept apart from the node's parent
  // link.
  Window* Parent() const override { return parent_; }
  void SetOwner(WindowHandle owner) override { node_.owner = owner; }
  void SetBounds(Rect bounds) override;
  Rect Bounds() const override { return node_.bounds; }
  void Show() override;
  void Hide() override;
  bool IsVisible() const override { return node_.visible; }
  void Minimize() override;
  bool IsMinimized() const override { return node_.minimized; }
  void SetCaption(const std::string& caption) override { node_.caption = caption; }
  std::string Caption() const override { return node_.caption; }
  void SetTopmost(bool topmost) override;
  bool IsTopmost() const override { return node_.topmost; }
  void SetOpacity(uint8_t opacity) override { node_.opacity = opacity; }
  uint8_t Opacity() const override { return node_.opacity; }
  void SetRegion(std::optional<Region> region) override { node_.region = std::move(region); }
  void SetAcceptsFiles(bool accepts) override { node_.accepts_files = accepts; }
  // The same raise Show uses, without changing visibility.
  void BringToFront() override { desktop_.Raise(&node_); }
  void Activate() override;
  void Invalidate() override {}  // the virtual screen is painted when it is looked at

  // Exposed so child controls and child windows can point their node's parent at it.
  VirtualNode& Node() { return node_; }

 private:
  VirtualDesktop& desktop_;
  // Owned by value and registered by address, so the desktop's entry lives as long as the window.
  VirtualNode node_;
  Window* parent_ = nullptr;
};

// A single-line edit box under a window; text, font and look are plain node fields, while focus is
// kept by the desktop.
class VirtualEditBox final : public EditBox {
 public:
  VirtualEditBox(VirtualDesktop& desktop, VirtualWindow& parent, EditBoxListener& listener,
                 const std::string& name);
  ~VirtualEditBox() override;

  WindowHandle Handle() const override { return node_.handle; }
  void SetBounds(Rect bounds) override { node_.bounds = bounds; }
  Rect Bounds() const override { return node_.bounds; }
  void Show() override { node_.visible = true; }
  void Hide() override { node_.visible = false; }
  bool IsVisible() const override { return node_.visible; }
  void SetText(const std::string& text) override { node_.text = text; }
  std::string Text() const override { return node_.text; }
  void SetPasswordChar(char c) override { node_.password_char = c; }
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override { return node_.enabled; }
  void SetFocus() override;
  // The desktop keeps one focused node; the box has focus when that node is its own.
  bool HasFocus() const override { return desktop_.Focused() == &node_; }
  void SetFont(const FontInfo& font) override { node_.font = font; }
  void SetBackground(uint32_t tcolor) override { node_.background = tcolor; }
  void SetBorder(bool border) override { node_.border = border; }
  void SelectAll() override { selected_all_ = true; }

 private:
  VirtualDesktop& desktop_;
  VirtualNode node_;
  bool selected_all_ = false;
};

// A browser control that records where it was sent instead of loading anything; LocationUrl gives
// the address from the last Navigate.
class VirtualBrowser final : public Browser {
 public:
  VirtualBrowser(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name);
  ~VirtualBrowser() override;

  WindowHandle Handle() const override { return node_.handle; }
  void SetBounds(Rect bounds) override { node_.bounds = bounds; }
  Rect Bounds() const override { return node_.bounds; }
  void Show() override { node_.visible = true; }
  void Hide() override { node_.visible = false; }
  bool IsVisible() const override { return node_.visible; }
  void Navigate(const std::string& url) override;
  std::string LocationUrl() const override { return node_.address; }
  void SetScrollBars(bool shown) override { node_.scroll_bars = shown; }

 private:
  VirtualDesktop& desktop_;
  VirtualNode node_;
};

// What the six standard controls share: a record under the window, shown when made.
template <typename Interface>
class VirtualStandardControl : public Interface, public VirtualControl {
 public:
  // Fills the node every standard control shares: kind and class name from the subclass, the
  // parent link to the window's node, visible from the start, and control pointing back at this
  // object.
  VirtualStandardControl(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name,
                         VirtualNode::Kind kind, const char* class_name)
      : desktop_(desktop) {
    node_.kind = kind;
    node_.name = name;
    node_.class_name = class_name;
    node_.parent = &parent.Node();
    node_.control = this;
    node_.visible = true;
    desktop.Register(&node_);
  }
  // Unregisters so the desktop drops the node before it goes away.
  ~VirtualStandardControl() override { desktop_.Unregister(&node_); }

  WindowHandle Handle() const override { return node_.handle; }
  const std::string& Name() const override { return node_.name; }
  void SetBounds(Rect bounds) override { node_.bounds = bounds; }
  Rect Bounds() const override { return node_.bounds; }
  void SetFont(const FontInfo& font) override { node_.font = font; }
  void Show() override { node_.visible = true; }
  void Hide() override { node_.visible = false; }
  bool IsVisible() const override { return node_.visible; }

 protected:
  // Protected so each subclass writes its own fields into the shared node.
  VirtualDesktop& desktop_;
  VirtualNode node_;
};

// Keeps the picture in the node; Describe reports its width and height.
class VirtualPictureBox final : public VirtualStandardControl<PictureBox> {
 public:
  VirtualPictureBox(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name)
      : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Picture, "TImage") {}
  void SetPicture(const Image& picture) override { node_.picture = picture; }
  ControlInfo Describe() const override;
};

// Lines live in node_.lines; AppendLine may add several at once and Lines returns a copy.
class VirtualMemo final : public VirtualStandardControl<Memo> {
 public:
  VirtualMemo(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name)
      : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Memo, "TMemo") {}
  void AppendLine(const std::string& gbk) override;
  std::vector<std::string> Lines() const override { return node_.lines; }
  void Clear() override { node_.lines.clear(); }
  ControlInfo Describe() const override;
};

// A label whose size always follows its caption and font: its SetBounds, SetFont and SetCaption
// overrides each end with Fit.
class VirtualLabel final : public VirtualStandardControl<Label> {
 public:
  VirtualLabel(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name);
  void SetBounds(Rect bounds) override;
  void SetFont(const FontInfo& font) override;
  void SetCaption(const std::string& gbk) override;
  std::string Caption() const override { return node_.caption; }
  ControlInfo Describe() const override;

 private:
  void Fit();  // as large as the caption in the font
};

// A captioned group frame; its constructor lowers it beneath the controls of its window.
class VirtualGroupBox final : public VirtualStandardControl<GroupBox> {
 public:
  VirtualGroupBox(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name);
  void SetCaption(const std::string& gbk) override { node_.caption = gbk; }
  std::string Caption() const override { return node_.caption; }
  ControlInfo Describe() const override;
};

// SetMax and SetPosition keep the position within 0 to max.
class VirtualProgressBar final : public VirtualStandardControl<ProgressBar> {
 public:
  VirtualProgressBar(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name)
      : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Progress, "TProgressBar") {
  }
  void SetMax(int max) override;
  void SetPosition(int position) override;
  int Max() const override { return node_.max; }
  int Position() const override { return node_.position; }
  ControlInfo Describe() const override;
};

// A button whose Click runs the stored handler; disabling it drops its press and its focus.
class VirtualPushButton final : public VirtualStandardControl<PushButton> {
 public:
  VirtualPushButton(VirtualDesktop& desktop, VirtualWindow& parent, const std::string& name)
      : VirtualStandardControl(desktop, parent, name, VirtualNode::Kind::Button, "TButton") {}
  void SetCaption(const std::string& gbk) override { node_.caption = gbk; }
  std::string Caption() const override { return node_.caption; }
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override { return node_.enabled; }
  // Replaces any earlier handler; an empty function makes Click do nothing.
  void SetOnClick(std::function<void()> on_click) override { on_click_ = std::move(on_click); }
  ControlInfo Describe() const override;
  void Click() override;

 private:
  // Copied in Click before it runs, so the call survives the button being destroyed.
  std::function<void()> on_click_;
};

// The desktop's tray icon: always available, hidden at first, with hint and picture kept in its
// own fields instead of a node. The desktop learns of it through SetTray and reaches its listener
// through Listener().
class VirtualTrayIcon final : public TrayIcon {
 public:
  VirtualTrayIcon(VirtualDesktop& desktop, TrayIconListener& listener);
  ~VirtualTrayIcon() override;

  bool IsAvailable() const override { return true; }
  void Show() override { visible_ = true; }
  void Hide() override { visible_ = false; }
  bool IsVisible() const override { return visible_; }
  void SetHint(const std::string& hint) override { hint_ = hint; }
  std::string Hint() const override { return hint_; }
  void SetIcon(const Image& icon) override { picture_ = icon; }
  TrayIconListener& Listener() { return listener_; }
  // The icon's own picture; empty until one is set.
  const Image& Picture() const { return picture_; }

 private:
  VirtualDesktop& desktop_;
  TrayIconListener& listener_;
  bool visible_ = false;
  std::string hint_;
  Image picture_;
};

// The interval, running and due fields come from a base class; this class sets them, and Stop only
// clears running without telling the desktop.
class VirtualTimer final : public Timer, public VirtualTimerEntry {
 public:
  VirtualTimer(VirtualDesktop& desktop, std::function<void()> on_timer);
  ~VirtualTimer() override;

  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval; }
  void Start() override;
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  // Neither checks running nor sets a new due time; it only calls on_timer_ when one is set.
  void Fire() override;

 private:
  VirtualDesktop& desktop_;
  std::function<void()> on_timer_;
};

// Answers come from automation's queue, waited for as the desktop's configuration says; an
// unanswered dialog takes its default.
class VirtualDialogs final : public RecordedDialogs {
 public:
  // The logs go to RecordedDialogs; the desktop is kept for Answer.
  VirtualDialogs(VirtualDesktop& desktop, DesktopLogs& logs)
      : RecordedDialogs(logs), desktop_(desktop) {}

 protected:
  // Ignores the request and returns what the desktop's queue gives, or nothing.
  std::optional<DialogAnswer> Answer(const DialogRequest& request) override;

 private:
  VirtualDesktop& desktop_;
};

}  // namespace marvis::platform
