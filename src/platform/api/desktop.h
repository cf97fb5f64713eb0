// The desktop: the one object through which the program reaches the platform's windowing,
// messages, dialogs, screen and shell. Two backends implement it: a deterministic headless
// "virtual" desktop (tests, automation, CI) and a Qt desktop (real use).
//
// Threads: one GUI thread runs the loop and does everything here, except Send, Post and
// Synchronize, which any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/standard_controls.h"
#include "platform/api/types.h"
#include "platform/api/window.h"

namespace marvis::platform {

enum class DialogButtons { Ok, OkCancel, YesNo, AbortRetryIgnore };

// Results of a modal showing (RunModal): what the window's code passes to EndModal. A showing
// that ends because the program quits gives kModalResultCancel.
inline constexpr int kModalResultNone = 0;
inline constexpr int kModalResultOk = 1;
inline constexpr int kModalResultCancel = 2;
enum class DialogResult { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

// Modal dialogs. Each keeps serving sent messages while it is open, like any modal loop.
// Texts are GBK; file names UTF-8.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogResult ShowMessage(WindowHandle owner, const std::string& text,
                                   const std::string& caption, DialogButtons buttons) = 0;
  // OK gives the text, Cancel nothing.
  virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                              const std::string& initial) = 0;
  // A TColor, or nothing when cancelled.
  virtual std::optional<uint32_t> ChooseColor(uint32_t initial) = 0;
  // `filter` as "Pictures|*.jpg;*.png|All files|*.*".
  virtual std::optional<std::string> OpenFile(const std::string& title,
                                              const std::string& filter) = 0;
};

class Desktop {
 public:
  virtual ~Desktop() = default;

  // The process-wide desktop, installed by the program's start.
  static Desktop& Current();
  static void Install(Desktop* desktop);

  // Windows and controls.
  virtual std::unique_ptr<Window> MakeWindow(const WindowOptions& options,
                                             WindowListener& listener) = 0;
  // `name` names the control for automation ("E_Sreach", "web_hotshang").
  virtual std::unique_ptr<EditBox> MakeEditBox(Window& parent, EditBoxListener& listener,
                                               const std::string& name = {}) = 0;
  virtual std::unique_ptr<Browser> MakeBrowser(Window& parent, const std::string& name = {}) = 0;
  virtual std::unique_ptr<TrayIcon> MakeTrayIcon(TrayIconListener& listener) = 0;
  // The standard controls (standard_controls.h), in `parent`; `name` names them for automation
  // ("M_log", "B_Exit").
  virtual std::unique_ptr<PictureBox> MakePictureBox(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<Memo> MakeMemo(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<Label> MakeLabel(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<GroupBox> MakeGroupBox(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<ProgressBar> MakeProgressBar(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<PushButton> MakePushButton(Window& parent, const std::string& name) = 0;
  virtual std::unique_ptr<Timer> MakeTimer(std::function<void()> on_timer) = 0;

  // Messages. Send waits until the GUI thread has handled the message and returns the
  // handler's result; from the GUI thread itself it is a direct call. It returns 0 at once
  // when the handle does not exist or the loop has ended. Post queues the message behind what
  // is already queued; false when the handle does not exist or the loop has ended.
  virtual intptr_t Send(WindowHandle target, uint32_t id, uintptr_t wparam, intptr_t lparam) = 0;
  [[nodiscard]] virtual bool Post(WindowHandle target, uint32_t id, uintptr_t wparam,
                                  intptr_t lparam) = 0;
  // Runs `work` on the GUI thread and waits for it; false (without running it) when the loop
  // has ended. From the GUI thread it runs at once.
  [[nodiscard]] virtual bool Synchronize(const std::function<void()>& work) = 0;
  // Runs `work` on the GUI thread later, after the handler running now has returned, in order
  // with posted messages; never inside the call. Dropped when the loop ends first. This is how
  // a window frees itself from one of its own handlers (a close button): the handler asks,
  // and the window goes once nothing of it is on the stack. Any thread.
  virtual void Defer(std::function<void()> work) = 0;
  virtual bool IsGuiThread() const = 0;
  // On the GUI thread while it waits for something else (a worker's end): handles the sends,
  // synchronizations and posts queued now, and returns without waiting.
  virtual void ServeQueued() = 0;

  // The message loop: runs until RequestQuit, returns its exit code.
  virtual int Run() = 0;
  virtual void RequestQuit(int exit_code = 0) = 0;
  virtual bool QuitRequested() const = 0;
  // Shows `window` and runs a nested loop until EndModal(window, result) or quit (then
  // kModalResultCancel); other windows keep receiving sent messages and timers meanwhile. An
  // EndModal for the window that came before RunModal (an answer that arrived first) ends the
  // showing at once: RunModal returns that result without showing the window.
  virtual int RunModal(Window& window) = 0;
  virtual void EndModal(Window& window, int result) = 0;

  virtual Dialogs& StandardDialogs() = 0;

  // The program's icon: every window's and the tray icon's, unless one is given its own.
  virtual void SetApplicationIcon(const Image& icon) = 0;

  // Screen. Coordinates are screen pixels.
  virtual Size ScreenSize() const = 0;
  virtual Rect WorkArea() const = 0;
  virtual std::optional<Point> CursorPos() const = 0;
  // The innermost window under the point, of this program or of another one.
  virtual WindowHandle WindowFromPoint(Point p) const = 0;
  virtual std::string ClassName(WindowHandle window) const = 0;
  // The page address of a browser content window (ours or another program's), UTF-8.
  virtual std::optional<std::string> BrowserAddress(WindowHandle window) const = 0;
  // A copy of what the screen shows now.
  virtual Image CaptureScreen() = 0;

  // Shell. Open shows an address or document in the user's default program ("OPEN" verb);
  // the outcome is not reported. An http address with "\" in its path is opened with "/" in
  // their place (WebAddress), and logged as given. Start runs a program; false when it could
  // not be started.
  virtual void ShellOpen(const std::string& target) = 0;
  [[nodiscard]] virtual bool ShellStart(const std::filesystem::path& program,
                                        const std::string& parameters,
                                        const std::filesystem::path& directory) = 0;
};

}  // namespace marvis::platform
