// The virtual desktop: a complete, deterministic, headless implementation of the platform layer.
//
// Windows live in memory and are composited into a screen image in z-order with their regions
// and opacity; input, dialogs answers and the clock come from tests or the automation
// interface. Nothing depends on a display, so every run of a test sees the same desktop.
//
// Activation comes from clicks and Window::Activate: Show raises a window without activating
// it, so the events a window receives depend on the test's input alone. The keyboard focus
// follows the activation: an edit box loses it when another window (or another program's)
// becomes active, and gets it back when its own window is activated again.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/api/automation_target.h"
#include "platform/api/desktop.h"
#include "platform/common/desktop_records.h"
#include "platform/common/gui_calls.h"
#include "platform/common/handle_table.h"
#include "platform/common/standard_control_info.h"
#include "platform/virtual/virtual_node.h"

namespace marvis::platform {

struct VirtualConfig {
  Size screen{1024, 768};
  Rect work_area{0, 0, 1024, 738};  // a 30-pixel taskbar at the bottom
  // Timers fire only when the clock is advanced (AdvanceClock), or on the real clock.
  bool real_time = false;
  // How long an unanswered dialog waits for an answer before it takes its default, in
  // milliseconds of the desktop's clock. 0: at once.
  int dialog_wait_ms = 0;
  // Draws one line of text into a control's pixels (edit boxes, browsers, standard controls,
  // frames, foreign windows): from the box's left edge, centred in its height, clipped to the
  // box; and measures such a line. The skin engine installs its renderer; without one, text
  // shows as small blocks.
  std::function<void(PixelView target, Rect box, const std::string& gbk_text, const FontInfo& font)>
      text_renderer;
  std::function<Size(const std::string& gbk_text, const FontInfo& font)> text_extent;
  // Programs the program starts are logged; with this they also really run (a whole update
  // road in one run: the client starts the updater, which starts the client).
  bool start_programs = false;
  // False: the screen cannot be copied (CaptureScreen gives an empty image), as under some
  // compositors.
  bool screen_copy = true;
};

class VirtualTrayIcon;

class VirtualDesktop final : public Desktop, public AutomationTarget {
 public:
  explicit VirtualDesktop(VirtualConfig config = {});
  ~VirtualDesktop() override;

  // Desktop.
  std::unique_ptr<Window> MakeWindow(const WindowOptions& options,
                                     WindowListener& listener) override;
  // The same defaults as Desktop's, for callers that hold the virtual desktop itself.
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
  void ServeQueued() override { ProcessPending(); }
  int Run() override;
  void RequestQuit(int exit_code) override;
  bool QuitRequested() const override;
  int RunModal(Window& window) override;
  void EndModal(Window& window, int result) override;
  Dialogs& StandardDialogs() override { return *dialogs_; }
  void SetApplicationIcon(const Image& icon) override { application_icon_ = icon; }
  Size ScreenSize() const override { return config_.screen; }
  Rect WorkArea() const override { return config_.work_area; }
  std::optional<Point> CursorPos() const override { return cursor_; }
  WindowHandle WindowFromPoint(Point p) const override;
  std::string ClassName(WindowHandle window) const override;
  std::optional<std::string> BrowserAddress(WindowHandle window) const override;
  Image CaptureScreen() override { return config_.screen_copy ? RenderScreen() : Image{}; }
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
  Image ScreenshotScreen() override { return RenderScreen(); }
  std::vector<ShellRecord> ShellLog() override { return logs_.Shell(); }
  std::vector<DialogRecord> DialogLog() override { return logs_.Dialogs(); }

  // For tests on the GUI thread: handles everything queued now (and what that queues), without
  // waiting. Returns how many items ran.
  int ProcessPending();
  int64_t Now() const { return now_ms_; }
  Image RenderScreen();
  const VirtualConfig& Config() const { return config_; }
  const Image& ApplicationIcon() const { return application_icon_; }
  // The picture the tray shows: its own, else the application's; empty without a tray icon.
  Image TrayPicture() const;

 private:
  // The backend's own classes keep their records through these.
  friend class VirtualWindow;
  friend class VirtualEditBox;
  friend class VirtualBrowser;
  template <typename>
  friend class VirtualStandardControl;
  friend class VirtualLabel;
  friend class VirtualMemo;
  friend class VirtualGroupBox;
  friend class VirtualPushButton;
  friend class VirtualTrayIcon;
  friend class VirtualTimer;
  friend class VirtualDialogs;

  // Gives a new record its handle and its place among its parent's children.
  void Register(VirtualNode* node);
  void Unregister(VirtualNode* node);
  // Moves the node under another parent (nullptr: top level) with a new handle.
  void Reparent(VirtualNode* node, VirtualNode* new_parent);
  void Raise(VirtualNode* node);
  // Puts a child behind its siblings.
  void Lower(VirtualNode* node);
  VirtualNode* Find(WindowHandle handle) const { return handles_.Find(handle); }
  void SetFocus(VirtualNode* edit);
  VirtualNode* Focused() const { return focused_; }
  // Puts a top-level window away; it stops being the active window.
  void Minimize(VirtualNode* node);
  void ActivateTopLevelOf(VirtualNode* node);
  void TimerChanged();
  // Waits for an answer as the configuration says; nullopt: take the default.
  std::optional<DialogAnswer> WaitForAnswer();
  void SetTray(VirtualTrayIcon* tray) { tray_ = tray; }
  void AddTimer(VirtualTimerEntry* timer);
  void RemoveTimer(VirtualTimerEntry* timer);
  Size MeasureText(const std::string& text, const FontInfo& font) const;
  MemoView MemoViewOf(const VirtualNode& memo) const;
  // The button's handler runs from the loop, once the input that clicked it is over.
  void ClickLater(const VirtualNode* button);
  // The close box was clicked: the window's listener decides.
  void CloseRequested(VirtualNode* window);

  struct ModalFrame;

  // Runs one queued item; with `block`, waits until there is one, a timer is due (real
  // clock), or quit. Returns false when nothing ran.
  bool ProcessOne(bool block);
  intptr_t Deliver(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam);
  void Wake();
  void FireDueTimers(int64_t up_to);
  int64_t RealNow() const;
  // Makes `top` (nullptr: another program) the active window; the keyboard focus follows.
  void ChangeActive(VirtualNode* top);
  VirtualNode* TopLevelOf(VirtualNode* node) const;
  // The front-most shown popup window, which takes the pointer and the keys.
  VirtualNode* OpenPopup() const;
  void DismissPopup(VirtualNode* popup);
  // Where pointer events go: the capture, else the open popup (or what lies in it), else the
  // window under the point.
  VirtualNode* PointerTarget(Point p) const;
  VirtualNode* NodeAt(Point p) const;
  Point ScreenOrigin(const VirtualNode* node) const;
  void RenderNode(const VirtualNode* node, Image& into, Point at, uint8_t opacity);
  // The node's pixels; controls that let the window show through them start from `under`'s
  // pixels at `at` (their place in it), when given.
  Image RenderAlone(const VirtualNode* node, const Image* under = nullptr, Point at = {});
  void RenderStandardControl(const VirtualNode* node, PixelView view);
  void RenderFrame(const VirtualNode* window, Image& screen);
  void RenderText(PixelView target, Rect box, const std::string& text, const FontInfo& font) const;
  ShiftState ButtonsHeld() const;

  VirtualConfig config_;
  std::unique_ptr<Dialogs> dialogs_;

  // Shared with other threads: quit; the loop waits on queue_cv_ for calls, answers, timers
  // and the end of a modal showing.
  mutable std::mutex mutex_;
  std::condition_variable queue_cv_;
  GuiCalls calls_;
  HandleTable<VirtualNode> handles_{calls_};
  bool quit_ = false;
  int exit_code_ = 0;
  DialogAnswers answers_;
  DesktopLogs logs_;

  // GUI thread only.
  std::vector<VirtualNode*> top_levels_;  // back to front
  std::vector<std::unique_ptr<VirtualNode>> foreign_;
  std::vector<ModalFrame*> modal_stack_;
  std::map<WindowHandle, int> early_modal_results_;  // EndModal before RunModal
  std::vector<VirtualTimerEntry*> timers_;
  uint64_t timer_sequence_ = 0;
  int64_t now_ms_ = 0;
  std::chrono::steady_clock::time_point start_;
  VirtualNode* focused_ = nullptr;
  VirtualNode* active_ = nullptr;
  WindowHandle capture_ = kNoWindow;
  ShiftState buttons_ = 0;
  ShiftState swallowed_ = 0;  // buttons whose press dismissed a popup: their release goes nowhere
  // Buttons pressed on a window's frame: their moves and releases are the frame's.
  ShiftState frame_buttons_ = 0;
  struct FramePress {
    WindowHandle window = kNoWindow;
    VirtualFrame::Part part = VirtualFrame::Part::None;
    Point last;  // where a drag of the caption bar has got to
  } frame_press_;
  std::optional<Point> cursor_;
  VirtualTrayIcon* tray_ = nullptr;
  Image application_icon_;
};

}  // namespace marvis::platform
