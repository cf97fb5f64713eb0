// The Qt desktop: the platform layer on Qt 6 Widgets, with QtWebEngine for browsers.
//
// The thread that creates the desktop is the GUI thread; every widget lives there. Other
// threads reach it only through Send, Post and Synchronize, which travel as queued calls to a
// context object of the desktop: a sender waits on a condition variable that the GUI thread, a
// window's destruction or the end of the loop releases.
//
// Internal to src/platform/qt: the rest of the program sees qt_backend.h only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"
#include "platform/common/desktop_records.h"
#include "platform/common/gui_calls.h"
#include "platform/common/handle_table.h"

class QApplication;
class QDialog;
class QEventLoop;

namespace marvis::platform {

class QtWindow;
class QtEditBox;
class QtBrowser;
class QtTrayIcon;
class ForeignWindows;

// The object behind a standard control's node (qt_standard_controls.cpp).
class QtControl {
 public:
  virtual ~QtControl() = default;
  virtual ControlInfo Describe() const = 0;
  virtual const char* ClassName() const = 0;
  virtual void Click() {}
};

// One handle of the desktop: a program window, an edit box, a browser's view or a standard
// control.
struct QtNode {
  enum class Kind { Window, Edit, Browser, Control };

  Kind kind = Kind::Window;
  WindowHandle handle = kNoWindow;  // kNoWindow while not registered
  QtNode* parent = nullptr;         // the window it lies in
  std::string name;                 // Kind::Edit and Kind::Browser: for automation
  QPointer<QWidget> widget;
  QtWindow* window = nullptr;    // Kind::Window
  QtEditBox* edit = nullptr;     // Kind::Edit
  QtBrowser* browser = nullptr;  // Kind::Browser
  QtControl* control = nullptr;  // Kind::Control
};

class QtDesktop final : public Desktop, public AutomationTarget {
 public:
  QtDesktop(int& argc, char** argv);
  ~QtDesktop() override;

  // Desktop.
  std::unique_ptr<Window> MakeWindow(const WindowOptions& options,
                                     WindowListener& listener) override;
  std::unique_ptr<EditBox> MakeEditBox(Window& parent, EditBoxListener& listener,
                                       const std::string& name = {}) override;
  std::unique_ptr<Browser> MakeBrowser(Window& parent, const std::string& name = {}) override;
  std::unique_ptr<TrayIcon> MakeTrayIcon(TrayIconListener& listener) override;
  std::unique_ptr<PictureBox> MakePictureBox(Window& parent, const std::string& name) override;
  std::unique_ptr<Memo> MakeMemo(Window& parent, const std::string& name) override;
  std::unique_ptr<Label> MakeLabel(Window& parent, const std::string& name) override;
  std::unique_ptr<GroupBox> MakeGroupBox(Window& parent, const std::string& name) override;
  std::unique_ptr<ProgressBar> MakeProgressBar(Window& parent, const std::string& name) override;
  std::unique_ptr<PushButton> MakePushButton(Window& parent, const std::string& name) override;
  std::unique_ptr<Timer> MakeTimer(std::function<void()> on_timer) override;
  intptr_t Send(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam) override {
    return calls_.Send(target, id, wparam, lparam);
  }
  [[nodiscard]] bool Post(WindowHandle target, uint32_t id, uintptr_t wparam,
                          intptr_t lparam) override {
    return calls_.Post(target, id, wparam, lparam);
  }
  [[nodiscard]] bool Synchronize(const std::function<void()>& work) override {
    return calls_.Synchronize(work);
  }
  void Defer(std::function<void()> work) override { (void)calls_.Defer(std::move(work)); }
  bool IsGuiThread() const override { return calls_.IsGuiThread(); }
  void ServeQueued() override;
  int Run() override;
  void RequestQuit(int exit_code) override;
  bool QuitRequested() const override;
  int RunModal(Window& window) override;
  void EndModal(Window& window, int result) override;
  Dialogs& StandardDialogs() override { return *dialogs_; }
  void SetApplicationIcon(const Image& icon) override;
  Size ScreenSize() const override;
  Rect WorkArea() const override;
  std::optional<Point> CursorPos() const override;
  WindowHandle WindowFromPoint(Point p) const override;
  std::string ClassName(WindowHandle window) const override;
  std::optional<std::string> BrowserAddress(WindowHandle window) const override;
  Image CaptureScreen() override;
  void ShellOpen(const std::string& target) override;
  [[nodiscard]] bool ShellStart(const std::filesystem::path& program, const std::string& parameters,
                                const std::filesystem::path& directory) override;

  // AutomationTarget.
  std::vector<WindowInfo> ListWindows() override;
  std::vector<ControlInfo> DescribeControls(WindowHandle window) override;
  std::string EditText(WindowHandle edit) override;
  void MouseMove(Point p) override;
  void MouseDown(Point p, MouseButton button) override;
  void MouseUp(Point p, MouseButton button) override;
  void TypeText(const std::string& text) override;
  void PressKey(int key) override;
  void DropFiles(WindowHandle window, const std::vector<std::string>& paths) override;
  WindowHandle AddForeignWindow(Rect bounds, const std::string& class_name,
                                const std::string& address, const std::string& caption) override;
  void ChangeForeignWindow(WindowHandle window, std::optional<Rect> bounds,
                           std::optional<std::string> address) override;
  void RemoveForeignWindow(WindowHandle window) override;
  void BrowserNavigate(WindowHandle browser, const std::string& address) override;
  void TrayDoubleClick() override;
  void TrayContextMenu() override;
  TrayInfo TrayState() override;
  void AnswerNextDialog(const DialogAnswer& answer) override;
  void AdvanceClock(int milliseconds) override;
  Image ScreenshotWindow(WindowHandle window) override;
  Image ScreenshotScreen() override { return CaptureScreen(); }
  std::vector<ShellRecord> ShellLog() override { return logs_.Shell(); }
  std::vector<DialogRecord> DialogLog() override { return logs_.Dialogs(); }

  // Browser windows that pages asked for (the backend's browsers call these), the desktop's
  // own until they are closed. GUI thread.
  QtBrowser& OpenBrowserWindow(const std::string& name);
  void CloseBrowserWindow(WindowHandle browser);

 private:
  // The backend's own classes reach the desktop's records through these; GUI thread.
  friend class QtWindow;
  friend class SurfaceWidget;
  friend class QtEditBox;
  friend class EditLine;
  friend class QtBrowser;
  template <typename, typename>
  friend class QtStandardControl;
  friend class QtPushButton;
  friend class QtTrayIcon;
  friend class QtTimer;
  friend class QtDialogs;

  // Gives the node a new handle (the first, or after re-parenting) and releases whoever waits
  // on its old one.
  void Register(QtNode& node);
  // After re-parenting: the node and every node inside it get new handles, as windows made
  // anew under their new parent.
  void RegisterTree(QtNode& node);
  // The handle stops existing; children of the node become hidden orphans.
  void Unregister(QtNode& node);
  QtNode* Find(WindowHandle handle) const;
  // The node of the widget or of its nearest registered ancestor.
  QtNode* NodeOf(const QWidget* widget) const;
  std::vector<QtNode*> ChildrenOf(const QtNode& parent) const;

  // Runs a call into program code; an exception that escapes it is shown to the user and the
  // loop goes on, as the platform's application object does with an unhandled error.
  template <typename F>
  void Guard(F&& action) noexcept {
    try {
      action();
    } catch (const std::exception& error) {
      ReportError(error.what());
    } catch (...) {
      ReportError("unknown error");
    }
  }
  void ReportError(std::string text);

  // While automation holds a button, the real pointer's own motion (the warps that automation
  // makes) must not reach windows as a move without buttons.
  bool SyntheticButtonsHeld() const { return synthetic_buttons_ != 0; }
  void SetTray(QtTrayIcon* tray) { tray_ = tray; }

  // Dialogs: an answer queued by automation, and dialogs that automation may answer while open.
  std::optional<DialogAnswer> TakeAnswer() { return answers_.Take(); }
  // Shows `dialog` modally; the answer when automation answered it meanwhile.
  std::optional<DialogAnswer> RunDialog(QDialog* dialog);
  // The top-level widget of a handle, to own a dialog; nullptr when there is none.
  QWidget* TopLevelWidget(WindowHandle handle) const;

  struct ModalFrame;
  struct OpenDialog;

  intptr_t Deliver(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam);
  void EndLoops();
  QWidget* KeyTarget() const;
  QWidget* PointerTarget(Point p) const;
  // The shown popup window, which takes the pointer and the keys; nullptr when none is.
  static QWidget* OpenPopup();
  void SendMouse(QWidget* target, int type, Point p, Qt::MouseButton button);
  void SendKey(QWidget* target, int qt_key, Qt::KeyboardModifiers modifiers, const QString& text);
  void ActivateForInput(QWidget* top);

  std::shared_ptr<QApplication> app_;  // first member: the last to go
  QObject* context_ = nullptr;         // owned; receives the queued calls
  std::unique_ptr<Dialogs> dialogs_;
  GuiCalls calls_;

  // Shared with other threads.
  HandleTable<QtNode> handles_{calls_};
  std::atomic<int> exit_code_{0};
  DialogAnswers answers_;
  DesktopLogs logs_;

  // GUI thread only.
  std::unordered_map<const QWidget*, QtNode*> by_widget_;
  bool running_ = false;  // inside Run
  std::vector<ModalFrame*> modal_stack_;
  std::map<WindowHandle, int> early_modal_results_;  // EndModal before RunModal
  std::vector<OpenDialog*> open_dialogs_;
  QPointer<QWidget> capture_;         // the widget that got automation's press
  QPointer<QWidget> last_activated_;  // the window automation activated last
  Qt::MouseButtons synthetic_buttons_;
  Qt::MouseButtons swallowed_buttons_;  // their press dismissed a popup: the release goes nowhere
  QtTrayIcon* tray_ = nullptr;
  // Other programs' windows under the pointer (X11).
  std::unique_ptr<ForeignWindows> foreign_;
  // Last: they go first, while the handles they leave still exist.
  std::vector<std::unique_ptr<QtBrowser>> browser_windows_;
};

}  // namespace marvis::platform
