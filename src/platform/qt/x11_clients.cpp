/*
 * Finds other programs' client windows on the X server by walking the window tree down from the
 * root. A window counts as a client once it carries WM_CLASS. ClientIn searches through frames and
 * wrappers, trying viewable children topmost first, until it finds one. X11ClientAt instead
 * follows the chain of children under a screen point, while X11Clients starts ClientIn at each
 * viewable child of the root. For a client found, ReadClass fills instance and class and
 * ReadDetails adds pid, screen bounds and title, while AtomsOf caches the atoms and every reply is
 * held in a self-freeing XcbReply.
 */
#include "platform/qt/x11_clients.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/qt/xcb_calls.h"

namespace marvis::platform {
namespace {

template <typename T>
using Reply = XcbReply<T>;

// Deep enough for a reparenting window manager's frames and a toolkit's wrappers.
constexpr int kMaxDepth = 8;

// The three atoms ReadDetails asks for; each is XCB_ATOM_NONE when InternAtom got no reply.
struct Atoms {
  xcb_atom_t pid;
  xcb_atom_t net_name;
  xcb_atom_t utf8;
};

// Atoms live as long as the server; one set per connection in use (in practice one).
const Atoms& AtomsOf(xcb_connection_t* connection) {
  // The cache is keyed on the connection pointer alone: a call with a different connection interns
  // all three again and replaces the set, so switching back and forth interns each time.
  static xcb_connection_t* known = nullptr;
  static Atoms atoms{};
  if (known != connection) {
    atoms = {InternAtom(connection, "_NET_WM_PID"), InternAtom(connection, "_NET_WM_NAME"),
             InternAtom(connection, "UTF8_STRING")};
    known = connection;
  }
  return atoms;
}

// Uses the first screen the setup lists; with no screen at all it returns XCB_WINDOW_NONE.
xcb_window_t RootOf(xcb_connection_t* connection) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  return screens.rem ? screens.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

// Sends the request and waits for its answer in one call, reading from offset 0 at most `length`
// 32-bit units (256 means up to 1024 bytes). Errors are not collected, so a failed request gives
// an empty Reply.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                         xcb_atom_t name, xcb_atom_t type, uint32_t length) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, name, type, 0, length), nullptr));
}

// Only 8-bit properties are read as text; a null reply or any other format gives an empty string.
// The bytes are copied as they are, embedded NULs included, which ReadClass needs to split
// WM_CLASS.
std::string PropertyText(const xcb_get_property_reply_t* reply) {
  if (!reply || reply->format != 8) return {};
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
  return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply)));
}

// WM_CLASS is "instance\0class\0"; nothing when the window has none.
bool ReadClass(xcb_connection_t* connection, xcb_window_t window, X11Client& client) {
  auto reply = Property(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
  // Type NONE means the window has no WM_CLASS; this false return is what makes ClientIn and
  // X11ClientAt look further down.
  if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8) return false;
  const std::string both = PropertyText(reply.get());
  // Example: for "xterm\0XTerm\0" split is 5, instance becomes "xterm", wm_class first gets
  // "XTerm\0" and the resize at its NUL leaves "XTerm". With no NUL at all, instance takes the
  // whole text and wm_class is not touched.
  const size_t split = both.find('\0');
  client.instance = both.substr(0, split);
  if (split != std::string::npos) {
    client.wm_class = both.substr(split + 1);
    if (const size_t end = client.wm_class.find('\0'); end != std::string::npos)
      client.wm_class.resize(end);
  }
  // True even when both parts came out empty: carrying the property is what marks a client.
  return true;
}

// The rest of what is said about a client window: its program, place and title.
void ReadDetails(xcb_connection_t* connection, xcb_window_t root, X11Client& client) {
  const Atoms& atoms = AtomsOf(connection);
  // All four requests go out before the first answer is awaited.
  const auto pid_cookie =
      xcb_get_property(connection, 0, client.id, atoms.pid, XCB_ATOM_CARDINAL, 0, 1);
  const auto geometry_cookie = xcb_get_geometry(connection, client.id);
  // Translating the window's (0,0) into root coordinates gives its place on the screen even inside
  // a frame, since the geometry reply's own x and y are relative to the parent.
  const auto origin_cookie = xcb_translate_coordinates(connection, client.id, root, 0, 0);
  const auto title_cookie =
      xcb_get_property(connection, 0, client.id, atoms.net_name, atoms.utf8, 0, 256);
  Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(connection, pid_cookie, nullptr));
  // Read only when the property is 32-bit and holds at least one 4-byte value; otherwise pid keeps
  // its default 0.
  if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
    client.pid = *static_cast<const uint32_t*>(xcb_get_property_value(pid.get()));
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, geometry_cookie, nullptr));
  Reply<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(connection, origin_cookie, nullptr));
  // Set only when both replies came back, so a failed request leaves bounds at its default instead
  // of half filled.
  if (geometry && origin)
    client.bounds = Rect::FromSize(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  Reply<xcb_get_property_reply_t> title(xcb_get_property_reply(connection, title_cookie, nullptr));
  client.title = PropertyText(title.get());
  // Falls back to WM_NAME when _NET_WM_NAME is missing, not UTF8_STRING, or empty; this extra
  // request waits on its own after the four sent together.
  if (client.title.empty())
    client.title =
        PropertyText(Property(connection, client.id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 256).get());
}

bool Viewable(xcb_connection_t* connection, xcb_window_t window) {
  Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  // A failed request counts as not viewable, and VIEWABLE requires the window and all its
  // ancestors to be mapped.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The client window at or inside `window` (a window manager's frame holds it).
std::optional<X11Client> ClientIn(xcb_connection_t* connection, xcb_window_t root,
                                  xcb_window_t window, int depth) {
  X11Client client;
  client.id = window;
  // The WM_CLASS check comes before the depth limit, so a window at kMaxDepth can still be the
  // client.
  if (ReadClass(connection, window, client)) {
    ReadDetails(connection, root, client);
    return client;
  }
  // Depth counts the root's children as 1 (X11Clients starts there), so the search stops kMaxDepth
  // levels below the root.
  if (depth >= kMaxDepth) return std::nullopt;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  if (!tree) return std::nullopt;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // Children are listed bottom first, so walking backwards tries the topmost viewable child first
  // and returns the first client any child yields.
  for (int i = count - 1; i >= 0; --i)
    if (Viewable(connection, children[i]))
      if (auto found = ClientIn(connection, root, children[i], depth + 1)) return found;
  return std::nullopt;
}

}  // namespace

xcb_connection_t* QtX11Connection() {
  auto* app = qGuiApp;
  // Null when there is no QGuiApplication, or when its platform plugin has no X11 native
  // interface.
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

std::optional<X11Client> X11ClientAt(xcb_connection_t* connection, Point p) {
  if (!connection) return std::nullopt;
  const xcb_window_t root = RootOf(connection);
  xcb_window_t window = root;
  // Each step asks the server which child of `window` lies under the point (shapes included).
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    // Translating the point from root coordinates into `window` makes the server report in `child`
    // which child of `window` contains the point; replacing `window` with that child goes one
    // level deeper each round.
    Reply<xcb_translate_coordinates_reply_t> step(xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, root, window, static_cast<int16_t>(p.x),
                                  static_cast<int16_t>(p.y)),
        nullptr));
    // No child under the point ends the search, whether at the bare root or below a window that
    // never showed WM_CLASS.
    if (!step || step->child == XCB_WINDOW_NONE) return std::nullopt;
    window = step->child;
    X11Client client;
    client.id = window;
    if (ReadClass(connection, window, client)) {
      ReadDetails(connection, root, client);
      return client;
    }
  }
  // After kMaxDepth levels without WM_CLASS the search gives up.
  return std::nullopt;
}

std::vector<X11Client> X11Clients(xcb_connection_t* connection) {
  std::vector<X11Client> clients;
  if (!connection) return clients;
  const xcb_window_t root = RootOf(connection);
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return clients;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // The root lists its children bottom first, so the result is bottom first too; each root child
  // yields at most one client, the topmost found inside it.
  for (int i = 0; i < count; ++i)
    if (Viewable(connection, children[i]))
      if (auto client = ClientIn(connection, root, children[i], 1)) clients.push_back(*client);
  return clients;
}

}  // namespace marvis::platform
