// The Qt desktop as automation sees it: window lists, control descriptions and input that is
// synthesised as Qt events and sent to the widget under the point, as a user's would arrive.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>
#include <thread>

#include "platform/qt/qt_browser.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/x11_window.h"

namespace marvis::platform {
namespace {

// Children in their stacking order, back to front, as Qt keeps its widget children.
std::vector<QtNode*> InStackingOrder(std::vector<QtNode*> nodes, const QWidget* parent) {
  if (!parent) return nodes;
  const QObjectList& order = parent->children();
  auto place = [&](const QtNode* node) { return order.indexOf(node->widget.data()); };
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&](const QtNode* a, const QtNode* b) { return place(a) < place(b); });
  return nodes;
}

}  // namespace

std::vector<WindowInfo> QtDesktop::ListWindows() {
  std::vector<QtNode*> tops;
  for (QtNode* node : handles_.Nodes())
    if (!node->parent && node->widget) tops.push_back(node);
  // Front first, as the window system stacks them; windows never shown come last.
  std::vector<uintptr_t> ids;
  for (const QtNode* node : tops)
    ids.push_back(node->widget->internalWinId());
  std::vector<int> ranks = StackingRanks(ids);
  std::vector<size_t> order(tops.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ranks[a] > ranks[b]; });

  std::vector<WindowInfo> list;
  auto add = [&](auto& self, const QtNode* node) -> void {
    WindowInfo info;
    info.handle = node->handle;
    info.parent = node->parent ? node->parent->handle : kNoWindow;
    info.class_name = ClassName(node->handle);
    info.name = node->name;
    if (const QWidget* widget = node->widget) {
      const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
      info.bounds = Rect::FromSize(origin.x(), origin.y(), widget->width(), widget->height());
      info.visible = !widget->isHidden();
    }
    if (const QtWindow* window = node->window) {
      info.name = window->Name();
      info.caption = window->Caption();
      info.owner = window->Owner();
      info.minimized = window->IsMinimized();
      info.topmost = window->IsTopmost();
      info.opacity = window->Opacity();
    }
    list.push_back(std::move(info));
    for (const QtNode* child : InStackingOrder(ChildrenOf(*node), node->widget))
      self(self, child);
  };
  for (size_t i : order)
    add(add, tops[i]);
  return list;
}

std::vector<ControlInfo> QtDesktop::DescribeControls(WindowHandle window) {
  QtNode* node = Find(window);
  if (!node) return {};
  std::vector<ControlInfo> controls;
  if (node->window) controls = node->window->Listener().DescribeControls();
  for (const QtNode* child : InStackingOrder(ChildrenOf(*node), node->widget)) {
    if (const QtEditBox* edit = child->edit)
      controls.push_back({child->name,
                          "native-edit",
                          edit->Bounds(),
                          {{"text", edit->Text()},
                           {"focused", edit->HasFocus() ? "1" : "0"},
                           {"enabled", edit->IsEnabled() ? "1" : "0"}}});
    if (const QtBrowser* browser = child->browser)
      controls.push_back(
          {child->name,
           "browser",
           browser->Bounds(),
           {{"address", browser->LocationUrl()}, {"visible", browser->IsVisible() ? "1" : "0"}}});
    if (const QtControl* control = child->control) controls.push_back(control->Describe());
  }
  return controls;
}

std::string QtDesktop::EditText(WindowHandle edit) {
  QtNode* node = Find(edit);
  return node && node->edit ? node->edit->Text() : std::string();
}

// Pointer.

QWidget* QtDesktop::OpenPopup() {
  return QApplication::activePopupWidget();
}

QWidget* QtDesktop::PointerTarget(Point p) const {
  // The widget that got the press gets everything until the last button is released.
  if (capture_) return capture_;
  QWidget* under = QApplication::widgetAt(ToQPoint(p));
  // As Qt does with the window system's events: an open popup takes them all.
  QWidget* popup = OpenPopup();
  return popup && (!under || under->window() != popup) ? popup : under;
}

void QtDesktop::SendMouse(QWidget* target, int type, Point p, Qt::MouseButton button) {
  const QPointF global(p.x, p.y);
  QMouseEvent event(static_cast<QEvent::Type>(type), target->mapFromGlobal(global), global, button,
                    synthetic_buttons_, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}

void QtDesktop::ActivateForInput(QWidget* top) {
  if (!top) return;
  // A click reaches a popup or a window that takes no focus without activating it.
  if (top->windowType() == Qt::Popup || top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
    return;
  top->raise();
  last_activated_ = top;
  if (top->isActiveWindow()) return;
  top->activateWindow();
  // The window system confirms an activation with an event of its own; a press lands in an
  // active window, as a real click does, when that has arrived. Bounded: a window manager may
  // refuse.
  QPointer<QWidget> watched = top;
  QElapsedTimer waited;
  waited.start();
  while (watched && !watched->isActiveWindow() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void QtDesktop::MouseMove(Point p) {
  // The real pointer goes there too, so CursorPos and the window system agree with automation.
  QCursor::setPos(ToQPoint(p));
  if (QPointer<QWidget> target = PointerTarget(p))
    SendMouse(target, QEvent::MouseMove, p, Qt::NoButton);
}

void QtDesktop::MouseDown(Point p, MouseButton button) {
  QCursor::setPos(ToQPoint(p));
  // A click outside the open popup only closes it, as Qt does with a user's: neither its press
  // nor its release goes to the window under the pointer.
  if (QWidget* popup = capture_ ? nullptr : OpenPopup()) {
    QWidget* under = QApplication::widgetAt(ToQPoint(p));
    if (!under || under->window() != popup) {
      swallowed_buttons_ |= QtButton(button);
      popup->close();
      return;
    }
  }
  QPointer<QWidget> target = PointerTarget(p);
  if (!target) return;
  synthetic_buttons_ |= QtButton(button);
  ActivateForInput(target->window());
  if (!target) {  // the activation's handlers took it away
    synthetic_buttons_ &= ~QtButton(button);
    return;
  }
  capture_ = target;
  // Qt gives the focus for a click only when the press came from the window system; a press of
  // ours gets what a user's would.
  for (QWidget* w = target; w && !w->isWindow(); w = w->parentWidget()) {
    if (!w->isEnabled() || !(w->focusPolicy() & Qt::ClickFocus)) continue;
    if (!w->hasFocus()) w->setFocus(Qt::MouseFocusReason);
    break;
  }
  if (!target) return;  // the focus change's handlers took it away
  SendMouse(target, QEvent::MouseButtonPress, p, QtButton(button));
}

void QtDesktop::MouseUp(Point p, MouseButton button) {
  QCursor::setPos(ToQPoint(p));
  if (swallowed_buttons_ & QtButton(button)) {
    swallowed_buttons_ &= ~QtButton(button);
    return;
  }
  QPointer<QWidget> target = PointerTarget(p);
  synthetic_buttons_ &= ~QtButton(button);
  if (!synthetic_buttons_) capture_ = nullptr;
  if (target) SendMouse(target, QEvent::MouseButtonRelease, p, QtButton(button));
}

// Keyboard.

QWidget* QtDesktop::KeyTarget() const {
  // An open popup takes the keys, as Qt gives it a user's.
  if (QWidget* popup = OpenPopup()) return popup->focusWidget() ? popup->focusWidget() : popup;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  // An activation may still be on its way from the window system.
  QWidget* window =
      QApplication::activeWindow() ? QApplication::activeWindow() : last_activated_.data();
  if (!window) return nullptr;
  return window->focusWidget() ? window->focusWidget() : window;
}

void QtDesktop::SendKey(QWidget* target, int qt_key, Qt::KeyboardModifiers modifiers,
                        const QString& text) {
  QPointer<QWidget> receiver = target;
  QKeyEvent press(QEvent::KeyPress, qt_key, modifiers, text);
  QCoreApplication::sendEvent(receiver, &press);
  if (!receiver) return;
  QKeyEvent release(QEvent::KeyRelease, qt_key, modifiers, text);
  QCoreApplication::sendEvent(receiver, &release);
}

void QtDesktop::TypeText(const std::string& text) {
  for (char32_t c : FromGbk(text).toUcs4()) {
    QWidget* target = KeyTarget();
    if (!target) continue;
    QString typed = QString::fromUcs4(&c, 1);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int key = Qt::Key_unknown;
    if (c == '\r' || c == '\n') {
      key = Qt::Key_Return;
      typed = QStringLiteral("\r");
    } else if (c >= 'a' && c <= 'z') {
      key = Qt::Key_A + static_cast<int>(c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
      key = Qt::Key_A + static_cast<int>(c - 'A');
      modifiers = Qt::ShiftModifier;
    } else if (c >= 0x20 && c < 0x7F) {
      key = static_cast<int>(c);  // Qt's codes of the other printable ASCII keys are the characters
    } else if (c < 0x20) {
      key = QtKeyFromVirtualKey(static_cast<int>(c));  // backspace, tab, escape
    }
    SendKey(target, key, modifiers, typed);
  }
}

void QtDesktop::PressKey(int key) {
  QWidget* target = KeyTarget();
  if (!target) return;
  // The keys that type a character in an edit box carry it, as they do from a keyboard.
  QString text;
  if (key == kKeyEnter)
    text = QStringLiteral("\r");
  else if (key == kKeyBackspace || key == kKeyEscape)
    text = QString(QChar(key));
  SendKey(target, QtKeyFromVirtualKey(key), Qt::NoModifier, text);
}

// The rest.

void QtDesktop::DropFiles(WindowHandle window, const std::vector<std::string>& paths) {
  // Dropped on a child, the files go to the nearest window that accepts them.
  for (QtNode* node = Find(window); node; node = node->parent)
    if (node->window && node->window->AcceptsFiles()) {
      Guard([&] { node->window->Listener().OnFilesDropped(paths); });
      return;
    }
}

WindowHandle QtDesktop::AddForeignWindow(Rect, const std::string&, const std::string&,
                                         const std::string&) {
  throw NotSupported("making windows of other programs");
}

void QtDesktop::ChangeForeignWindow(WindowHandle, std::optional<Rect>, std::optional<std::string>) {
  throw NotSupported("changing windows of other programs");
}

void QtDesktop::RemoveForeignWindow(WindowHandle) {
  throw NotSupported("removing windows of other programs");
}

void QtDesktop::BrowserNavigate(WindowHandle browser, const std::string& address) {
  QtNode* node = Find(browser);
  if (!node || !node->browser) throw std::invalid_argument("no such browser");
  node->browser->Navigate(address);
}

// Automation stands in for the user at the icon; where the desktop has no tray (Xvfb), the
// icon the program asked for counts as there.
void QtDesktop::TrayDoubleClick() {
  if (tray_ && tray_->Wanted()) Guard([&] { tray_->Listener().OnLeftDoubleClick(); });
}

void QtDesktop::TrayContextMenu() {
  if (tray_ && tray_->Wanted()) Guard([&] { tray_->Listener().OnContextMenu(tray_->MenuPoint()); });
}

TrayInfo QtDesktop::TrayState() {
  TrayInfo info;
  info.available = QSystemTrayIcon::isSystemTrayAvailable();
  if (!tray_) return info;
  QSystemTrayIcon& icon = tray_->Native();
  info.shown = icon.isVisible();
  info.hint = tray_->Hint();
  if (QToolTip::isVisible()) info.tooltip = ToGbk(QToolTip::text());
  if (info.shown) info.rect = FromQRect(icon.geometry());
  const QList<QSize> sizes = icon.icon().availableSizes();
  if (!sizes.isEmpty()) info.picture = {sizes.back().width(), sizes.back().height()};
  return info;
}

void QtDesktop::AdvanceClock(int) {
  throw NotSupported("advancing a real clock");
}

Image QtDesktop::ScreenshotWindow(WindowHandle window) {
  QtNode* node = Find(window);
  if (!node || !node->widget) throw std::invalid_argument("no such window");
  Image image = FromQImage(node->widget->grab().toImage());
  // Outside its region the window has no pixels.
  if (node->window && node->window->Shape()) {
    const Region& region = *node->window->Shape();
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (!region.Contains({x, y})) image.pixels[static_cast<size_t>(y) * image.width + x] = 0;
  }
  return image;
}

}  // namespace marvis::platform
