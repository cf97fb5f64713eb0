#include "platform/qt/browser_check.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <sstream>

#include "platform/qt/atspi_pages.h"
#include "platform/qt/foreign_browser_rules.h"
#include "platform/qt/x11_clients.h"

namespace marvis::platform {
namespace {

constexpr const char* kSwitchOn =
    R"(The browsers' pages are read through the desktop's accessibility bus (AT-SPI). To switch it on:
  - turn on the desktop's accessibility support, e.g.
      gsettings set org.gnome.desktop.interface toolkit-accessibility true
    (the at-spi2-core package provides the bus), then restart the browsers;
  - start Chromium with --force-renderer-accessibility.
)";

}  // namespace

std::string BrowserCheckReport() {
  std::ostringstream out;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    out << "No X display (DISPLAY is not set): the client reads browsers on X11 (under Wayland, "
           "XWayland's).\n";
    return out.str();
  }
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    out << "The X display " << display << " cannot be reached.\n";
    return out.str();
  }
  AtspiPages pages;
  const bool bus = pages.BusReachable();
  int browsers = 0;
  int read = 0;
  for (const X11Client& client : X11Clients(connection)) {
    const BrowserKind kind = BrowserKindOf(client.instance, client.wm_class);
    if (kind == BrowserKind::None) continue;
    ++browsers;
    const std::optional<std::string> address = bus ? pages.Address(client, kind) : std::nullopt;
    if (address) ++read;
    out << BrowserKindName(kind) << " window 0x" << std::hex << client.id << std::dec
        << " (process " << client.pid << ", \"" << client.title << "\"): "
        << (address ? *address
                    : (pages.LastTimedOut() ? std::string("(no answer in time)")
                                            : std::string("(no address)")))
        << "\n";
  }
  xcb_disconnect(connection);
  if (!bus) out << "The accessibility bus cannot be reached.\n";
  if (browsers == 0) out << "No Firefox or Chromium window is shown.\n";
  out << read << " of " << browsers << " browser windows read.\n";
  if (read == 0) out << kSwitchOn;
  return out.str();
}

}  // namespace marvis::platform
