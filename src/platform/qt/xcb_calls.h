// What every file that talks to the X server through xcb needs: replies that free themselves,
// atoms by name and Qt's own connection.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace marvis::platform {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
// An xcb reply, which the caller owns and frees with free().
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

inline xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace marvis::platform
