/*
 * Sets the skip-taskbar hint on Qt's own windows and ranks windows by the X server's stacking
 * order, both through Qt's connection from QtX11Connection. Without that connection SetSkipTaskbar
 * does nothing and StackingRanks gives -1 for every window. A hidden window gets _NET_WM_STATE
 * written directly, while a shown one asks the window manager with a client message sent to the
 * root. StackingRanks climbs from each window to the root child holding it, then finds that
 * child's place in the root's child list.
 */
#include "platform/qt/x11_window.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/qt/x11_clients.h"
#include "platform/qt/xcb_calls.h"

namespace marvis::platform {
namespace {

template <typename T>
using Reply = XcbReply<T>;

}  // namespace

void SetSkipTaskbar(QWindow* window, bool skip) {
  xcb_connection_t* connection = QtX11Connection();
  if (!connection || !window) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // Both atoms are interned on every call, each a round trip to the server; if either fails
  // nothing is changed.
  const xcb_atom_t state = InternAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t skip_taskbar = InternAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
  if (state == XCB_ATOM_NONE || skip_taskbar == XCB_ATOM_NONE) return;
  if (!window->isVisible()) {
    // A window manager reads the property when the window is mapped; Qt merges its own states
    // into what it finds there.
    std::vector<xcb_atom_t> atoms;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (reply && reply->format == 32) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      // The value length is in bytes, so dividing by 4 gives the number of atoms, at most the 64
      // asked for.
      atoms.assign(values, values + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Removing before adding keeps the atom from appearing twice when skip is set again and again.
    std::erase(atoms, skip_taskbar);
    if (skip) atoms.push_back(skip_taskbar);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  } else {
    // A mapped window asks the window manager.
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr));
    // The tree query is needed only for the root, where the client message must be sent.
    if (!tree) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = skip ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = skip_taskbar;
    event.data.data32[3] = 1;  // from an application
    // Sent to the root with the substructure masks so the window manager, which selects them
    // there, receives it; data32[2] stays 0 because only one state is changed.
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  // Flushes so the property change or message reaches the server now.
  xcb_flush(connection);
}

std::vector<int> StackingRanks(const std::vector<uintptr_t>& windows) {
  std::vector<int> ranks(windows.size(), -1);
  xcb_connection_t* connection = QtX11Connection();
  if (!connection) return ranks;
  // A window manager puts each top-level window in a frame: the frame is what the root stacks.
  std::vector<xcb_window_t> stacked(windows.size(), XCB_WINDOW_NONE);
  xcb_window_t root = XCB_WINDOW_NONE;
  for (size_t i = 0; i < windows.size(); ++i) {
    auto window = static_cast<xcb_window_t>(windows[i]);  // 0: never shown, not on the server
    // At most 8 parents are climbed; a window with a deeper chain or a failed query keeps
    // XCB_WINDOW_NONE and rank -1.
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 8; ++depth) {
      Reply<xcb_query_tree_reply_t> tree(
          xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
      if (!tree) break;
      // The root is learned from any successful query, so it stays unknown only if none of the
      // windows is on the server.
      root = tree->root;
      // The first ancestor whose parent is the root is what the root stacks: the window manager's
      // frame, or the window itself when it has none.
      if (tree->parent == tree->root) {
        stacked[i] = window;
        break;
      }
      window = tree->parent;
    }
  }
  if (root == XCB_WINDOW_NONE) return ranks;
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
  if (!tree) return ranks;
  // The root lists its children bottom first.
  std::unordered_map<xcb_window_t, int> position;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // Example: root children A, B, C get positions 0, 1, 2, so a window framed by C ranks 2, in
  // front of one framed by A at 0.
  for (int i = 0; i < count; ++i)
    position[children[i]] = i;
  for (size_t i = 0; i < windows.size(); ++i) {
    auto found = position.find(stacked[i]);
    // Windows under the same frame share its rank.
    if (found != position.end()) ranks[i] = found->second;
  }
  return ranks;
}

}  // namespace marvis::platform
