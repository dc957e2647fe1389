// Takes the X11 clipboard and the primary selection and then never answers anyone, says "owned"
// on standard output once it holds both, and stays so until it is killed: a program that a user
// copied from and that hung, or stopped in a debugger, since.
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

bool Owns(xcb_connection_t* connection, xcb_atom_t selection, xcb_window_t window) {
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owns = reply != nullptr && reply->owner == window;
  std::free(reply);
  return owns;
}

}  // namespace

int main() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t selections[] = {Intern(connection, "CLIPBOARD"), XCB_ATOM_PRIMARY};
  for (const xcb_atom_t selection : selections) {
    xcb_set_selection_owner(connection, window, selection, XCB_CURRENT_TIME);
  }
  for (const xcb_atom_t selection : selections) {
    if (!Owns(connection, selection, window)) {
      std::fprintf(stderr, "could not take the selections\n");
      return 1;
    }
  }
  std::printf("owned\n");
  std::fflush(stdout);
  // Hung: the requests for the selections' contents wait in the X server, unread.
  for (;;) pause();
}
