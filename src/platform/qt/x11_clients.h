// Other programs' top-level windows on the X server: the one under a point, and all that are
// shown. A client window is the first window, from the root down, that carries WM_CLASS (a
// window manager's frame does not). On another platform plugin there are none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/types.h"

struct xcb_connection_t;

namespace marvis::platform {

struct X11Client {
  uint32_t id = 0;
  std::string instance;  // WM_CLASS, first part
  std::string wm_class;  // WM_CLASS, second part
  uint32_t pid = 0;      // _NET_WM_PID; 0 when the program did not say
  Rect bounds;           // on the screen
  std::string title;     // _NET_WM_NAME (UTF-8), else WM_NAME
};

// The X connection Qt uses; nullptr on another platform plugin.
xcb_connection_t* QtX11Connection();

// The client window under the screen point `p`; nothing over the bare root.
std::optional<X11Client> X11ClientAt(xcb_connection_t* connection, Point p);

// The client windows that are shown, bottom first.
std::vector<X11Client> X11Clients(xcb_connection_t* connection);

}  // namespace marvis::platform
