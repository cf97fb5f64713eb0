// Native controls that the platform provides inside a window: the edit box, the embedded web
// browser, the tray icon and timers. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/api/types.h"

namespace marvis::platform {

struct FontInfo {
  std::string face = "MS Sans Serif";  // GBK, as skins and forms name fonts
  int size_points = 9;
  uint32_t color = 0;  // TColor: red in the low byte
  bool bold = false;
  bool underline = false;
  // Above 0: the size in pixels (the height of the em), as forms give it; size_points is then
  // not looked at.
  int size_pixels = 0;
};

class EditBoxListener {
 public:
  virtual ~EditBoxListener() = default;
  // A typed character; set `key` to 0 to swallow it. Enter arrives as 13.
  virtual void OnKeyPress(char& key) { (void)key; }
  virtual void OnKeyUp(int key, ShiftState shift) { (void)key, (void)shift; }
  virtual void OnClick() {}
  virtual void OnDoubleClick() {}
  virtual void OnFocusChanged(bool focused) { (void)focused; }
};

// A single-line edit box; it handles caret, selection, clipboard and typing itself.
class EditBox {
 public:
  virtual ~EditBox() = default;
  virtual WindowHandle Handle() const = 0;
  virtual void SetBounds(Rect bounds) = 0;  // parent pixels
  virtual Rect Bounds() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetText(const std::string& text) = 0;  // GBK
  virtual std::string Text() const = 0;
  virtual void SetPasswordChar(char c) = 0;  // 0: text shown as typed
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() const = 0;
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
  virtual void SetFont(const FontInfo& font) = 0;
  virtual void SetBackground(uint32_t tcolor) = 0;
  // A flat box without a frame (the skin draws around it); framed by default.
  virtual void SetBorder(bool border) = 0;
  virtual void SelectAll() = 0;
};

// An embedded web browser. Its content window has the class name "Internet Explorer_Server",
// so the code that looks at the window under the cursor treats it like any other browser.
// Embedded browsers never take dropped files or dragged content (a drop reaches the window
// they lie in), keep their cookies across runs in the user's data folder, and open a page that
// asks for a new window in a browser window of the program's own, which is itself a browser
// content window as above.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual WindowHandle Handle() const = 0;  // the content window
  virtual void SetBounds(Rect bounds) = 0;  // parent pixels
  virtual Rect Bounds() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  // UTF-8; an http address with "\" in its path goes with "/" in their place (WebAddress).
  virtual void Navigate(const std::string& url) = 0;
  // The address shown now (UTF-8); empty before the first navigation.
  virtual std::string LocationUrl() const = 0;
  // Scroll bars where the page is larger than the view; shown by default.
  virtual void SetScrollBars(bool shown) = 0;
};

class TrayIconListener {
 public:
  virtual ~TrayIconListener() = default;
  // A double click with the left button; on desktops whose tray sends single activations only
  // (StatusNotifier hosts), that activation.
  virtual void OnLeftDoubleClick() {}
  // The user asked for the icon's menu at screen point `p`.
  virtual void OnContextMenu(Point p) { (void)p; }
};

// The notification-area icon. Where the desktop has no tray, Show() does nothing and
// IsAvailable() says so, and the program keeps its main window reachable.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual bool IsAvailable() const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetHint(const std::string& hint) = 0;  // GBK
  virtual std::string Hint() const = 0;
  // The icon's picture; the application's icon until one is set.
  virtual void SetIcon(const Image& icon) = 0;
};

// A repeating timer on the GUI thread. Created stopped.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetInterval(int milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

}  // namespace marvis::platform
