#include "defences/x11_window.h"

#include <QtGui/qguiapplication_platform.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "xcb_reply.h"
#include "xsettings.h"

namespace vcl::x11 {
namespace {

xcb_connection_t* Connection() {
#if QT_CONFIG(xcb)
  if (qApp == nullptr) return nullptr;
  if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
    return x11->connection();
  }
#endif
  return nullptr;
}

const xcb_screen_t& ScreenOf(xcb_connection_t* connection) {
  return *xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

// The atoms used here, interned together in one round trip on first use. (Atoms belong to
// the X server, and a program talks to one.)
struct Atoms {
  xcb_atom_t supported, request_frame_extents, frame_extents, utf8_string, wm_icon_name;
};

const Atoms& AtomsOf(xcb_connection_t* connection) {
  static const Atoms atoms = [connection] {
    const auto values =
        InternAtoms<5>(connection, {"_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                                    "_NET_FRAME_EXTENTS", "UTF8_STRING", "_NET_WM_ICON_NAME"});
    return Atoms{values[0], values[1], values[2], values[3], values[4]};
  }();
  return atoms;
}

xcb_get_property_cookie_t AskFrameExtents(xcb_connection_t* connection, xcb_window_t window,
                                          xcb_atom_t extents) {
  return xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
}

// The _NET_FRAME_EXTENTS asked for (left, right, top, bottom), or nothing when they are not set
// or not believable: each extent lies between 0 and the screen's width or height. Any X client
// may set the property, so nothing else is assumed of it.
std::optional<QMargins> FrameExtentsAnswer(xcb_connection_t* connection,
                                           xcb_get_property_cookie_t asked) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, asked, nullptr));
  if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) != 16) {
    return std::nullopt;
  }
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const xcb_screen_t& screen = ScreenOf(connection);
  const std::uint32_t width = screen.width_in_pixels, height = screen.height_in_pixels;
  if (v[0] > width || v[1] > width || v[2] > height || v[3] > height) return std::nullopt;
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

bool Lists(xcb_connection_t* connection, xcb_atom_t supported, xcb_atom_t wanted) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, ScreenOf(connection).root, supported, XCB_ATOM_ATOM, 0, 4096),
      nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* list = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i) {
    if (list[i] == wanted) return true;
  }
  return false;
}

}  // namespace

bool Active() { return Connection() != nullptr; }

bool RequestFrameExtents(QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return false;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t request = AtomsOf(connection).request_frame_extents;
  // Only a window manager that lists the request answers it.
  if (request == XCB_ATOM_NONE || !Lists(connection, AtomsOf(connection).supported, request)) {
    return false;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, ScreenOf(connection).root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
  return true;
}

std::optional<QMargins> FrameExtents(QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const xcb_atom_t extents = AtomsOf(connection).frame_extents;
  if (extents == XCB_ATOM_NONE) return std::nullopt;
  return FrameExtentsAnswer(
      connection, AskFrameExtents(connection, static_cast<xcb_window_t>(window.winId()), extents));
}

std::optional<DevicePlace> PlaceOnScreen(QWidget& window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t extents = AtomsOf(connection).frame_extents;
  // The server answers the three questions between no other client's requests. Nothing is
  // waited for while it is held: the release goes out with the questions.
  xcb_grab_server(connection);
  const auto geometry_cookie = xcb_get_geometry(connection, id);
  const auto place_cookie =
      xcb_translate_coordinates(connection, id, ScreenOf(connection).root, 0, 0);
  const bool ask_frame = extents != XCB_ATOM_NONE;
  const auto extents_cookie =
      ask_frame ? AskFrameExtents(connection, id, extents) : xcb_get_property_cookie_t{};
  xcb_ungrab_server(connection);
  xcb_flush(connection);
  Reply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, geometry_cookie, nullptr));
  Reply<xcb_translate_coordinates_reply_t> place(
      xcb_translate_coordinates_reply(connection, place_cookie, nullptr));
  std::optional<QMargins> frame =
      ask_frame ? FrameExtentsAnswer(connection, extents_cookie) : std::nullopt;
  if (!geometry || !place) return std::nullopt;
  return DevicePlace{QRect(place->dst_x, place->dst_y, geometry->width, geometry->height), frame};
}

// --- FrameWatch --------------------------------------------------------------------------

class FrameWatch::Filter final : public QAbstractNativeEventFilter {
 public:
  Filter(xcb_connection_t* connection, xcb_window_t window,
         std::function<void(const QMargins&, bool)> changed)
      : connection_(connection),
        window_(window),
        extents_(AtomsOf(connection).frame_extents),
        changed_(std::move(changed)) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Whether the window sits in a frame is taken from the events as they come, in the order
    // the server sent them: a question to the server when a notice is read would be answered
    // for a later moment, and a program behind its events (a busy machine) would take an
    // extent set before the frame for one set after it.
    if ((event->response_type & 0x7f) == XCB_REPARENT_NOTIFY) {
      const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (reparent->window == window_) framed_ = !IsRoot(reparent->parent);
      return false;
    }
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != window_ || notify->atom != extents_ ||
        notify->state != XCB_PROPERTY_NEW_VALUE) {
      return false;
    }
    if (auto margins =
            FrameExtentsAnswer(connection_, AskFrameExtents(connection_, window_, extents_))) {
      changed_(*margins, framed_);
    }
    return false;
  }

 private:
  bool IsRoot(xcb_window_t window) const {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem != 0;
         xcb_screen_next(&it)) {
      if (it.data->root == window) return true;
    }
    return false;
  }

  xcb_connection_t* connection_;
  xcb_window_t window_;
  xcb_atom_t extents_;
  std::function<void(const QMargins&, bool)> changed_;
  // The watch starts before the window is first mapped, so before any window manager frames it.
  bool framed_ = false;
};

FrameWatch::FrameWatch(QWidget& window, std::function<void(const QMargins&, bool)> changed)
    : QObject(&window) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  filter_ = std::make_unique<Filter>(connection, static_cast<xcb_window_t>(window.winId()),
                                     std::move(changed));
  qApp->installNativeEventFilter(filter_.get());
}

FrameWatch::~FrameWatch() {
  if (filter_ && qApp != nullptr) qApp->removeNativeEventFilter(filter_.get());
}

// --- names -------------------------------------------------------------------------------

void SetWindowNames(QWidget& window, const std::string& name) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  std::string value = name;
  value.push_back('\0');
  value += name;
  value.push_back('\0');
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(value.size()), value.data());
  // WM_ICON_NAME is Latin-1 text (STRING) when the name is ASCII, else UTF-8 as readers of
  // the EWMH names take it; _NET_WM_ICON_NAME is always UTF-8.
  bool ascii = true;
  for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  const xcb_atom_t utf8 = AtomsOf(connection).utf8_string;
  const auto length = static_cast<std::uint32_t>(name.size());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_ICON_NAME,
                      ascii ? xcb_atom_t{XCB_ATOM_STRING} : utf8, 8, length, name.data());
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, AtomsOf(connection).wm_icon_name, utf8,
                      8, length, name.data());
  xcb_flush(connection);
}

// --- XSETTINGS ------------------------------------------------------------------------------

std::optional<QString> DesktopSetting(std::string_view name) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  // The settings manager owns the selection _XSETTINGS_S<screen> and keeps the settings in a
  // property of its window (the XSETTINGS protocol of freedesktop.org). The program's screen is
  // the display's first, as everywhere here.
  const std::string selection = "_XSETTINGS_S0";
  auto intern = [connection](const std::string& atom_name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(atom_name.size()),
                        atom_name.data()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  };
  const xcb_atom_t selection_atom = intern(selection);
  const xcb_atom_t settings_atom = intern("_XSETTINGS_SETTINGS");
  if (selection_atom == XCB_ATOM_NONE || settings_atom == XCB_ATOM_NONE) return std::nullopt;
  Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection_atom), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, owner->owner, settings_atom, settings_atom, 0, 1 << 16),
      nullptr));
  if (!reply || reply->format != 8) return std::nullopt;
  const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
  const std::size_t size = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
  const std::optional<std::string_view> text = XSettingsString({data, size}, name);
  if (!text) return std::nullopt;
  return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

// --- Xinerama ----------------------------------------------------------------------------

std::optional<QPoint> XineramaFirstHead() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || QGuiApplication::screens().size() != 1) return std::nullopt;
  // The extension's QueryScreens request (minor opcode 5), sent as its own library would send
  // it: the program links libxcb alone.
  static xcb_extension_t xinerama = {"XINERAMA", 0};
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xinerama);
  if (extension == nullptr || extension->present == 0) return std::nullopt;
  struct {
    std::uint8_t major, minor;
    std::uint16_t length;
  } request{0, 5, 0};
  iovec parts[4];
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  parts[3].iov_base = nullptr;
  parts[3].iov_len = 0;
  const xcb_protocol_request_t protocol{2, &xinerama, 5, 0};
  const unsigned int sequence =
      xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
  xcb_generic_error_t* error = nullptr;
  Reply<std::uint8_t> reply(
      static_cast<std::uint8_t*>(xcb_wait_for_reply(connection, sequence, &error)));
  std::free(error);
  if (!reply) return std::nullopt;
  // The reply: its length in 4-byte units beyond the first 32 bytes at 4, the number of heads at
  // 8, then from 32 each head's x, y (16-bit signed), width and height (16-bit), in the byte order
  // that the connection asked for, the program's own.
  std::uint32_t length = 0, heads = 0;
  std::memcpy(&length, reply.get() + 4, 4);
  std::memcpy(&heads, reply.get() + 8, 4);
  if (heads < 2 || std::uint64_t{length} * 4 < std::uint64_t{heads} * 8) return std::nullopt;
  std::int16_t x = 0, y = 0;
  std::memcpy(&x, reply.get() + 32, 2);
  std::memcpy(&y, reply.get() + 34, 2);
  return QPoint(x, y);
}

// --- SettingsWatch ------------------------------------------------------------------------

class SettingsWatch::Filter final : public QAbstractNativeEventFilter {
 public:
  Filter(xcb_connection_t* connection, std::function<void()> changed)
      : connection_(connection), changed_(std::move(changed)) {
    const auto atoms =
        InternAtoms<3>(connection, {"_XSETTINGS_S0", "_XSETTINGS_SETTINGS", "MANAGER"});
    selection_ = atoms[0];
    settings_ = atoms[1];
    manager_ = atoms[2];
    Follow();
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (owner_ != XCB_WINDOW_NONE && notify->window == owner_ && notify->atom == settings_) {
          changed_();
        }
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        // A new manager says so on the root window (ICCCM's MANAGER message).
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type == manager_ && client->format == 32 &&
            client->data.data32[1] == selection_) {
          Follow();
          changed_();
        }
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (owner_ != XCB_WINDOW_NONE && destroy->window == owner_) {
          owner_ = XCB_WINDOW_NONE;
          changed_();
        }
        break;
      }
      default: break;
    }
    return false;
  }

 private:
  // Hears of the settings' changes on the manager's window, and of its end.
  void Follow() {
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    owner_ = owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
    if (owner_ == XCB_WINDOW_NONE) return;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, owner_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }

  xcb_connection_t* connection_;
  std::function<void()> changed_;
  xcb_atom_t selection_, settings_, manager_;
  xcb_window_t owner_ = XCB_WINDOW_NONE;
};

SettingsWatch::SettingsWatch(QObject* parent, std::function<void()> changed) : QObject(parent) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return;
  filter_ = std::make_unique<Filter>(connection, std::move(changed));
  qApp->installNativeEventFilter(filter_.get());
}

SettingsWatch::~SettingsWatch() {
  if (filter_ && qApp != nullptr) qApp->removeNativeEventFilter(filter_.get());
}

std::optional<std::string> UnusableDisplay() {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr) return std::nullopt;
  const xcb_screen_t& screen = ScreenOf(connection);
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem != 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem != 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen.root_visual) continue;
      const std::uint8_t kind = visuals.data->_class;
      if (kind == XCB_VISUAL_CLASS_TRUE_COLOR || kind == XCB_VISUAL_CLASS_DIRECT_COLOR) {
        return std::nullopt;
      }
      static constexpr const char* kKinds[] = {"StaticGray", "GrayScale", "StaticColor",
                                               "PseudoColor"};
      return "the display shows " + std::to_string(depths.data->depth) + "-bit colour (" +
             (kind < std::size(kKinds) ? kKinds[kind] : "unknown visual") +
             "); it needs a true-colour display (15 bits or more)";
    }
  }
  return std::nullopt;
}

void Flush() {
  if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
}

// --- startup notice -------------------------------------------------------------------------

void MarkStartup(QWidget& window, const QByteArray& id) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || id.isEmpty()) return;
  const auto [startup_id] = InternAtoms<1>(connection, {"_NET_STARTUP_ID"});
  if (startup_id == XCB_ATOM_NONE) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      startup_id, AtomsOf(connection).utf8_string, 8,
                      static_cast<std::uint32_t>(id.size()), id.constData());
}

void EndStartup(const QByteArray& id) {
  xcb_connection_t* connection = Connection();
  if (connection == nullptr || id.isEmpty()) return;
  const auto [begin, more] =
      InternAtoms<2>(connection, {"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
  if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE) return;
  // The message with its closing NUL, in client messages of 20 bytes each: the first of type
  // _NET_STARTUP_INFO_BEGIN, the rest _NET_STARTUP_INFO, all to the root window, where
  // launchers listen for property changes.
  const QByteArray text = QByteArrayLiteral("remove: ID=") + id;
  const xcb_window_t root = ScreenOf(connection).root;
  const char* const data = text.constData();
  const qsizetype length = text.size() + 1;
  for (qsizetype sent = 0; sent < length; sent += 20) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 8;
    message.window = root;
    message.type = sent == 0 ? begin : more;
    std::memcpy(message.data.data8, data + sent,
                static_cast<std::size_t>(std::min<qsizetype>(length - sent, 20)));
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                   reinterpret_cast<const char*>(&message));
  }
  xcb_flush(connection);
}

}  // namespace vcl::x11
