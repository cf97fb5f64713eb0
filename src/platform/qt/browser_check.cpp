#include "platform/qt/browser_check.h"

#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>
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

// Whether the session has switched the accessibility bus on (org.a11y.Status IsEnabled, what
// the desktop's setting and screen readers set); nothing when the session does not say.
std::optional<bool> AccessibilityEnabled() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  if (!session) {
    dbus_error_free(&error);
    return std::nullopt;
  }
  std::optional<bool> enabled;
  DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                   "org.freedesktop.DBus.Properties", "Get");
  const char* interface = "org.a11y.Status";
  const char* property = "IsEnabled";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(session, call, 1000, &error);
  dbus_message_unref(call);
  if (reply) {
    DBusMessageIter top;
    DBusMessageIter variant;
    if (dbus_message_iter_init(reply, &top) &&
        dbus_message_iter_get_arg_type(&top) == DBUS_TYPE_VARIANT) {
      dbus_message_iter_recurse(&top, &variant);
      if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
        dbus_bool_t value = FALSE;
        dbus_message_iter_get_basic(&variant, &value);
        enabled = value != FALSE;
      }
    }
    dbus_message_unref(reply);
  }
  dbus_error_free(&error);
  dbus_connection_close(session);
  dbus_connection_unref(session);
  return enabled;
}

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
  if (const std::optional<bool> enabled = AccessibilityEnabled(); enabled && !*enabled)
    out << "The desktop's accessibility is off (org.a11y.Status IsEnabled is false): Firefox "
           "and Chromium then tell nothing.\n";
  if (browsers == 0) out << "No Firefox or Chromium window is shown.\n";
  out << read << " of " << browsers << " browser windows read.\n";
  if (read == 0) out << kSwitchOn;
  return out.str();
}

}  // namespace marvis::platform
