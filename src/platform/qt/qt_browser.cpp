#include "platform/qt/qt_browser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <functional>

#include "platform/common/web_address.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_web_profile.h"
#include "platform/qt/qt_web_url.h"
#include "platform/qt/qt_window.h"

namespace marvis::platform {
namespace {

// A page of the program's profile; a new window it asks for is one of the desktop's.
class BrowserPage final : public QWebEnginePage {
 public:
  BrowserPage(QtDesktop& desktop, std::string window_name, QObject* parent)
      : QWebEnginePage(&WebProfile(), parent),
        desktop_(desktop),
        window_name_(std::move(window_name)) {}

 protected:
  QWebEnginePage* createWindow(WebWindowType) override {
    return desktop_.OpenBrowserWindow(window_name_).Page();
  }

 private:
  QtDesktop& desktop_;
  std::string window_name_;
};

// The view takes no drops: Qt then hands a drop on it to the nearest widget behind it that
// does (the window it lies in).
class BrowserView final : public QWebEngineView {
 public:
  explicit BrowserView(QWidget* parent) : QWebEngineView(parent) { setAcceptDrops(false); }

  // For a top-level view: what happens when the user closes it.
  void OnClose(std::function<void()> on_close) { on_close_ = std::move(on_close); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    QWebEngineView::closeEvent(event);
    if (on_close_) on_close_();
  }

 private:
  std::function<void()> on_close_;
};

}  // namespace

QtBrowser::QtBrowser(QtDesktop& desktop, QtWindow& parent, const std::string& name)
    : desktop_(desktop) {
  node_.parent = &parent.Node();
  node_.name = name;
  Build(parent.widget());
}

QtBrowser::QtBrowser(QtDesktop& desktop, const std::string& name) : desktop_(desktop) {
  node_.name = name;
  Build(nullptr);
  // Where a browser would open one; the page may ask for another place.
  const QRect area = QGuiApplication::primaryScreen()
                         ? QGuiApplication::primaryScreen()->availableGeometry()
                         : QRect(0, 0, 1024, 768);
  const QSize size = QSize(800, 600).boundedTo(area.size());
  view_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
  QObject::connect(view_->page(), &QWebEnginePage::geometryChangeRequested, view_,
                   [view = view_](const QRect& geometry) { view->setGeometry(geometry); });
  QObject::connect(view_, &QWebEngineView::titleChanged, view_,
                   [view = view_](const QString& title) { view->setWindowTitle(title); });
}

void QtBrowser::Build(QWidget* parent) {
  node_.kind = QtNode::Kind::Browser;
  node_.browser = this;
  auto* view = new BrowserView(parent);
  view_ = view;
  view_->setObjectName(QString::fromStdString(node_.name));
  const std::string window_name = (node_.name.empty() ? "browser" : node_.name) + ".window";
  view_->setPage(new BrowserPage(desktop_, window_name, view_));
  if (!parent) {
    // A window of its own goes when the user or its page closes it, after that event.
    auto close = [&desktop = desktop_, &node = node_] {
      desktop.Defer([&desktop, handle = node.handle] { desktop.CloseBrowserWindow(handle); });
    };
    view->OnClose(close);
    QObject::connect(view_->page(), &QWebEnginePage::windowCloseRequested, view_, close);
  }
  node_.widget = view_.data();
  view_->hide();
  desktop_.Register(node_);
}

QtBrowser::~QtBrowser() {
  desktop_.Unregister(node_);
  delete view_.data();
}

void QtBrowser::SetBounds(Rect bounds) {
  if (view_) view_->setGeometry(ToQRect(bounds));
}

Rect QtBrowser::Bounds() const {
  return view_ ? FromQRect(view_->geometry()) : Rect{};
}

void QtBrowser::Show() {
  if (!view_) return;
  view_->show();
  if (IsWindow()) view_->raise();
}

void QtBrowser::Hide() {
  if (view_) view_->hide();
}

bool QtBrowser::IsVisible() const {
  return view_ && !view_->isHidden();
}

void QtBrowser::Navigate(const std::string& url) {
  requested_ = WebAddress(url);
  if (view_) view_->setUrl(WebUrl(url));
}

std::string QtBrowser::LocationUrl() const {
  if (view_) {
    const QUrl url = view_->url();
    if (!url.isEmpty()) return url.toString(QUrl::FullyEncoded).toStdString();
  }
  return requested_;
}

void QtBrowser::SetScrollBars(bool shown) {
  // The page's own settings: other views keep theirs.
  if (view_) view_->page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, shown);
}

QWebEnginePage* QtBrowser::Page() const {
  return view_ ? view_->page() : nullptr;
}

}  // namespace marvis::platform
