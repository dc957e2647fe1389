// What the layer's X11 code shares for talking to the X server through xcb: replies freed as
// xcb asks, and atoms interned together.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vcl::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
// An xcb reply (or event), which the caller frees with free().
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The atoms of `names`, asked for together in one round trip; XCB_ATOM_NONE for a name the
// server gave no atom for.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* connection,
                                      const std::array<const char*, N>& names) {
  std::array<xcb_intern_atom_cookie_t, N> cookies;
  for (std::size_t i = 0; i < N; ++i) {
    cookies[i] =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  }
  std::array<xcb_atom_t, N> atoms;
  for (std::size_t i = 0; i < N; ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }
  return atoms;
}

}  // namespace vcl::x11
