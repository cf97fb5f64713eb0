// The embedded browser on the Qt desktop: a QWebEngineView on the program's profile (cookies
// kept across runs). Its view takes no drops, so files dropped on it reach the window it lies
// in, and a page that asks for a new window gets a top-level browser window of the desktop's
// own, which is a browser content window like this one.
#pragma once

#include <QPointer>
#include <string>

#include "platform/api/controls.h"
#include "platform/qt/qt_desktop.h"

class QWebEnginePage;
class QWebEngineView;

namespace marvis::platform {

class QtWindow;

class QtBrowser final : public Browser {
 public:
  // A browser inside `parent`, hidden until Show.
  QtBrowser(QtDesktop& desktop, QtWindow& parent, const std::string& name);
  // A top-level browser window of its own, hidden until Show.
  QtBrowser(QtDesktop& desktop, const std::string& name);
  ~QtBrowser() override;

  WindowHandle Handle() const override { return node_.handle; }
  void SetBounds(Rect bounds) override;
  Rect Bounds() const override;
  void Show() override;
  void Hide() override;
  bool IsVisible() const override;
  void Navigate(const std::string& url) override;
  std::string LocationUrl() const override;
  void SetScrollBars(bool shown) override;

  // The page a new window's content goes into.
  QWebEnginePage* Page() const;

 private:
  void Build(QWidget* parent);
  bool IsWindow() const { return node_.parent == nullptr; }

  QtDesktop& desktop_;
  QtNode node_;
  QPointer<QWebEngineView> view_;
  std::string requested_;  // the last address asked for, until the view reports one
};

}  // namespace marvis::platform
