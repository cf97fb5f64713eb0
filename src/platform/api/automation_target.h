// What the automation interface can do with a desktop: inspect windows, inject input, answer
// dialogs, move the clock, take screenshots, read the logs. The virtual desktop supports all
// of it; a real desktop what the windowing system allows (the rest throws NotSupported).
// Called on the GUI thread.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/api/types.h"

namespace marvis::platform {

class NotSupported : public std::runtime_error {
 public:
  explicit NotSupported(const std::string& what)
      : std::runtime_error(what + " is not supported on this desktop") {}
};

struct WindowInfo {
  WindowHandle handle = kNoWindow;
  WindowHandle parent = kNoWindow;
  WindowHandle owner = kNoWindow;
  std::string name;
  std::string caption;  // GBK
  std::string class_name;
  Rect bounds;  // screen pixels
  bool visible = false;
  bool minimized = false;
  bool topmost = false;
  uint8_t opacity = 255;
  bool foreign = false;  // a window of another program
};

// The program's tray icon as the desktop shows it.
struct TrayInfo {
  bool available = false;  // the desktop has a tray to show icons in
  bool shown = false;      // the icon is in it
  std::string hint;        // GBK
  std::string tooltip;     // GBK: the hint the desktop shows now; empty while none shows
  Rect rect;               // the icon on the screen; empty where the desktop does not tell
  Size picture;            // the size of the icon's picture; 0 x 0 without one
};

struct DialogAnswer {
  std::string result = "ok";  // ok, cancel, yes, no, abort, retry, ignore
  std::string text;           // InputBox text or OpenFile path
  std::optional<uint32_t> color;
};

struct DialogRecord {
  std::string kind;     // message, input, color, file
  std::string caption;  // GBK
  std::string text;     // GBK
  std::string answer;   // what it returned
};

struct ShellRecord {
  std::string verb;  // "open" or "start"
  std::string target;
  std::string parameters;
  std::string directory;
};

class AutomationTarget {
 public:
  virtual ~AutomationTarget() = default;

  virtual std::vector<WindowInfo> ListWindows() = 0;
  virtual std::vector<ControlInfo> DescribeControls(WindowHandle window) = 0;
  // Text of an edit box (GBK), for checks.
  virtual std::string EditText(WindowHandle edit) = 0;

  // Pointer input at screen pixels.
  virtual void MouseMove(Point p) = 0;
  virtual void MouseDown(Point p, MouseButton button) = 0;
  virtual void MouseUp(Point p, MouseButton button) = 0;
  // Typed into whatever has the keyboard focus (GBK text), and single keys.
  virtual void TypeText(const std::string& text) = 0;
  virtual void PressKey(int key) = 0;
  virtual void DropFiles(WindowHandle window, const std::vector<std::string>& paths) = 0;

  // Windows of other programs.
  virtual WindowHandle AddForeignWindow(Rect bounds, const std::string& class_name,
                                        const std::string& address, const std::string& caption) = 0;
  virtual void ChangeForeignWindow(WindowHandle window, std::optional<Rect> bounds,
                                   std::optional<std::string> address) = 0;
  virtual void RemoveForeignWindow(WindowHandle window) = 0;
  // Follows a link in one of our browsers, as a user's click on it would.
  virtual void BrowserNavigate(WindowHandle browser, const std::string& address) = 0;

  virtual void TrayDoubleClick() = 0;
  virtual void TrayContextMenu() = 0;
  virtual TrayInfo TrayState() = 0;

  virtual void AnswerNextDialog(const DialogAnswer& answer) = 0;
  // Virtual time: fires due timers in order. Throws NotSupported on a real clock.
  virtual void AdvanceClock(int milliseconds) = 0;

  virtual Image ScreenshotWindow(WindowHandle window) = 0;
  virtual Image ScreenshotScreen() = 0;

  // Any thread, also after the loop has ended: a script checks what a program did on its way
  // out (the hand-over to the updater).
  virtual std::vector<ShellRecord> ShellLog() = 0;
  virtual std::vector<DialogRecord> DialogLog() = 0;
};

}  // namespace marvis::platform
