/*
 * Wraps Qt widgets as the program's edit box, tray icon and timer, and sends each callback into
 * program code through QtDesktop::Guard. The edit box registers a QtNode with the desktop to get
 * its handle. Its EditLine widget passes key, mouse and focus events to the EditBoxListener, and
 * turns typed text into GBK bytes that the listener may drop or replace one at a time. A listener
 * call may destroy the QtEditBox, so EditLine counts nested events; on destruction the box
 * detaches the widget and, if an event is still running, deletes it later. The tray icon registers
 * itself with the desktop so that application icon changes reach it.
 */
#include "platform/qt/qt_controls.h"

#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_window.h"

namespace marvis::platform {

// The edit box's widget. Typed characters pass the listener's OnKeyPress first, byte by byte
// in GBK as the program's key handlers expect; the box may be destroyed by a handler, and the
// widget then outlives it until the event is over, detached.
class EditLine final : public QLineEdit {
 public:
  // Holds a pointer to the listener, not a reference, so that Detach can cut it while an event is
  // still running.
  EditLine(QtDesktop& desktop, EditBoxListener& listener, QWidget* parent)
      : QLineEdit(parent), desktop_(desktop), listener_(&listener) {}

  // Called by ~QtEditBox. After it, Call and Offer do nothing, and the key handlers return as soon
  // as they see listener_ is null.
  void Detach() { listener_ = nullptr; }
  // True while an event is inside event(); the box's destructor then uses deleteLater instead of
  // delete.
  bool InEvent() const { return depth_ > 0; }

 protected:
  // Every event passes through here, so depth_ counts nesting: a listener that destroys the box
  // from inside QLineEdit::event finds depth_ above zero.
  bool event(QEvent* event) override {
    ++depth_;
    bool handled = QLineEdit::event(event);
    --depth_;
    return handled;
  }

  // There are three paths. Enter, Backspace, Escape and control characters go to OnKeyPress as one
  // control byte. Printable text is offered byte by byte through Offer. Any other key, such as an
  // arrow or Home, goes to QLineEdit without the listener seeing it.
  void keyPressEvent(QKeyEvent* event) override {
    event->accept();  // keys typed into the box never reach the form behind it
    const QString text = event->text();
    char control = 0;
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        control = kKeyEnter;
        break;
      case Qt::Key_Backspace:
        control = kKeyBackspace;
        break;
      case Qt::Key_Escape:
        control = kKeyEscape;
        break;
      default:
        // Ctrl with a letter types a control character (Ctrl+A is 1).
        if (!text.isEmpty() && text.at(0).unicode() < 32)
          control = static_cast<char>(text.at(0).unicode());
    }
    // The listener may rewrite key. A value of 0 swallows it. Any other new value is typed as that
    // GBK character in place of Qt's handling, so Backspace changed to 'x' inserts x instead of
    // deleting.
    if (control) {
      char key = control;
      Call([&](EditBoxListener& listener) { listener.OnKeyPress(key); });
      // If the listener destroyed the box, listener_ is now null and nothing more is done with the
      // key.
      if (!listener_ || key == 0) return;
      if (key != control)
        insert(FromGbk(std::string(1, key)));
      else
        QLineEdit::keyPressEvent(event);
      event->accept();
      return;
    }
    // isPrint excludes the control characters handled above, so only visible text reaches this
    // branch.
    if (!text.isEmpty() && text.at(0).isPrint()) {
      const std::string typed = ToGbk(text);
      // If every byte passes unchanged, Qt types the key normally. If some bytes were dropped or
      // altered, only the kept bytes are inserted, so 'a' changed to 'A' inserts A. If no byte
      // survives, nothing is typed.
      const std::string kept = Offer(typed);
      if (!listener_) return;
      if (kept == typed)
        QLineEdit::keyPressEvent(event);
      else if (!kept.empty())
        insert(FromGbk(kept));
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
    event->accept();
  }

  void keyReleaseEvent(QKeyEvent* event) override {
    QLineEdit::keyReleaseEvent(event);
    // Keys that VirtualKeyFromQt has no code for come back as 0 and are not reported. Qt::NoButton
    // means the shift state carries only modifier keys.
    int key = VirtualKeyFromQt(event->key());
    if (key == 0) return;
    ShiftState shift = ShiftFromQt(event->modifiers(), Qt::NoButton);
    Call([&](EditBoxListener& listener) { listener.OnKeyUp(key, shift); });
  }

  // Text from an input method (Chinese input) is typed text too.
  void inputMethodEvent(QInputMethodEvent* event) override {
    // Committed input-method text is filtered the same way as typed keys. If the listener changed
    // it, the commit string is replaced, keeping Qt's replacement range, before QLineEdit applies
    // it.
    const QString commit = event->commitString();
    if (!commit.isEmpty() && listener_) {
      const std::string typed = ToGbk(commit);
      const std::string kept = Offer(typed);
      // A box destroyed during Offer returns here, so QLineEdit never applies the commit.
      if (!listener_) return;
      if (kept != typed)
        event->setCommitString(FromGbk(kept), event->replacementStart(),
                               event->replacementLength());
    }
    QLineEdit::inputMethodEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    QLineEdit::mouseReleaseEvent(event);
    // Only a left-button release inside the box counts as a click, so pressing and dragging off
    // the box reports nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      Call([](EditBoxListener& listener) { listener.OnClick(); });
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QLineEdit::mouseDoubleClickEvent(event);
    Call([](EditBoxListener& listener) { listener.OnDoubleClick(); });
  }

  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    // Focus changes are reported after Qt has updated the widget, so HasFocus already agrees with
    // the reported state.
    Call([](EditBoxListener& listener) { listener.OnFocusChanged(true); });
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    Call([](EditBoxListener& listener) { listener.OnFocusChanged(false); });
  }

 private:
  template <typename F>
  void Call(F&& action) {
    // Calls action on the listener inside desktop_.Guard, or not at all once the widget is
    // detached.
    if (listener_) desktop_.Guard([&] { action(*listener_); });
  }

  // Offers each byte of typed GBK text to the listener; returns the bytes it let through.
  std::string Offer(const std::string& gbk) {
    std::string kept;
    for (char c : gbk) {
      // The byte is passed by reference so the listener can change it, and a byte set to 0 is
      // dropped. If the listener destroys the box, the loop stops and returns only the bytes kept
      // so far.
      char key = c;
      Call([&](EditBoxListener& listener) { listener.OnKeyPress(key); });
      if (!listener_) break;
      if (key != 0) kept += key;
    }
    return kept;
  }

  QtDesktop& desktop_;
  EditBoxListener* listener_;
  // Nesting depth of event(); any non-zero value means the widget is on the call stack.
  int depth_ = 0;
};

// Edit boxes.

namespace {

// The application's style, with the program's password character instead of Qt's bullet.
class PasswordStyle final : public QProxyStyle {
 public:
  explicit PasswordStyle(QChar character) : character_(character) {}
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    // Qt asks the style which character to draw in password mode; only that hint is changed, and
    // every other hint falls through to the base style.
    if (hint == SH_LineEdit_PasswordCharacter) return character_.unicode();
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }

 private:
  QChar character_;
};

}  // namespace

QtEditBox::QtEditBox(QtDesktop& desktop, QtWindow& parent, EditBoxListener& listener,
                     const std::string& name)
    : desktop_(desktop) {
  node_.kind = QtNode::Kind::Edit;
  node_.edit = this;
  node_.parent = &parent.Node();
  node_.name = name;
  // The widget is a child of the parent window's widget and starts hidden. Register then gives
  // node_ its handle, so Handle() is valid once construction ends.
  line_ = new EditLine(desktop, listener, parent.widget());
  line_->setObjectName(QString::fromStdString(name));
  node_.widget = line_.data();
  line_->hide();
  desktop_.Register(node_);
}

QtEditBox::~QtEditBox() {
  // Unregisters first, so the handle no longer resolves. line_ is already null if Qt deleted the
  // widget together with its parent.
  desktop_.Unregister(node_);
  if (!line_) return;
  line_->Detach();
  line_->hide();
  // A listener that destroys the box from a key handler is still running inside the widget's
  // event, so deletion waits for the event loop.
  if (line_->InEvent())
    line_->deleteLater();
  else
    delete line_.data();
}

void QtEditBox::SetBounds(Rect bounds) {
  // Every member checks line_, because the QPointer goes null once the parent window's widget
  // deletes the line.
  if (line_) line_->setGeometry(ToQRect(bounds));
}

Rect QtEditBox::Bounds() const {
  return line_ ? FromQRect(line_->geometry()) : Rect{};
}

void QtEditBox::Show() {
  if (line_) line_->show();
}

void QtEditBox::Hide() {
  if (line_) line_->hide();
}

bool QtEditBox::IsVisible() const {
  return line_ && !line_->isHidden();
}

void QtEditBox::SetText(const std::string& text) {
  // Text crosses in GBK: SetText decodes from GBK and Text encodes back.
  if (line_) line_->setText(FromGbk(text));
}

std::string QtEditBox::Text() const {
  return line_ ? ToGbk(line_->text()) : std::string();
}

void QtEditBox::SetPasswordChar(char c) {
  if (!line_) return;
  if (c) {
    // Qt's style draws a bullet; the box shows the program's character instead.
    auto* style = new PasswordStyle(FromGbk(std::string(1, c)).front());
    // The new style is owned by the line. The old style is deleted only after setStyle has
    // switched the line to the new one.
    style->setParent(line_);
    line_->setStyle(style);
    delete password_style_.data();
    password_style_ = style;
  }
  // A character of 0 turns echo mode back to Normal.
  line_->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void QtEditBox::SetEnabled(bool enabled) {
  if (line_) line_->setEnabled(enabled);
}

bool QtEditBox::IsEnabled() const {
  // isEnabledTo on the direct parent ignores whether the window itself is disabled, so this
  // reflects only what SetEnabled set on the box.
  return line_ && line_->isEnabledTo(line_->parentWidget());
}

void QtEditBox::SetFocus() {
  if (!line_ || !IsEnabled()) return;
  // Focusing a control of an inactive window activates the window, so typing reaches it.
  line_->window()->activateWindow();
  line_->setFocus(Qt::OtherFocusReason);
}

bool QtEditBox::HasFocus() const {
  return line_ && line_->hasFocus();
}

void QtEditBox::SetFont(const FontInfo& font) {
  if (!line_) return;
  line_->setFont(ToQFont(font));
  QPalette palette = line_->palette();
  // The font colour goes through the palette's Text role, and SetBackground uses the Base role.
  palette.setColor(QPalette::Text, FromTColor(font.color));
  line_->setPalette(palette);
}

void QtEditBox::SetBackground(uint32_t tcolor) {
  if (!line_) return;
  QPalette palette = line_->palette();
  palette.setColor(QPalette::Base, FromTColor(tcolor));
  line_->setPalette(palette);
}

void QtEditBox::SetBorder(bool border) {
  if (line_) line_->setFrame(border);
}

void QtEditBox::SelectAll() {
  if (line_) line_->selectAll();
}

// Tray icon.

namespace {

// The icon the tray shows: the application's, or a plain square when it has none.
QIcon TrayPicture() {
  QIcon icon = QApplication::windowIcon();
  if (!icon.isNull()) return icon;
  // The fallback is a 32x32 square with a 16x16 square drawn in its centre.
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor(0x1F, 0x3A, 0x60));
  QPainter painter(&pixmap);
  painter.fillRect(8, 8, 16, 16, QColor(0xFF, 0xD2, 0x4A));
  return QIcon(pixmap);
}

}  // namespace

QtTrayIcon::QtTrayIcon(QtDesktop& desktop, TrayIconListener& listener)
    : desktop_(desktop), listener_(listener), icon_(std::make_unique<QSystemTrayIcon>()) {
  QObject::connect(
      icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
      [this](QSystemTrayIcon::ActivationReason reason) {
        // StatusNotifier hosts send a single activation (Trigger) and no
        // double click, so both open what a double click opens.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
          desktop_.Guard([&] { listener_.OnLeftDoubleClick(); });
        else if (reason == QSystemTrayIcon::Context)
          desktop_.Guard([&] { listener_.OnContextMenu(FromQPoint(QCursor::pos())); });
      });
  // Registers with the desktop so that SetApplicationIcon can refresh this icon; the destructor
  // clears the registration.
  desktop.SetTray(this);
}

QtTrayIcon::~QtTrayIcon() {
  desktop_.SetTray(nullptr);
}

bool QtTrayIcon::IsAvailable() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::Show() {
  // The wish is recorded even when no tray exists, so Wanted() stays true. An icon with no picture
  // gets the default first, so it never shows blank.
  wanted_ = true;
  if (!IsAvailable()) return;
  if (icon_->icon().isNull()) icon_->setIcon(TrayPicture());
  icon_->show();
}

void QtTrayIcon::Hide() {
  wanted_ = false;
  icon_->hide();
}

bool QtTrayIcon::IsVisible() const {
  return icon_->isVisible();
}

void QtTrayIcon::SetHint(const std::string& hint) {
  hint_ = hint;
  icon_->setToolTip(FromGbk(hint));
}

void QtTrayIcon::SetIcon(const Image& icon) {
  const QIcon picture = ToQIcon(icon);
  // An empty image clears own_picture_, and the icon then follows the application icon again.
  own_picture_ = !picture.isNull();
  icon_->setIcon(own_picture_ ? picture : TrayPicture());
}

void QtTrayIcon::ApplicationIconChanged() {
  if (!own_picture_) icon_->setIcon(TrayPicture());
}

Point QtTrayIcon::MenuPoint() const {
  // The geometry can be empty when the tray host does not report it.
  if (icon_->isVisible() && !icon_->geometry().isEmpty())
    return FromQPoint(icon_->geometry().center());
  QRect area = QGuiApplication::primaryScreen()
                   ? QGuiApplication::primaryScreen()->availableGeometry()
                   : QRect(0, 0, 1024, 768);
  // On a 1920x1040 work area at the origin, right() is 1919 and bottom() is 1039, giving (1879,
  // 1039). With no screen, a 1024x768 area is assumed.
  return {area.right() - 40, area.bottom()};
}

// Timers.

QtTimer::QtTimer(QtDesktop& desktop, std::function<void()> on_timer)
    : timer_(std::make_unique<QTimer>()) {
  // The QTimer starts at the default interval_ of 1000 ms. The callback runs inside Guard, and a
  // null callback is ignored.
  timer_->setInterval(interval_);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(),
                   [&desktop, on_timer = std::move(on_timer)] {
                     if (on_timer) desktop.Guard(on_timer);
                   });
}

QtTimer::~QtTimer() = default;

void QtTimer::SetInterval(int milliseconds) {
  interval_ = milliseconds;
  // Interval() returns the value as given, but Qt gets at least 1 ms. SetInterval(0) therefore
  // reports 0 and fires every millisecond.
  timer_->setInterval(std::max(milliseconds, 1));
}

void QtTimer::Start() {
  // Starting a timer that is already running restarts its countdown.
  timer_->start();
}

void QtTimer::Stop() {
  timer_->stop();
}

bool QtTimer::IsRunning() const {
  return timer_->isActive();
}

}  // namespace marvis::platform
