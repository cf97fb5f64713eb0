// The virtual desktop's record of one window-like thing: a program window, an edit box, a
// browser's content window or a window of another program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/region.h"
#include "platform/api/window.h"

namespace marvis::platform {

struct VirtualNode {
  enum class Kind { Window, Edit, Browser, Foreign };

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
