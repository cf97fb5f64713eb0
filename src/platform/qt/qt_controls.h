// Native controls on the Qt desktop: the edit box (QLineEdit), the tray icon (QSystemTrayIcon)
// and timers (QTimer). The browser has its own file (qt_browser.h).
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "platform/api/controls.h"
#include "platform/qt/qt_desktop.h"

class QLineEdit;
class QStyle;
class QSystemTrayIcon;
class QTimer;

namespace marvis::platform {

class EditLine;
class QtWindow;

class QtEditBox final : public EditBox {
 public:
  QtEditBox(QtDesktop& desktop, QtWindow& parent, EditBoxListener& listener,
            const std::string& name);
  ~QtEditBox() override;

  WindowHandle Handle() const override { return node_.handle; }
  void SetBounds(Rect bounds) override;
  Rect Bounds() const override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;
  void SetText(const std::string& text) override;
  std::string Text() const override;
  void SetPasswordChar(char c) override;
  void SetEnabled(bool enabled) override;
  bool IsEnabled() const override;
  void SetFocus() override;
  bool HasFocus() const override;
  void SetFont(const FontInfo& font) override;
  void SetBackground(uint32_t tcolor) override;
  void SetBorder(bool border) override;
  void SelectAll() override;

 private:
  QtDesktop& desktop_;
  QtNode node_;
  QPointer<EditLine> line_;
  QPointer<QStyle> password_style_;  // the line's own, for its password character
};

class QtTrayIcon final : public TrayIcon {
 public:
  QtTrayIcon(QtDesktop& desktop, TrayIconListener& listener);
  ~QtTrayIcon() override;

  bool IsAvailable() const override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;
  void SetHint(const std::string& hint) override;
  std::string Hint() const override { return hint_; }
  void SetIcon(const Image& icon) override;

  // The desktop's application icon changed: shown unless the icon has a picture of its own.
  void ApplicationIconChanged();
  // Whether the program wants the icon shown, with or without a tray to show it in.
  bool Wanted() const { return wanted_; }
  TrayIconListener& Listener() { return listener_; }
  // The icon as Qt has it (for tests: what it shows, and its activations).
  QSystemTrayIcon& Native() { return *icon_; }
  // Where the icon's menu opens: at the icon, or at the corner where a tray would be.
  Point MenuPoint() const;

 private:
  QtDesktop& desktop_;
  TrayIconListener& listener_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::string hint_;
  bool wanted_ = false;
  bool own_picture_ = false;
};

class QtTimer final : public Timer {
 public:
  QtTimer(QtDesktop& desktop, std::function<void()> on_timer);
  ~QtTimer() override;

  void SetInterval(int milliseconds) override;
  int Interval() const override { return interval_; }
  void Start() override;
  void Stop() override;
  bool IsRunning() const override;

 private:
  std::unique_ptr<QTimer> timer_;
  int interval_ = 1000;
};

}  // namespace marvis::platform
