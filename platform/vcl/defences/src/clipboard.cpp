#include "defences/clipboard.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLatin1String>
#include <QMimeData>
#include <QStringList>

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "defences/x11_window.h"
#include "xcb_reply.h"

namespace vcl::clipboard {
namespace {

// How long the holder of a selection may keep a paste waiting for each of its answers: the list
// of what it offers, the text, each part of a long text. The toolkit's own reading of the X11
// selections waits 5 s for each answer and asks two or three times a paste, all the while the
// window frozen. (On Wayland it waits 1 s for each read of the holder's pipe, and is left to do
// so, for one read a paste: see kToolkitFormats.)
constexpr std::chrono::milliseconds kAnswerWithin{1000};

// The formats of text the toolkit's clipboard text() reads, in its order. What a holder offers
// is known without asking it. text() reads the second format whenever the first gave nothing,
// also when that read timed out, and so waits twice for a holder that does not answer: here the
// next is read only while the paste has waited less than kAnswerWithin.
constexpr std::array<const char*, 2> kToolkitFormats{"text/plain;charset=utf-8", "text/plain"};

// The formats of text the toolkit asks a holder for, in its order (the Qt xcb plugin's choice
// for QMimeData::text()): UTF-8 by its MIME name first, then the ICCCM targets (UTF8_STRING,
// STRING and TEXT, the last two as Latin-1, as the plugin reads them) and the bare MIME name.
enum Format : std::size_t { kMimeUtf8, kUtf8String, kString, kText, kMimePlain, kFormats };
constexpr std::array<const char*, kFormats> kFormatNames{"text/plain;charset=utf-8", "UTF8_STRING",
                                                         "STRING", "TEXT", "text/plain"};

// One conversation with the holder of a selection (ICCCM 2.4), over a connection of the
// reader's own to the toolkit's X server (the program's DISPLAY). The toolkit's connection is not
// used: its reader thread takes every event that comes on it. And an answer that comes after the
// reader gave up goes to a closed connection, where it cannot be taken for the answer to a later
// paste.
class SelectionReader {
 public:
  SelectionReader() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~SelectionReader() { xcb_disconnect(connection_); }  // the window goes with the connection
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  bool Connected() const { return xcb_connection_has_error(connection_) == 0; }

  // Whether the selection `name` has a holder to ask.
  bool Open(const char* name) {
    if (!Connected()) return false;
    // The selection, the two names of the protocol, the window's property the answers are put
    // in (any name will do), and the formats of text.
    std::array<const char*, 4 + kFormats> names{name, "TARGETS", "INCR", "VCL_PASTE"};
    std::copy(kFormatNames.begin(), kFormatNames.end(), names.begin() + 4);
    const auto atoms = x11::InternAtoms(connection_, names);
    if (std::find(atoms.begin(), atoms.end(), xcb_atom_t{XCB_ATOM_NONE}) != atoms.end()) {
      return false;
    }
    selection_ = atoms[0];
    targets_ = atoms[1];
    incr_ = atoms[2];
    property_ = atoms[3];
    std::copy(atoms.begin() + 4, atoms.end(), formats_.begin());
    x11::Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
    // A window to receive the answers on: never shown, told of changes to its properties (a
    // long text comes in parts, each announced by a change).
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen.root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return true;
  }

  // The formats of text that the holder offers, by Format; nothing when it does not answer.
  std::optional<std::array<bool, kFormats>> OfferedFormats() {
    const auto answer = Convert(targets_);
    if (!answer || answer->format != 32) return std::nullopt;
    std::array<bool, kFormats> offered{};
    for (qsizetype at = 0; at + 4 <= answer->data.size(); at += 4) {
      xcb_atom_t listed;
      std::memcpy(&listed, answer->data.constData() + at, sizeof listed);
      const auto* known = std::find(formats_.begin(), formats_.end(), listed);
      if (known != formats_.end())
        offered[static_cast<std::size_t>(known - formats_.begin())] = true;
    }
    return offered;
  }

  // The text in the first of the formats the holder offers that it gives, in the toolkit's
  // order; empty when it gives none or does not answer.
  QString Text(const std::array<bool, kFormats>& offered) {
    for (std::size_t format = 0; format < kFormats; ++format) {
      if (!offered[format]) continue;
      auto answer = Convert(formats_[format]);
      if (!answer) {
        if (timed_out_) return {};
        continue;  // refused: the next format, as the toolkit goes on to plain text
      }
      QByteArray& data = answer->data;
      // The ICCCM targets may end in a NUL, which the toolkit drops.
      if (format != kMimeUtf8 && format != kMimePlain && data.endsWith('\0')) data.chop(1);
      if (format == kString || format == kText) return QString::fromLatin1(data);
      return QString::fromUtf8(data);
    }
    return {};
  }

 private:
  struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    std::uint8_t format = 0;
    QByteArray data;
  };

  // Asks the holder to put the selection as `target` into the window's property and reads it,
  // a long text (INCR) part by part; nothing when the holder refuses or does not answer within
  // kAnswerWithin (then timed_out_ is set).
  std::optional<Property> Convert(xcb_atom_t target) {
    xcb_delete_property(connection_, window_, property_);
    // The current time: a paste comes from a key or a click the toolkit has handled, whose
    // timestamp is the toolkit's; holders take CurrentTime as "now".
    xcb_convert_selection(connection_, window_, selection_, target, property_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
    for (;;) {
      x11::Reply<xcb_generic_event_t> event(NextEvent(deadline));
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor != window_ || notify->selection != selection_) continue;
      if (notify->property == XCB_ATOM_NONE) return std::nullopt;  // refused
      break;
    }
    auto value = ReadProperty();
    if (!value || value->type != incr_) return value;
    // A long text: deleting the property (done by reading it) asks for each next part; an
    // empty part ends the text.
    Property text;
    for (;;) {
      deadline = std::chrono::steady_clock::now() + kAnswerWithin;
      x11::Reply<xcb_generic_event_t> event(NextEvent(deadline));
      if (!event) return std::nullopt;
      if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (notify->window != window_ || notify->atom != property_ ||
          notify->state != XCB_PROPERTY_NEW_VALUE) {
        continue;
      }
      auto part = ReadProperty();
      if (!part) continue;  // an announcement read before: nothing there now
      if (part->data.isEmpty()) return text;
      text.type = part->type;
      text.format = part->format;
      text.data.append(part->data);
    }
  }

  // The window's property, deleted once read (the X server answers this, not the holder);
  // nothing when it is not there.
  std::optional<Property> ReadProperty() {
    x11::Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 1, window_, property_,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, UINT32_MAX / 4),
                               nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    Property value;
    value.type = reply->type;
    value.format = reply->format;
    value.data = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                            xcb_get_property_value_length(reply.get()));
    return value;
  }

  // The next event, or null once `deadline` has passed (setting timed_out_) or the connection
  // broke.
  xcb_generic_event_t* NextEvent(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) return event;
      if (xcb_connection_has_error(connection_) != 0) return nullptr;
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        timed_out_ = true;
        return nullptr;
      }
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t selection_ = XCB_ATOM_NONE, targets_ = XCB_ATOM_NONE, incr_ = XCB_ATOM_NONE,
             property_ = XCB_ATOM_NONE;
  std::array<xcb_atom_t, kFormats> formats_{};
  bool timed_out_ = false;
};

const char* SelectionName(QClipboard::Mode mode) {
  return mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
}

QString ToolkitText(QClipboard::Mode mode) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  if (data == nullptr) return {};
  const QStringList offered = data->formats();
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  for (const char* format : kToolkitFormats) {
    if (!offered.contains(QLatin1String(format))) continue;
    if (std::chrono::steady_clock::now() >= deadline) break;
    QString text = QString::fromUtf8(data->data(QLatin1String(format)));
    if (!text.isEmpty()) return text;
  }
  return {};
}

bool ToolkitHasText(QClipboard::Mode mode) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(mode);
  if (data == nullptr) return false;
  const QStringList offered = data->formats();
  return std::any_of(
      kToolkitFormats.begin(), kToolkitFormats.end(),
      [&offered](const char* format) { return offered.contains(QLatin1String(format)); });
}

}  // namespace

bool ToolkitReads(QClipboard::Mode mode) {
  if (!x11::Active()) return true;
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

QString Text(QClipboard::Mode mode) {
  if (ToolkitReads(mode)) return ToolkitText(mode);
  SelectionReader reader;
  if (!reader.Connected()) return ToolkitText(mode);
  if (!reader.Open(SelectionName(mode))) return {};
  const auto offered = reader.OfferedFormats();
  if (!offered) return {};
  return reader.Text(*offered);
}

bool HasText(QClipboard::Mode mode) {
  if (ToolkitReads(mode)) return ToolkitHasText(mode);
  SelectionReader reader;
  if (!reader.Connected()) return ToolkitHasText(mode);
  if (!reader.Open(SelectionName(mode))) return false;
  const auto offered = reader.OfferedFormats();
  return offered && std::find(offered->begin(), offered->end(), true) != offered->end();
}

}  // namespace vcl::clipboard
