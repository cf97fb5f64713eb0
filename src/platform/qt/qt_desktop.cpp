#include "platform/qt/qt_desktop.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/common/font_aliases.h"
#include "platform/qt/foreign_windows.h"
#include "platform/qt/qt_browser.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_convert.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_web_profile.h"
#include "platform/qt/qt_web_url.h"
#include "platform/qt/qt_window.h"

namespace marvis::platform {
namespace {

bool EnvironmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Qt ends the process when it cannot reach the display; say so as an error instead.
void RequireDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string chosen = platform ? platform : "";
  const bool needs_x = chosen.empty() || chosen.starts_with("xcb");
  const bool needs_wayland = chosen.starts_with("wayland");
  if ((needs_x && !EnvironmentHas("DISPLAY") && !EnvironmentHas("WAYLAND_DISPLAY")) ||
      (needs_wayland && !EnvironmentHas("WAYLAND_DISPLAY")))
    throw std::runtime_error(
        "the Qt desktop needs a display: DISPLAY is not set (run under xvfb-run?)");
}

// One QApplication for the process, shared by the desktops that exist at a time.
std::shared_ptr<QApplication> AcquireApplication(int& argc, char** argv) {
  static std::weak_ptr<QApplication> shared;
  if (auto app = shared.lock()) return app;
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
    return std::shared_ptr<QApplication>(existing, [](QApplication*) {});  // someone else's
  RequireDisplay();
  // Qt reads options of its own from the command line, and one is spelt like the program's
  // "--platform": Qt sees the program's name only (its settings still come from the
  // environment). It keeps the count and the array for the application's life.
  static std::string program;
  static std::string platform_option = "-platform";
  static std::string xcb = "xcb";
  static int qt_argc = 1;
  static char* qt_argv[4] = {nullptr, nullptr, nullptr, nullptr};
  program = argc > 0 && argv && argv[0] ? argv[0] : "marvis";
  qt_argc = 1;
  qt_argv[0] = program.data();
  qt_argv[1] = qt_argv[2] = nullptr;
  // Under a Wayland session the client runs through XWayland, where it can see the other
  // programs' windows (their browsers) under the pointer; a platform the user chose stands.
  // Said to Qt alone, so the programs the client starts keep the session's own choice.
  if (!EnvironmentHas("QT_QPA_PLATFORM") && EnvironmentHas("WAYLAND_DISPLAY") &&
      EnvironmentHas("DISPLAY")) {
    qt_argv[qt_argc++] = platform_option.data();
    qt_argv[qt_argc++] = xcb.data();
  }
  // Qt asks fontconfig for the faces the program names ("新宋体") once it runs: the aliases
  // that map them to installed fonts must be there first.
  LoadFontAliases();
  // QtWebEngine shares OpenGL contexts with the widgets; it must be said before the
  // application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The browsers' profile goes before the application object, once every page has gone.
  std::shared_ptr<QApplication> app(new QApplication(qt_argc, qt_argv), [](QApplication* made) {
    ReleaseWebProfile();
    delete made;
  });
  // The program ends its loop itself (RequestQuit), not when its last window closes.
  app->setQuitOnLastWindowClosed(false);
  shared = app;
  return app;
}

}  // namespace

struct QtDesktop::ModalFrame {
  Window* window = nullptr;
  QEventLoop* loop = nullptr;
  bool done = false;
  int result = 0;
};

struct QtDesktop::OpenDialog {
  QPointer<QDialog> dialog;
  std::optional<DialogAnswer> answer;
};

QtDesktop::QtDesktop(int& argc, char** argv)
    : app_(AcquireApplication(argc, argv)),
      context_(new QObject),
      dialogs_(std::make_unique<QtDialogs>(*this, logs_)),
      calls_({.deliver = [this](WindowHandle target, uint32_t id, uintptr_t wparam,
                                intptr_t lparam) { return Deliver(target, id, wparam, lparam); },
              // Each queued call gets its own turn in Qt's queue, in order with Qt's events.
              .wake =
                  [this] {
                    QMetaObject::invokeMethod(
                        context_, [this] { Guard([&] { calls_.RunNext(); }); },
                        Qt::QueuedConnection);
                  }}),
      foreign_(std::make_unique<ForeignWindows>()) {}

QtDesktop::~QtDesktop() {
  calls_.End();
  // Queued turns that never ran go with their receiver.
  delete context_;
}

// Handles.

void QtDesktop::Register(QtNode& node) {
  const WindowHandle old_handle = node.handle;
  node.handle = handles_.Assign(&node, old_handle);
  if (node.widget) by_widget_[node.widget.data()] = &node;
  if (capture_ && capture_ == node.widget && old_handle != kNoWindow) capture_ = nullptr;
}

void QtDesktop::RegisterTree(QtNode& node) {
  const std::vector<QtNode*> children = ChildrenOf(node);
  Register(node);
  for (QtNode* child : children)
    RegisterTree(*child);
}

void QtDesktop::Unregister(QtNode& node) {
  if (node.handle == kNoWindow) return;
  handles_.Remove(node.handle);
  early_modal_results_.erase(node.handle);
  node.handle = kNoWindow;
  for (QtNode* child : ChildrenOf(node)) {
    child->parent = nullptr;
    // Orphans survive their parent's widget, hidden, as the windows they are.
    if (child->widget && child->widget->parentWidget() == node.widget) {
      child->widget->hide();
      child->widget->setParent(nullptr);
    }
  }
  for (auto it = by_widget_.begin(); it != by_widget_.end();)
    it = it->second == &node ? by_widget_.erase(it) : std::next(it);
}

QtNode* QtDesktop::Find(WindowHandle handle) const {
  return handles_.Find(handle);
}

QtNode* QtDesktop::NodeOf(const QWidget* widget) const {
  for (; widget; widget = widget->parentWidget()) {
    auto it = by_widget_.find(widget);
    if (it != by_widget_.end() && it->second->handle != kNoWindow) return it->second;
  }
  return nullptr;
}

std::vector<QtNode*> QtDesktop::ChildrenOf(const QtNode& parent) const {
  std::vector<QtNode*> children;
  for (QtNode* node : handles_.Nodes())
    if (node->parent == &parent) children.push_back(node);
  return children;
}

QWidget* QtDesktop::TopLevelWidget(WindowHandle handle) const {
  if (handle == kNoWindow) return nullptr;
  QtNode* node = Find(handle);
  return node && node->widget ? node->widget->window() : nullptr;
}

// Windows and controls.

std::unique_ptr<Window> QtDesktop::MakeWindow(const WindowOptions& options,
                                              WindowListener& listener) {
  return std::make_unique<QtWindow>(*this, options, listener);
}

std::unique_ptr<EditBox> QtDesktop::MakeEditBox(Window& parent, EditBoxListener& listener,
                                                const std::string& name) {
  return std::make_unique<QtEditBox>(*this, static_cast<QtWindow&>(parent), listener, name);
}

std::unique_ptr<Browser> QtDesktop::MakeBrowser(Window& parent, const std::string& name) {
  return std::make_unique<QtBrowser>(*this, static_cast<QtWindow&>(parent), name);
}

std::unique_ptr<TrayIcon> QtDesktop::MakeTrayIcon(TrayIconListener& listener) {
  return std::make_unique<QtTrayIcon>(*this, listener);
}

std::unique_ptr<Timer> QtDesktop::MakeTimer(std::function<void()> on_timer) {
  return std::make_unique<QtTimer>(*this, std::move(on_timer));
}

QtBrowser& QtDesktop::OpenBrowserWindow(const std::string& name) {
  browser_windows_.push_back(std::make_unique<QtBrowser>(*this, name));
  browser_windows_.back()->Show();
  return *browser_windows_.back();
}

void QtDesktop::CloseBrowserWindow(WindowHandle browser) {
  std::erase_if(browser_windows_, [&](const auto& window) { return window->Handle() == browser; });
}

// Messages.

intptr_t QtDesktop::Deliver(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam) {
  QtNode* node = Find(target);
  return node && node->window ? node->window->Listener().OnMessage(id, wparam, lparam) : 0;
}

void QtDesktop::ServeQueued() {
  // Sends, synchronizations, posts and due timers, and the window system's own events
  // (painting, activation) so the windows stay alive; the user's input waits for the loop, so
  // no input handler runs inside whatever the GUI thread is waiting in.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtDesktop::ReportError(std::string text) {
  // Shown from the loop, not inside the handler that failed (which may be a paint).
  QMetaObject::invokeMethod(
      context_,
      [this, text = std::move(text)] {
        (void)dialogs_->ShowMessage(kNoWindow, text, "Error", DialogButtons::Ok);
      },
      Qt::QueuedConnection);
}

// Loops.

int QtDesktop::Run() {
  if (!QuitRequested()) {
    running_ = true;
    QApplication::exec();
    running_ = false;
  }
  // The loop can also end without RequestQuit (the session ends); either way nothing more is
  // handled, and nobody waits for it.
  calls_.End();
  return exit_code_;
}

void QtDesktop::RequestQuit(int exit_code) {
  if (calls_.End()) exit_code_ = exit_code;
  if (IsGuiThread())
    EndLoops();
  else
    QMetaObject::invokeMethod(
        context_, [this] { EndLoops(); }, Qt::QueuedConnection);
}

void QtDesktop::EndLoops() {
  for (OpenDialog* open : open_dialogs_)
    if (open->dialog) open->dialog->done(QDialog::Rejected);
  for (ModalFrame* frame : modal_stack_)
    if (frame->loop) frame->loop->exit();
  // Only a running loop is told to quit: Qt would keep the request for the next loop.
  if (running_) QCoreApplication::exit(exit_code_);
}

bool QtDesktop::QuitRequested() const {
  return calls_.Ended();
}

int QtDesktop::RunModal(Window& window) {
  if (auto early = early_modal_results_.find(window.Handle());
      early != early_modal_results_.end()) {
    const int result = early->second;
    early_modal_results_.erase(early);
    return result;
  }
  ModalFrame frame{&window};
  QWidget* widget = static_cast<QtWindow&>(window).widget();
  // Like a modal form, it keeps the user's input from the program's other windows.
  const bool make_modal = widget && widget->isWindow() && widget->isHidden();
  if (make_modal) widget->setWindowModality(Qt::ApplicationModal);
  modal_stack_.push_back(&frame);
  window.Show();
  QEventLoop loop;
  frame.loop = &loop;
  if (!frame.done && !QuitRequested()) loop.exec(QEventLoop::DialogExec);
  std::erase(modal_stack_, &frame);
  widget = static_cast<QtWindow&>(window).widget();
  if (make_modal && widget && widget->isHidden()) widget->setWindowModality(Qt::NonModal);
  return frame.done ? frame.result : kModalResultCancel;  // a quit ends the showing
}

void QtDesktop::EndModal(Window& window, int result) {
  bool showing = false;
  for (ModalFrame* frame : modal_stack_) {
    if (frame->window != &window) continue;
    frame->done = true;
    frame->result = result;
    if (frame->loop) frame->loop->exit();
    showing = true;
  }
  // An answer that came before the showing: the showing ends as soon as it starts.
  if (!showing) early_modal_results_[window.Handle()] = result;
  window.Hide();
}

// Dialog answers.

std::optional<DialogAnswer> QtDesktop::RunDialog(QDialog* dialog) {
  OpenDialog open{dialog, std::nullopt};
  open_dialogs_.push_back(&open);
  dialog->exec();
  std::erase(open_dialogs_, &open);
  return open.answer;
}

void QtDesktop::AnswerNextDialog(const DialogAnswer& answer) {
  // A dialog that is open takes the answer now; otherwise the next one takes it unseen.
  if (!open_dialogs_.empty() && !open_dialogs_.back()->answer && open_dialogs_.back()->dialog) {
    OpenDialog* open = open_dialogs_.back();
    open->answer = answer;
    open->dialog->done(QDialog::Rejected);
    return;
  }
  answers_.Push(answer);
}

// Icons.

void QtDesktop::SetApplicationIcon(const Image& icon) {
  QApplication::setWindowIcon(ToQIcon(icon));
  // A tray icon without a picture of its own shows the application's.
  if (tray_) tray_->ApplicationIconChanged();
}

// Screen.

Size QtDesktop::ScreenSize() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? Size{screen->geometry().width(), screen->geometry().height()} : Size{};
}

Rect QtDesktop::WorkArea() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? FromQRect(screen->availableGeometry()) : Rect{};
}

std::optional<Point> QtDesktop::CursorPos() const {
  return FromQPoint(QCursor::pos());
}

WindowHandle QtDesktop::WindowFromPoint(Point p) const {
  // Only the X server knows how other programs' windows stack over ours: another program's
  // window in front at the point is the one. Otherwise Qt finds which of our top-level
  // windows is there (regions included), then the child.
  if (const WindowHandle foreign = foreign_->At(p); foreign != kNoWindow) return foreign;
  QtNode* node = NodeOf(QApplication::widgetAt(ToQPoint(p)));
  return node ? node->handle : kNoWindow;
}

std::string QtDesktop::ClassName(WindowHandle window) const {
  QtNode* node = Find(window);
  if (!node) return foreign_->ClassName(window).value_or("");
  switch (node->kind) {
    case QtNode::Kind::Window:
      return node->window->ClassName();
    case QtNode::Kind::Edit:
      return "Edit";
    case QtNode::Kind::Browser:
      return kBrowserContentClass;
    case QtNode::Kind::Control:
      return node->control->ClassName();
  }
  return {};
}

std::optional<std::string> QtDesktop::BrowserAddress(WindowHandle window) const {
  QtNode* node = Find(window);
  if (!node) return foreign_->Address(window);
  if (node->kind != QtNode::Kind::Browser) return std::nullopt;
  return node->browser->LocationUrl();
}

Image QtDesktop::CaptureScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return FromQImage(screen->grabWindow(0).toImage());
}

// Shell.

void QtDesktop::ShellOpen(const std::string& target) {
  logs_.RecordShell({"open", target, "", ""});
  QDesktopServices::openUrl(WebUrl(target));
}

bool QtDesktop::ShellStart(const std::filesystem::path& program, const std::string& parameters,
                           const std::filesystem::path& directory) {
  logs_.RecordShell({"start", program.string(), parameters, directory.string()});
  QStringList arguments = QString::fromStdString(parameters).split(' ', Qt::SkipEmptyParts);
  return QProcess::startDetached(QString::fromStdString(program.string()), arguments,
                                 QString::fromStdString(directory.string()));
}

}  // namespace marvis::platform
