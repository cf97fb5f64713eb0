// A program window on the Qt desktop: a QWidget that the program paints through its listener.
#pragma once

#include <QPoint>
#include <QPointer>
#include <optional>
#include <string>

#include "platform/api/window.h"
#include "platform/qt/qt_desktop.h"

namespace marvis::platform {

class SurfaceWidget;

class QtWindow final : public Window {
 public:
  QtWindow(QtDesktop& desktop, const WindowOptions& options, WindowListener& listener);
  ~QtWindow() override;

  WindowHandle Handle() const override { return node_.handle; }
  const std::string& Name() const override { return name_; }
  void SetParent(Window* parent) override;
  Window* Parent() const override;
  void SetOwner(WindowHandle owner) override;
  void SetBounds(Rect bounds) override;
  Rect Bounds() const override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;
  void Minimize() override;
  bool IsMinimized() const override;
  void SetCaption(const std::string& caption) override;
  std::string Caption() const override { return caption_; }
  void SetTopmost(bool topmost) override;
  bool IsTopmost() const override { return topmost_; }
  void SetOpacity(uint8_t opacity) override;
  uint8_t Opacity() const override { return opacity_; }
  void SetRegion(std::optional<Region> region) override;
  void SetAcceptsFiles(bool accepts) override;
  void BringToFront() override;
  void Activate() override;
  void Invalidate() override;

  // For the desktop and the window's widget.
  QWidget* widget() const;
  QtNode& Node() { return node_; }
  WindowListener& Listener() { return listener_; }
  QtDesktop& Backend() { return desktop_; }
  const std::string& ClassName() const { return class_name_; }
  WindowHandle Owner() const { return owner_; }
  bool AcceptsFiles() const { return accepts_files_; }
  bool IsPopup() const { return popup_; }
  // A popup window closed itself (a press outside it): it is hidden now.
  void Dismissed();
  const std::optional<Region>& Shape() const { return region_; }
  // The widget moved (the window system placed it, or the user dragged it).
  void WidgetMoved();
  void ActivationChanged(bool active);
  // The window was minimised or restored, or has a new native window.
  void StateChanged();

 private:
  bool IsTopLevel() const { return node_.parent == nullptr; }
  // A top-level window in the desktop's frame (WindowOptions::borderless false).
  bool IsFramed() const { return IsTopLevel() && !borderless_ && !popup_; }
  Qt::WindowFlags TopLevelFlags() const;
  // Shows a top-level widget with the hints a window manager reads when it maps a window.
  void ShowTopLevel();
  void ApplyOwner();

  QtDesktop& desktop_;
  WindowListener& listener_;
  QtNode node_;
  QPointer<SurfaceWidget> widget_;
  std::string name_;
  std::string caption_;  // GBK
  std::string class_name_;
  WindowHandle owner_ = kNoWindow;
  bool borderless_ = true;
  bool tool_window_ = false;
  bool topmost_ = false;
  bool no_activate_ = false;
  bool popup_ = false;
  uint8_t opacity_ = 255;
  std::optional<Region> region_;
  bool accepts_files_ = false;
  QPoint reported_position_;  // the position the listener last heard of
  bool active_ = false;
};

}  // namespace marvis::platform
