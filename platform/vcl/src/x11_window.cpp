/*
 * Talks to the X server over the toolkit's own XCB connection, to learn a window's frame size,
 * write its class property and send queued output. Each public function fetches the connection
 * first and gives up quietly when there is none, as on another platform. The frame query runs in
 * order: atoms, the window manager's list of supported features, the request, then polling for the
 * answer.
 */
#include "x11_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace vcl::x11 {
namespace {

// XCB allocates replies with malloc, so they must go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Null when the toolkit does not run on X11 or was built without xcb. The toolkit owns the
// connection, so callers must not close it.
xcb_connection_t* Connection() {
#if QT_CONFIG(xcb)
  if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
    return x11->connection();
  }
#endif
  return nullptr;
}

// Takes the first screen's root, whatever other screens the display has.
xcb_window_t RootOf(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

}  // namespace

std::optional<QMargins> RequestFrameExtents(QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = RootOf(connection);

  const char* const names[] = {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                               "_NET_FRAME_EXTENTS"};
  // All three requests go out before the first reply is awaited, so the names cost about one round
  // trip instead of three.
  xcb_intern_atom_cookie_t cookies[3];
  for (int i = 0; i < 3; ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(names[i])),
                                 names[i]);
  }
  xcb_atom_t atoms[3] = {};
  for (int i = 0; i < 3; ++i) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    if (!reply) return std::nullopt;
    atoms[i] = reply->atom;
  }
  const xcb_atom_t supported = atoms[0], request = atoms[1], extents = atoms[2];

  // Only a window manager that lists the request answers it; without one, do not wait.
  {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    // A property that is not set comes back with format 0, so this also covers a root without the
    // list.
    if (!reply || reply->format != 32) return std::nullopt;
    const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 80 bytes are 20 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    bool found = false;
    for (int i = 0; i < count && !found; ++i) found = list[i] == request;
    if (!found) return std::nullopt;
  }

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The answer is a property on the window. Qt's own thread reads the connection's events, so
  // poll the property; a window manager answers at once, the wait is only a bound.
  for (int attempt = 0; attempt < 200; ++attempt) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4),
        nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
      const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
      // left, right, top, bottom
      return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                      static_cast<int>(v[3]));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

void SetWindowClass(QWidget& window, const std::string& name) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  // WM_CLASS holds instance and class, each ended by a null: "app" gives eight bytes, both nulls
  // counted.
  std::string value = name;
  value.push_back('\0');
  value += name;
  value.push_back('\0');
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(value.size()),
                      value.data());
  xcb_flush(connection);
}

void Flush() {
  if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
}

}  // namespace vcl::x11
