// Watches the root window as a launcher does for the end of the startups it began (freedesktop
// Startup Notification), and tells, one line each, flushed, in the X server's order:
//   ready             it is watching;
//   created WINDOW    a window was made on the root (a program's top-level window before any
//                     window manager reparents it), WINDOW in hexadecimal;
//   property NAME     a property of the root changed (a mark that a test sets to bound a wait);
//   message TEXT      a whole startup message: the _NET_STARTUP_INFO_BEGIN piece and the
//                     _NET_STARTUP_INFO pieces that followed it from the same window, 20 bytes
//                     each, up to the terminating NUL.
// Runs until killed.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "xcb_client.h"

namespace {

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  xcb_get_atom_name_reply_t* reply =
      xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
  std::string name;
  if (reply != nullptr)
    name.assign(xcb_get_atom_name_name(reply),
                static_cast<std::size_t>(xcb_get_atom_name_name_length(reply)));
  std::free(reply);
  return name;
}

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  xcb_connection_t* c = ConnectOrExit();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");

  // Startup messages are sent to the root with PropertyChangeMask.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error = xcb_request_check(
          c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
    std::fprintf(stderr, "cannot watch the root window (X error %d)\n", error->error_code);
    std::free(error);
    return 1;
  }
  Say("ready");

  // The message each window is sending, until its piece with the NUL.
  std::map<xcb_window_t, std::string> pending;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
      const auto& created = *reinterpret_cast<xcb_create_notify_event_t*>(event);
      char line[32];
      std::snprintf(line, sizeof line, "created 0x%08x", created.window);
      if (created.parent == root) Say(line);
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
      if (change.window == root) Say("property " + AtomName(c, change.atom));
    } else if (type == XCB_CLIENT_MESSAGE) {
      const auto& message = *reinterpret_cast<xcb_client_message_event_t*>(event);
      if (message.format == 8 && (message.type == begin || message.type == more)) {
        // A piece without a beginning before it is no message's part.
        const auto at = pending.find(message.window);
        if (message.type == begin || at != pending.end()) {
          std::string& text = pending[message.window];
          if (message.type == begin) text.clear();
          const char* piece = reinterpret_cast<const char*>(message.data.data8);
          const std::size_t length = strnlen(piece, sizeof message.data.data8);
          text.append(piece, length);
          if (length < sizeof message.data.data8) {
            Say("message " + text);
            pending.erase(message.window);
          }
        }
      }
    }
    std::free(event);
  }
  return 0;
}
