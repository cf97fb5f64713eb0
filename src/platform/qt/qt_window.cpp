#include "platform/qt/qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHideEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QUrl>
#include <QWindow>

#include "platform/qt/qt_convert.h"
#include "platform/qt/x11_window.h"

namespace marvis::platform {

// The widget of a program window: hands its events to the window's listener. The window may
// be destroyed by a handler of one of these events; the widget then outlives it until the
// event is over, detached.
class SurfaceWidget final : public QWidget {
 public:
  SurfaceWidget(QtWindow& window, QWidget* parent, Qt::WindowFlags flags)
      : QWidget(parent, flags), window_(&window) {
    // Every pixel comes from the listener: no background to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves without a button held drive the skin's hover state.
    setMouseTracking(true);
    // A click on the painted surface leaves the keyboard focus where it was (in an edit box).
    setFocusPolicy(Qt::NoFocus);
  }

  void Detach() { window_ = nullptr; }
  bool InEvent() const { return depth_ > 0; }
  // The platform window, before it is shown, for hints that must be there when it maps.
  void CreatePlatformWindow() { create(); }

 protected:
  bool event(QEvent* event) override {
    // Qt replaces the native window at times (a browser inside wants one that OpenGL draws
    // into); the new one has none of the hints given to the old.
    if (event->type() == QEvent::WinIdChange && isWindow() && window_) window_->StateChanged();
    ++depth_;
    bool handled = QWidget::event(event);
    --depth_;
    return handled;
  }

  void paintEvent(QPaintEvent*) override {
    if (!window_ || width() <= 0 || height() <= 0) return;
    if (canvas_.size() != size()) canvas_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    canvas_.fill(0xFFF0F0F0u);
    PixelView view{reinterpret_cast<uint32_t*>(canvas_.bits()), canvas_.width(), canvas_.height(),
                   static_cast<int>(canvas_.bytesPerLine() / 4)};
    Call([&](WindowListener& listener) { listener.OnPaint(view); });
    // The window is opaque whatever alpha the painter left, which also keeps the
    // premultiplied image valid.
    for (int y = 0; y < view.height; ++y) {
      uint32_t* row = view.Row(y);
      for (int x = 0; x < view.width; ++x)
        row[x] |= 0xFF000000u;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (Dropped(event)) return;
    Call([&](WindowListener& listener) {
      listener.OnMouseDown(ButtonFromQt(event->button()), Shift(event), Local(event));
    });
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    if (Dropped(event)) return;
    Call([&](WindowListener& listener) { listener.OnMouseMove(Shift(event), Local(event)); });
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (Dropped(event)) return;
    Call([&](WindowListener& listener) {
      listener.OnMouseUp(ButtonFromQt(event->button()), Shift(event), Local(event));
    });
  }

  // Qt turns the second press of a double click into this event; the listener hears of both
  // the double click and the press, so a pressed-state machine sees every press.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (Dropped(event)) return;
    MouseButton button = ButtonFromQt(event->button());
    Call([&](WindowListener& listener) {
      listener.OnDoubleClick(button, Shift(event), Local(event));
    });
    Call([&](WindowListener& listener) {
      listener.OnMouseDown(button, Shift(event), Local(event));
    });
  }

  void keyPressEvent(QKeyEvent* event) override {
    event->accept();
    int key = VirtualKeyFromQt(event->key());
    if (key == 0) return;
    ShiftState shift = ShiftFromQt(event->modifiers(), QGuiApplication::mouseButtons());
    Call([&](WindowListener& listener) { listener.OnKeyDown(key, shift); });
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isWindow() && window_)
      window_->ActivationChanged(isActiveWindow());
    if (event->type() == QEvent::WindowStateChange && isWindow() && window_)
      window_->StateChanged();
  }

  void moveEvent(QMoveEvent*) override {
    if (window_) window_->WidgetMoved();
  }

  void closeEvent(QCloseEvent* event) override {
    // Qt closes a popup itself when a press lands outside it: that is a dismissal, heard of
    // once the popup is hidden.
    if (window_ && window_->IsPopup()) {
      dismissing_ = true;
      event->accept();
      return;
    }
    bool close = true;
    Call([&](WindowListener& listener) { close = listener.OnCloseRequest(); });
    if (close)
      event->accept();
    else
      event->ignore();
  }

  void showEvent(QShowEvent* event) override {
    dismissing_ = false;  // a close that never hid the window is over
    QWidget::showEvent(event);
  }

  void hideEvent(QHideEvent* event) override {
    QWidget::hideEvent(event);
    if (!dismissing_) return;
    dismissing_ = false;
    if (window_) window_->Dismissed();
  }

  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!LocalPaths(event->mimeData()).empty())
      event->acceptProposedAction();
    else
      event->ignore();
  }

  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!LocalPaths(event->mimeData()).empty())
      event->acceptProposedAction();
    else
      event->ignore();
  }

  void dropEvent(QDropEvent* event) override {
    std::vector<std::string> paths = LocalPaths(event->mimeData());
    if (paths.empty()) {
      event->ignore();
      return;
    }
    event->acceptProposedAction();
    Call([&](WindowListener& listener) { listener.OnFilesDropped(paths); });
  }

 private:
  template <typename F>
  void Call(F&& action) {
    if (window_) window_->Backend().Guard([&] { action(window_->Listener()); });
  }

  bool Dropped(const QMouseEvent* event) const {
    return !window_ || (event->spontaneous() && window_->Backend().SyntheticButtonsHeld());
  }

  static ShiftState Shift(const QMouseEvent* event) {
    return ShiftFromQt(event->modifiers(), event->buttons());
  }
  // The pointer relative to where the program has placed this widget, from the pointer's
  // screen position. The window system's own local position is relative to where the window
  // was when the event left the server: under a window manager a move lands late, so a drag
  // that adds local offsets to the window's place chases its own lagging moves and jitters.
  // Taken this way, a drag's "place + local - grip" is the screen position minus the grip.
  Point Local(const QMouseEvent* event) const {
    const QWidget* top = window();
    QPoint origin = top->geometry().topLeft();
    if (top != this) origin += mapTo(top, QPoint(0, 0));
    return FromQPoint(event->globalPosition().toPoint() - origin);
  }

  static std::vector<std::string> LocalPaths(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
  }

  QtWindow* window_;
  int depth_ = 0;
  QImage canvas_;
  bool dismissing_ = false;
};

QtWindow::QtWindow(QtDesktop& desktop, const WindowOptions& options, WindowListener& listener)
    : desktop_(desktop),
      listener_(listener),
      name_(options.name),
      caption_(options.caption),
      class_name_(options.class_name.empty() ? "TForm" : options.class_name),
      owner_(options.owner),
      borderless_(options.borderless),
      tool_window_(options.tool_window || options.popup),
      topmost_(options.topmost || options.popup),
      no_activate_(options.no_activate),
      popup_(options.popup) {
  node_.kind = QtNode::Kind::Window;
  node_.window = this;
  QWidget* parent_widget = nullptr;
  if (options.parent) {
    auto* parent = static_cast<QtWindow*>(options.parent);
    node_.parent = &parent->Node();
    parent_widget = parent->widget();
  }
  widget_ = new SurfaceWidget(*this, parent_widget, parent_widget ? Qt::Widget : TopLevelFlags());
  node_.widget = widget_.data();
  // Shown without the activation (Qt gives the window manager a user time of 0 for it) and
  // never focused (the input hint is off), so the keyboard stays where the user works.
  if (no_activate_) widget_->setAttribute(Qt::WA_ShowWithoutActivating);
  widget_->setWindowTitle(FromGbk(caption_));
  if (IsFramed()) widget_->setFixedSize(options.bounds.Width(), options.bounds.Height());
  widget_->setGeometry(ToQRect(options.bounds));
  reported_position_ = QPoint(options.bounds.left, options.bounds.top);
  // A child shows with its parent unless hidden explicitly; every window starts hidden.
  if (parent_widget) widget_->hide();
  desktop_.Register(node_);
}

QtWindow::~QtWindow() {
  desktop_.Unregister(node_);
  if (!widget_) return;
  widget_->Detach();
  widget_->hide();
  if (widget_->InEvent())
    widget_->deleteLater();
  else
    delete widget_.data();
}

QWidget* QtWindow::widget() const {
  return widget_.data();
}

Qt::WindowFlags QtWindow::TopLevelFlags() const {
  // A popup is Qt's own: above the other windows, off the taskbar, and while it is shown it
  // gets the pointer and the keys, and Qt closes it when a press lands outside it.
  Qt::WindowFlags flags = popup_ ? Qt::Popup : tool_window_ ? Qt::Tool : Qt::Window;
  if (borderless_ || popup_)
    flags |= Qt::FramelessWindowHint;
  else  // the desktop's frame, with a close box and a minimise box but no maximise box
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (topmost_) flags |= Qt::WindowStaysOnTopHint;
  if (no_activate_) flags |= Qt::WindowDoesNotAcceptFocus;
  return flags;
}

void QtWindow::ShowTopLevel() {
  widget_->CreatePlatformWindow();
  if (tool_window_) SetSkipTaskbar(widget_->windowHandle(), !IsMinimized());
  ApplyOwner();
  widget_->setWindowOpacity(opacity_ / 255.0);
  widget_->show();
}

void QtWindow::ApplyOwner() {
  if (!widget_ || !IsTopLevel() || !widget_->windowHandle()) return;
  QWidget* owner = desktop_.TopLevelWidget(owner_);
  if (owner == widget_) owner = nullptr;
  widget_->windowHandle()->setTransientParent(owner ? owner->windowHandle() : nullptr);
}

void QtWindow::SetParent(Window* parent) {
  if (!widget_) return;
  auto* new_parent = static_cast<QtWindow*>(parent);
  const bool visible = !widget_->isHidden();
  const QRect geometry = widget_->geometry();
  node_.parent = new_parent ? &new_parent->Node() : nullptr;
  if (new_parent)
    widget_->setParent(new_parent->widget(), Qt::Widget);
  else
    widget_->setParent(nullptr, TopLevelFlags());
  // The numbers stay; the caller places the window in its new parent.
  widget_->setGeometry(geometry);
  if (region_) SetRegion(region_);
  desktop_.RegisterTree(node_);  // new handles: the old ones stop existing
  if (!visible) return;
  if (new_parent)
    widget_->show();
  else
    ShowTopLevel();
  widget_->raise();
}

Window* QtWindow::Parent() const {
  return node_.parent ? node_.parent->window : nullptr;
}

void QtWindow::SetOwner(WindowHandle owner) {
  owner_ = owner;
  ApplyOwner();
}

void QtWindow::SetBounds(Rect bounds) {
  if (!widget_) return;
  const QPoint position(bounds.left, bounds.top);
  const bool moved = position != reported_position_;
  reported_position_ = position;
  // A framed window keeps the size the program gives it; the user cannot change it.
  if (IsFramed()) widget_->setFixedSize(bounds.Width(), bounds.Height());
  widget_->setGeometry(ToQRect(bounds));
  if (moved) listener_.OnMoved({bounds.left, bounds.top});
}

Rect QtWindow::Bounds() const {
  return widget_ ? FromQRect(widget_->geometry()) : Rect{};
}

void QtWindow::Show() {
  if (!widget_) return;
  if (!widget_->isHidden()) {
    if (!IsMinimized()) return;
    widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    widget_->raise();
    if (!no_activate_) widget_->activateWindow();
    return;
  }
  if (IsTopLevel())
    ShowTopLevel();
  else
    widget_->show();
  widget_->raise();
}

void QtWindow::Minimize() {
  // Only a top-level window has a taskbar to go to.
  if (!widget_ || !IsTopLevel()) return;
  widget_->setWindowState(widget_->windowState() | Qt::WindowMinimized);
  if (widget_->isHidden()) ShowTopLevel();
}

bool QtWindow::IsMinimized() const {
  return widget_ && IsTopLevel() && widget_->isMinimized();
}

void QtWindow::Hide() {
  if (widget_) widget_->hide();
}

bool QtWindow::IsVisible() const {
  return widget_ && !widget_->isHidden();
}

void QtWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (widget_) widget_->setWindowTitle(FromGbk(caption));
}

void QtWindow::SetTopmost(bool topmost) {
  topmost_ = topmost;
  if (!widget_) return;
  if (IsTopLevel()) {
    const Qt::WindowFlags flags = widget_->windowFlags().setFlag(Qt::WindowStaysOnTopHint, topmost);
    // Told to the native window directly: QWidget::setWindowFlags would hide the window and
    // show it again as a new native window, without the hints set on the old one.
    widget_->overrideWindowFlags(flags);
    if (QWindow* native = widget_->windowHandle()) native->setFlags(flags);
  }
  widget_->raise();
}

void QtWindow::SetOpacity(uint8_t opacity) {
  opacity_ = opacity;
  // Only top-level windows have an opacity of their own on a window system.
  if (widget_ && IsTopLevel()) widget_->setWindowOpacity(opacity / 255.0);
}

void QtWindow::SetRegion(std::optional<Region> region) {
  region_ = std::move(region);
  if (!widget_) return;
  if (!region_) {
    widget_->clearMask();
    return;
  }
  QRegion mask = ToQRegion(*region_);
  // An empty mask would mean "no mask"; an empty region hides the whole window.
  if (mask.isEmpty()) mask = QRegion(-1, -1, 1, 1);
  widget_->setMask(mask);
}

void QtWindow::SetAcceptsFiles(bool accepts) {
  accepts_files_ = accepts;
  if (widget_) widget_->setAcceptDrops(accepts);
}

void QtWindow::BringToFront() {
  if (widget_) widget_->raise();
}

void QtWindow::Activate() {
  if (!widget_) return;
  widget_->raise();
  // A window that never takes the keyboard is not activated either (Qt would refuse).
  if (no_activate_ || popup_) return;
  widget_->window()->activateWindow();
}

void QtWindow::Invalidate() {
  if (widget_) widget_->update();
}

void QtWindow::WidgetMoved() {
  if (!widget_) return;
  const QPoint position = widget_->geometry().topLeft();
  if (position == reported_position_) return;
  reported_position_ = position;
  desktop_.Guard([&] { listener_.OnMoved(FromQPoint(position)); });
}

void QtWindow::StateChanged() {
  // A window kept off the taskbar goes onto it while minimised (by the program or the window
  // manager): there it can be brought back from; restored, it leaves the taskbar again.
  if (widget_ && tool_window_ && IsTopLevel() && widget_->windowHandle())
    SetSkipTaskbar(widget_->windowHandle(), !IsMinimized());
}

void QtWindow::Dismissed() {
  desktop_.Guard([&] { listener_.OnDismiss(); });
}

void QtWindow::ActivationChanged(bool active) {
  if (active == active_) return;
  active_ = active;
  desktop_.Guard([&] { listener_.OnActivation(active); });
}

}  // namespace marvis::platform
