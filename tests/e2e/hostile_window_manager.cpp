// A window manager that does nothing but hand out the frame extents given on its command line:
// it lists and answers _NET_REQUEST_FRAME_EXTENTS, sets _NET_FRAME_EXTENTS again on every window
// it maps, grants every configure request as asked, and passes _NET_CLOSE_WINDOW on as
// WM_DELETE_WINDOW. With absurd values it stands for any X client that sets the property: what
// a program takes from it must be checked.
//
//   hostile_window_manager LEFT RIGHT TOP BOTTOM [LEFT RIGHT TOP BOTTOM]
//                                                  (unsigned 32-bit values)
//
// Given a second frame, it frames each window as it maps it, as a manager that scales its frame
// does (mutter 43 at a scale of 2): the first extents set once more, the window put into a frame
// window of its own, both mapped and the window given the input focus, and only a moment (0.3 s)
// later, as from a manager on a busy machine, the second extents set; a configure request then
// moves and sizes the frame around the window, which sits inside it at the second extents' left
// and top.
//
// Prints "ready" once it manages the screen, then "map WINDOW" for each window it maps and
// "configure WINDOW X Y WIDTH HEIGHT" (the bounds after, on the screen) for each configure
// request; runs until killed.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "xcb_client.h"

int main(int argc, char** argv) {
  if (argc != 5 && argc != 9) {
    std::fprintf(stderr, "usage: %s LEFT RIGHT TOP BOTTOM [LEFT RIGHT TOP BOTTOM]\n", argv[0]);
    return 2;
  }
  std::uint32_t extents[4];
  std::uint32_t framed[4] = {};
  const bool frames = argc == 9;
  for (int i = 0; i < 4; ++i) {
    extents[i] = static_cast<std::uint32_t>(std::stoul(argv[i + 1], nullptr, 0));
    if (frames) framed[i] = static_cast<std::uint32_t>(std::stoul(argv[i + 5], nullptr, 0));
  }

  xcb_connection_t* c = ConnectOrExit();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t frame_extents = Atom(c, "_NET_FRAME_EXTENTS");
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_atom_t close = Atom(c, "_NET_CLOSE_WINDOW");
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t delete_window = Atom(c, "WM_DELETE_WINDOW");

  const std::uint32_t mask =
      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error = xcb_request_check(
          c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
    std::fprintf(stderr, "another window manager runs\n");
    std::free(error);
    return 1;
  }
  const xcb_atom_t list[] = {request, frame_extents, check, close};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, supported, XCB_ATOM_ATOM, 32, 4, list);
  const xcb_window_t own = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, own, root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, own, check, XCB_ATOM_WINDOW, 32, 1, &own);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &own);
  xcb_flush(c);
  std::printf("ready\n");
  std::fflush(stdout);

  auto set_extents = [&](xcb_window_t window, const std::uint32_t* values = nullptr) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, frame_extents, XCB_ATOM_CARDINAL, 32, 4,
                        values != nullptr ? values : extents);
  };
  // The frame of each framed window (one here: the tests map one window each).
  xcb_window_t client = XCB_WINDOW_NONE;
  xcb_window_t frame = XCB_WINDOW_NONE;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    switch (event->response_type & 0x7f) {
      case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == request) set_extents(message->window);
        if (message->type == close) {
          xcb_client_message_event_t deletion{};
          deletion.response_type = XCB_CLIENT_MESSAGE;
          deletion.format = 32;
          deletion.window = message->window;
          deletion.type = protocols;
          deletion.data.data32[0] = delete_window;
          deletion.data.data32[1] = XCB_CURRENT_TIME;
          xcb_send_event(c, 0, message->window, XCB_EVENT_MASK_NO_EVENT,
                         reinterpret_cast<const char*>(&deletion));
        }
        break;
      }
      case XCB_MAP_REQUEST: {
        const auto* map = reinterpret_cast<xcb_map_request_event_t*>(event);
        set_extents(map->window);
        if (frames && client == XCB_WINDOW_NONE) {
          xcb_get_geometry_reply_t* at =
              xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr);
          if (at == nullptr) break;
          client = map->window;
          frame = xcb_generate_id(c);
          const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
          xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, root,
                            static_cast<std::int16_t>(at->x - static_cast<int>(framed[0])),
                            static_cast<std::int16_t>(at->y - static_cast<int>(framed[2])),
                            static_cast<std::uint16_t>(at->width + framed[0] + framed[1]),
                            static_cast<std::uint16_t>(at->height + framed[2] + framed[3]), 0,
                            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                            &redirect);
          std::free(at);
          xcb_reparent_window(c, client, frame, static_cast<std::int16_t>(framed[0]),
                              static_cast<std::int16_t>(framed[2]));
          xcb_map_window(c, client);
          xcb_map_window(c, frame);
          xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, client, XCB_CURRENT_TIME);
          xcb_flush(c);
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          set_extents(client, framed);
          std::printf("map %u\n", map->window);
          break;
        }
        xcb_map_window(c, map->window);
        std::printf("map %u\n", map->window);
        break;
      }
      case XCB_CONFIGURE_REQUEST: {
        const auto* configure = reinterpret_cast<xcb_configure_request_event_t*>(event);
        std::uint32_t values[7];
        int n = 0;
        const std::uint16_t m = configure->value_mask;
        if (m & XCB_CONFIG_WINDOW_X) values[n++] = static_cast<std::uint32_t>(configure->x);
        if (m & XCB_CONFIG_WINDOW_Y) values[n++] = static_cast<std::uint32_t>(configure->y);
        if (m & XCB_CONFIG_WINDOW_WIDTH) values[n++] = configure->width;
        if (m & XCB_CONFIG_WINDOW_HEIGHT) values[n++] = configure->height;
        if (m & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[n++] = configure->border_width;
        if (m & XCB_CONFIG_WINDOW_SIBLING) values[n++] = configure->sibling;
        if (m & XCB_CONFIG_WINDOW_STACK_MODE) values[n++] = configure->stack_mode;
        if (configure->window == client) {
          // The window asks for its place on the screen: the frame goes around it there.
          const std::uint32_t around[4] = {
              static_cast<std::uint32_t>(configure->x - static_cast<int>(framed[0])),
              static_cast<std::uint32_t>(configure->y - static_cast<int>(framed[2])),
              configure->width + framed[0] + framed[1], configure->height + framed[2] + framed[3]};
          xcb_configure_window(c, frame,
                               XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                   XCB_CONFIG_WINDOW_HEIGHT,
                               around);
          const std::uint32_t size[2] = {configure->width, configure->height};
          xcb_configure_window(c, client, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        } else {
          xcb_configure_window(c, configure->window, m, values);
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, configure->window), nullptr);
        xcb_translate_coordinates_reply_t* on_screen = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, configure->window, root, 0, 0), nullptr);
        if (geometry != nullptr && on_screen != nullptr) {
          std::printf("configure %u %d %d %u %u\n", configure->window, on_screen->dst_x,
                      on_screen->dst_y, geometry->width, geometry->height);
        }
        std::free(geometry);
        std::free(on_screen);
        break;
      }
      default: break;
    }
    xcb_flush(c);
    std::fflush(stdout);
    std::free(event);
  }
  return 0;
}
