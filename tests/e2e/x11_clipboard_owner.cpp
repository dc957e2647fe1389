// Takes the X11 clipboard and the primary selection, says "owned" on standard output once it
// holds both, and keeps them until it is killed, in one of two ways:
//   silent          never answers anyone: a program that a user copied from and that hung, or
//                   was stopped in a debugger, since;
//   parts N         gives a text of N times "Ж" (two bytes in UTF-8) in parts of 65535 bytes
//                   (ICCCM's INCR), each part cutting a character in two.
#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xcb_client.h"

namespace {

constexpr std::size_t kPart = 65535;

bool Owns(xcb_connection_t* connection, xcb_atom_t selection, xcb_window_t window) {
  xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owns = reply != nullptr && reply->owner == window;
  std::free(reply);
  return owns;
}

void Notify(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
            xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
  xcb_flush(connection);
}

// Answers requests for the text in parts, one transfer at a time (enough for a test).
void AnswerInParts(xcb_connection_t* connection, const std::string& text) {
  const xcb_atom_t targets = Atom(connection, "TARGETS");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  const xcb_atom_t incr = Atom(connection, "INCR");
  xcb_window_t requestor = XCB_WINDOW_NONE;
  xcb_atom_t property = XCB_ATOM_NONE;
  std::size_t sent = 0;
  bool done = true;
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
    const auto type = event->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST) {
      const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
      if (request.target == targets) {
        const xcb_atom_t offered[] = {targets, utf8};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            XCB_ATOM_ATOM, 32, 2, offered);
        Notify(connection, request, request.property);
      } else if (request.target == utf8) {
        requestor = request.requestor;
        property = request.property;
        sent = 0;
        done = false;
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &events);
        const auto size = static_cast<std::uint32_t>(text.size());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, incr, 32, 1,
                            &size);
        Notify(connection, request, property);
      } else {
        Notify(connection, request, XCB_ATOM_NONE);
      }
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto& change = *reinterpret_cast<xcb_property_notify_event_t*>(event);
      // The requestor deleted the last part (the INCR announcement first): the next one, and
      // after the last an empty one.
      if (!done && change.window == requestor && change.atom == property &&
          change.state == XCB_PROPERTY_DELETE) {
        const std::size_t length = std::min(kPart, text.size() - sent);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8,
                            static_cast<std::uint32_t>(length), text.data() + sent);
        sent += length;
        done = length == 0;
        xcb_flush(connection);
      }
    }
    std::free(event);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool silent = argc == 2 && std::strcmp(argv[1], "silent") == 0;
  const bool parts = argc == 3 && std::strcmp(argv[1], "parts") == 0;
  if (!silent && !parts) {
    std::fprintf(stderr, "usage: %s silent | parts CHARACTERS\n", argv[0]);
    return 2;
  }
  xcb_connection_t* connection = ConnectOrExit();
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const xcb_window_t window = xcb_generate_id(connection);
  xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t selections[] = {Atom(connection, "CLIPBOARD"), XCB_ATOM_PRIMARY};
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
  if (parts) {
    std::string text;
    for (long i = std::strtol(argv[2], nullptr, 10); i > 0; --i) text += "Ж";
    AnswerInParts(connection, text);
    return 0;
  }
  // Hung: the requests for the selections' contents wait in the X server, unread.
  for (;;) pause();
}
