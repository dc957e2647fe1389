#include "window_watch.h"

#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace startup {
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

std::uint32_t intern(xcb_connection_t* c, const char* name) {
  const auto len = static_cast<std::uint16_t>(std::char_traits<char>::length(name));
  XcbPtr<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, len, name), nullptr));
  if (!reply) throw std::runtime_error(std::string("cannot intern the atom ") + name);
  return reply->atom;
}

// Slices of waiting: short enough to notice a program that died, long enough to cost nothing.
constexpr std::chrono::milliseconds wait_slice{10};

}  // namespace

WindowWatch::WindowWatch() {
  int screen_number = 0;
  connection_ = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  root_ = it.data->root;

  net_wm_pid_ = intern(connection_, "_NET_WM_PID");
  net_supporting_wm_check_ = intern(connection_, "_NET_SUPPORTING_WM_CHECK");

  // Every top-level window is a child of the root, or is framed by a child of the root.
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);

  const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
  if (damage && damage->present) {
    XcbPtr<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        connection_,
        xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    if (version) damage_event_base_ = damage->first_event;
  }

  // A round trip, so that the selection holds before the first program starts.
  XcbPtr<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  if (!sync) throw std::runtime_error("the X display stopped answering");
}

WindowWatch::~WindowWatch() {
  if (connection_) xcb_disconnect(connection_);
}

std::string WindowWatch::display_name() const {
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

bool WindowWatch::wait_for_window_manager(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  do {
    XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, net_supporting_wm_check_, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (reply && xcb_get_property_value_length(reply.get()) >= 4) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return false;
}

void WindowWatch::discard_pending() {
  XcbPtr<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(connection_)}) {
  }
}

std::optional<std::uint32_t> WindowWatch::window_pid(std::uint32_t window) {
  XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, net_wm_pid_, XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
    return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The window of `pid` that is `window` itself or lies inside it (a manager's frame holds the
// client one or two levels down); 0 when there is none.
std::uint32_t WindowWatch::find_client_of(std::uint32_t window, pid_t pid, int depth) {
  if (auto owner = window_pid(window); owner && static_cast<pid_t>(*owner) == pid) return window;
  if (depth == 0) return 0;
  XcbPtr<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) {
    if (std::uint32_t found = find_client_of(children[i], pid, depth - 1)) return found;
  }
  return 0;
}

WindowTimes WindowWatch::wait_for_window(pid_t pid, Clock::time_point deadline,
                                         const std::function<bool()>& still_running) {
  std::optional<Clock::time_point> mapped;
  std::uint32_t client = 0;
  // The first drawing into each window created since the start, by window.
  std::unordered_map<std::uint32_t, Clock::time_point> first_drawn;

  for (;;) {
    while (XcbPtr<xcb_generic_event_t> ev{xcb_poll_for_event(connection_)}) {
      const Clock::time_point now = Clock::now();
      const std::uint8_t type = ev->response_type & 0x7f;
      if (type == XCB_CREATE_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(ev.get());
        // Watch drawing into every new top-level window; it cannot be drawn into
        // before it is mapped, so there is time to ask. Errors for windows that are
        // gone by then come back as events and are ignored.
        if (damage_event_base_ != 0 && e->parent == root_ && !e->override_redirect) {
          xcb_damage_create(connection_, xcb_generate_id(connection_), e->window,
                            XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
          xcb_flush(connection_);
        }
      } else if (type == XCB_MAP_NOTIFY && !mapped) {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(ev.get());
        // (Some managers' frames are override-redirect windows themselves: fluxbox's. The
        // program's own such windows, popups, do not come at its start.)
        if (e->event == root_) {
          const std::uint32_t found = find_client_of(e->window, pid, 3);
          if (found != 0 && (!e->override_redirect || found != e->window)) {
            mapped = now;
            client = found;
          }
        }
      } else if (damage_event_base_ != 0 && type == damage_event_base_ + XCB_DAMAGE_NOTIFY) {
        const auto* e = reinterpret_cast<const xcb_damage_notify_event_t*>(ev.get());
        first_drawn.try_emplace(e->drawable, now);
      }
    }
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("lost the X display");

    if (mapped) {
      if (damage_event_base_ == 0) return {*mapped, std::nullopt, client};
      if (auto it = first_drawn.find(client); it != first_drawn.end())
        return {*mapped, std::max(it->second, *mapped), client};
    }

    const auto now = Clock::now();
    if (now >= deadline)
      throw std::runtime_error(mapped ? "its window was mapped but never drawn"
                                      : "no window of it was mapped in time");
    if (!still_running()) throw std::runtime_error("it ended before its window was shown");

    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min(left, wait_slice).count()) + 1);
  }
}

}  // namespace startup
