// Windows of the platform layer. A Window object owns one native window; its owner (a form, a
// skinned surface) receives the window's events through a WindowListener.
//
// All of it runs on the GUI thread. Other threads reach a window only through
// Desktop::Send / Desktop::Post with its handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/region.h"
#include "platform/api/types.h"

namespace marvis::platform {

class Window;

struct WindowOptions {
  // Automation lists windows by this name ("Tfrm_Main"); it is not shown to the user.
  std::string name;
  std::string caption;             // GBK
  Window* parent = nullptr;        // a child window lies inside its parent, in its coordinates
  WindowHandle owner = kNoWindow;  // an owned top-level window stays above its owner
  Rect bounds;  // screen pixels for a top-level window, parent pixels for a child
  // The program draws everything itself. A window with a border instead has the desktop's
  // frame: a caption bar showing `caption`, with a close box and a minimise box, no maximise
  // box, and a fixed size; its `bounds` are then its client area, inside the frame.
  bool borderless = true;
  bool tool_window = false;  // no taskbar entry
  bool app_window = false;   // a taskbar entry even when owned
  bool topmost = false;
  // Shown without taking the activation or the keyboard from the window the user works in (a
  // notification at the screen's corner); clicks still reach it.
  bool no_activate = false;
  // A menu-like window: no taskbar entry, above every other window, and while it is shown it
  // takes the pointer and the keyboard; a press outside it dismisses it (OnDismiss), and keys
  // reach its OnKeyDown.
  bool popup = false;
  // Platform class name reported for the window under the cursor; empty for ordinary windows.
  std::string class_name;
};

// Events of one window. Coordinates are window pixels. The default handlers do nothing.
class WindowListener {
 public:
  virtual ~WindowListener() = default;

  // Fill `target` (the window's size) with what the window shows.
  virtual void OnPaint(PixelView target) { (void)target; }

  virtual void OnMouseDown(MouseButton button, ShiftState shift, Point p) {
    (void)button, (void)shift, (void)p;
  }
  virtual void OnMouseMove(ShiftState shift, Point p) { (void)shift, (void)p; }
  virtual void OnMouseUp(MouseButton button, ShiftState shift, Point p) {
    (void)button, (void)shift, (void)p;
  }
  virtual void OnDoubleClick(MouseButton button, ShiftState shift, Point p) {
    (void)button, (void)shift, (void)p;
  }
  virtual void OnKeyDown(int key, ShiftState shift) { (void)key, (void)shift; }

  // The window became or stopped being the active window.
  virtual void OnActivation(bool active) { (void)active; }
  // The window's position changed (a top-level window in screen pixels, a child in its parent's).
  virtual void OnMoved(Point position) { (void)position; }
  // The user asked to close the window; return false to keep it.
  virtual bool OnCloseRequest() { return true; }
  // A popup window lost the pointer: a press outside it, or another window took over. The
  // desktop has hidden it already.
  virtual void OnDismiss() {}
  virtual void OnFilesDropped(const std::vector<std::string>& paths) { (void)paths; }
  // A message sent or posted to the window's handle.
  virtual intptr_t OnMessage(uint32_t id, uintptr_t wparam, intptr_t lparam) {
    (void)id, (void)wparam, (void)lparam;
    return 0;
  }

  // For automation and tests: the controls the window draws.
  virtual std::vector<ControlInfo> DescribeControls() const { return {}; }
};

class Window {
 public:
  virtual ~Window() = default;  // destroys the native window; its handle stops existing

  // The current handle. Moving the window under another parent makes it anew: it and every
  // window inside it get new handles and the old ones stop existing, so callers that keep
  // handles read them again after SetParent.
  virtual WindowHandle Handle() const = 0;
  virtual const std::string& Name() const = 0;

  virtual void SetParent(Window* parent) = 0;  // nullptr: top-level again
  virtual Window* Parent() const = 0;
  virtual void SetOwner(WindowHandle owner) = 0;

  virtual void SetBounds(Rect bounds) = 0;
  virtual Rect Bounds() const = 0;
  // Shows the window (a minimised one comes back) and, unless it is a no_activate window,
  // activates it.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsVisible() const = 0;
  // Puts the window away to the taskbar; Show brings it back. It stays "visible".
  virtual void Minimize() = 0;
  virtual bool IsMinimized() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetTopmost(bool topmost) = 0;
  virtual bool IsTopmost() const = 0;
  // 255 opaque, 0 invisible (but still there).
  virtual void SetOpacity(uint8_t opacity) = 0;
  virtual uint8_t Opacity() const = 0;
  // Outside the region the window is neither drawn nor hit; nullopt: the whole rectangle.
  virtual void SetRegion(std::optional<Region> region) = 0;
  virtual void SetAcceptsFiles(bool accepts) = 0;
  virtual void BringToFront() = 0;
  virtual void Activate() = 0;
  // Asks for OnPaint soon; a paint never runs inside the call.
  virtual void Invalidate() = 0;
};

}  // namespace marvis::platform
