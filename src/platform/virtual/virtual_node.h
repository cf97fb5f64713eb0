// The virtual desktop's record of one window-like thing: a program window, an edit box, a
// browser's content window, a standard control or a window of another program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/region.h"
#include "platform/api/window.h"

namespace marvis::platform {

// The object behind a standard control's record.
class VirtualControl {
 public:
  virtual ~VirtualControl() = default;
  virtual ControlInfo Describe() const = 0;
  virtual void Click() {}
};

struct VirtualNode {
  enum class Kind { Window, Edit, Browser, Foreign, Picture, Memo, Label, Group, Progress, Button };

  Kind kind = Kind::Window;
  WindowHandle handle = kNoWindow;
  std::string name;
  std::string caption;  // GBK
  std::string class_name;
  VirtualNode* parent = nullptr;
  WindowHandle owner = kNoWindow;
  std::vector<VirtualNode*> children;  // back to front
  Rect bounds;                         // screen pixels, or the parent's for a child
  bool visible = false;
  bool minimized = false;  // a top-level window put away: neither drawn nor hit
  bool topmost = false;
  bool no_activate = false;  // shown and clicked without taking the activation
  bool popup = false;        // takes the pointer and keys while shown (WindowOptions::popup)
  bool accepts_files = false;
  uint8_t opacity = 255;
  std::optional<Region> region;
  uint64_t raised = 0;  // when it was last raised: later is nearer the front
  // A top-level window's edit box that had the focus when the window was deactivated; it gets
  // the focus back when the window is activated again.
  WindowHandle remembered_focus = kNoWindow;

  WindowListener* listener = nullptr;        // Kind::Window
  EditBoxListener* edit_listener = nullptr;  // Kind::Edit
  std::string text;                          // the edit box's text (GBK)
  char password_char = 0;
  bool enabled = true;
  FontInfo font;
  uint32_t background = 0xFFFFFF;        // TColor
  bool border = true;                    // the edit box's frame
  std::string address;                   // Kind::Browser and Kind::Foreign, UTF-8
  std::vector<std::string> navigations;  // every address a browser was sent to
  bool scroll_bars = true;               // Kind::Browser
  bool framed = false;  // Kind::Window: a top-level window has the desktop's frame around it

  // The standard controls; `caption`, `font` and `enabled` serve them too.
  VirtualControl* control = nullptr;
  Image picture;                   // Kind::Picture
  std::vector<std::string> lines;  // Kind::Memo, GBK
  int max = 100;                   // Kind::Progress
  int position = 0;
  bool pressed = false;  // Kind::Button: held down with the pointer over it

  bool IsFramed() const { return framed && !parent && kind == Kind::Window; }
  // Pointer input passes through it to the window it lies in.
  bool PointerTransparent() const {
    return kind == Kind::Picture || kind == Kind::Label || kind == Kind::Group ||
           kind == Kind::Progress || (kind == Kind::Button && !enabled);
  }
};

// The desktop's frame around a framed top-level window: a border and a caption bar with a
// minimise box and a close box, all outside the client area (the window's bounds), in screen
// pixels.
struct VirtualFrame {
  static constexpr int kBorder = 3;
  static constexpr int kBar = 18;  // the caption bar, with a line below it
  enum class Part { None, Border, Caption, Minimize, Close };

  Rect client, outer, bar, minimize_box, close_box;

  explicit VirtualFrame(Rect client_area)
      : client(client_area),
        outer{client_area.left - kBorder, client_area.top - kBorder - kBar - 1,
              client_area.right + kBorder, client_area.bottom + kBorder},
        bar{outer.left + kBorder, outer.top + kBorder, outer.right - kBorder,
            outer.top + kBorder + kBar},
        minimize_box(Rect::FromSize(bar.right - 2 * (16 + 2), bar.top + 2, 16, 14)),
        close_box(Rect::FromSize(bar.right - (16 + 2), bar.top + 2, 16, 14)) {}

  // Where a screen point lies on the frame; None inside the client area or outside the frame.
  Part At(Point p) const {
    if (client.Contains(p)) return Part::None;
    if (close_box.Contains(p)) return Part::Close;
    if (minimize_box.Contains(p)) return Part::Minimize;
    if (bar.Contains(p)) return Part::Caption;
    return outer.Contains(p) ? Part::Border : Part::None;
  }
};

// A timer as the virtual desktop's clock sees it.
struct VirtualTimerEntry {
  virtual ~VirtualTimerEntry() = default;
  virtual void Fire() = 0;
  int interval = 1000;
  int64_t due = 0;
  bool running = false;
  uint64_t sequence = 0;
};

}  // namespace marvis::platform
