#include "accessibility_path.h"

#include <QAccessible>
#include <QByteArray>
#include <QtGlobal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>

namespace vcl::accessibility_path {
namespace {

using Clock = std::chrono::steady_clock;

// Enough for a busy desktop's buses to answer four short calls, and little beside a start on
// a desktop whose bus hangs, where the bridge would wait for minutes.
constexpr std::chrono::milliseconds kBound{1000};

// What a step on the way came to. kNo: the thing is not there (no bus at the address, no such
// service, an error answer, an address the probe does not speak), which the bridge finds out
// as fast; kSilent: no answer by the deadline.
enum class Answer { kYes, kNo, kSilent };

// D-Bus messages, little-endian (the wire format's first byte says which).
void Align(std::string& m, std::size_t n) {
  while (m.size() % n != 0) m.push_back('\0');
}

void PutU32(std::string& m, std::uint32_t value) {
  Align(m, 4);
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A header field whose value is a string or an object path (both marshalled alike).
void PutField(std::string& m, char code, char type, std::string_view value) {
  Align(m, 8);
  m += {code, '\1', type, '\0'};
  PutU32(m, static_cast<std::uint32_t>(value.size()));
  m += value;
  m.push_back('\0');
}

// A method call without arguments that starts no service which is not running: the bridge
// looks for a running one first too.
std::string MethodCall(std::uint32_t serial, std::string_view destination, std::string_view path,
                       std::string_view interface, std::string_view member) {
  std::string m = {'l', '\1', '\2', '\1'};  // method call, no auto-start, protocol 1
  PutU32(m, 0);                             // body length
  PutU32(m, serial);
  PutU32(m, 0);  // header fields' length, set below
  const std::size_t fields = m.size();
  PutField(m, 1, 'o', path);
  PutField(m, 2, 's', interface);
  PutField(m, 3, 's', member);
  PutField(m, 6, 's', destination);
  const auto length = static_cast<std::uint32_t>(m.size() - fields);
  for (std::size_t i = 0; i < 4; ++i) m[12 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  Align(m, 8);
  return m;
}

// One connection to a bus, every wait on it bounded by the same deadline.
class Connection {
 public:
  explicit Connection(Clock::time_point deadline) : deadline_(deadline) {}
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the first of the listed addresses that takes the connection, authenticates
  // as this user and says Hello, as every client of a bus does first.
  Answer Open(std::string_view addresses) {
    Answer connected = Answer::kNo;
    while (connected == Answer::kNo && !addresses.empty()) {
      const std::size_t end = addresses.find(';');
      connected = Connect(addresses.substr(0, end));
      addresses.remove_prefix(end == std::string_view::npos ? addresses.size() : end + 1);
    }
    if (connected != Answer::kYes) return connected;
    std::string uid_hex;
    for (const char digit : std::to_string(::getuid())) {
      static constexpr char kHex[] = "0123456789abcdef";
      uid_hex += {kHex[(digit >> 4) & 0xF], kHex[digit & 0xF]};
    }
    if (const Answer sent = Send(std::string("\0AUTH EXTERNAL ", 15) + uid_hex + "\r\n");
        sent != Answer::kYes) {
      return sent;
    }
    std::size_t line_end;
    while ((line_end = in_.find("\r\n")) == std::string::npos) {
      if (const Answer more = Receive(); more != Answer::kYes) return more;
    }
    if (!in_.starts_with("OK ")) return Answer::kNo;
    in_.erase(0, line_end + 2);
    if (const Answer sent = Send("BEGIN\r\n"); sent != Answer::kYes) return sent;
    return Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello");
  }

  // Calls a method without arguments and waits for its answer; when that starts with a
  // string and text is given, the string goes there.
  Answer Call(std::string_view destination, std::string_view path, std::string_view interface,
              std::string_view member, std::string* text = nullptr) {
    const std::uint32_t serial = ++serial_;
    if (const Answer sent = Send(MethodCall(serial, destination, path, interface, member));
        sent != Answer::kYes) {
      return sent;
    }
    for (;;) {
      // The fixed part of a header, its fields, the padding to 8, the body.
      while (in_.size() < 16) {
        if (const Answer more = Receive(); more != Answer::kYes) return more;
      }
      const bool little = in_[0] == 'l';
      const auto u32 = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
          const auto byte = static_cast<unsigned char>(in_[at + (little ? i : 3 - i)]);
          value |= static_cast<std::uint32_t>(byte) << (8 * i);
        }
        return value;
      };
      const std::uint32_t body_length = u32(4), fields_length = u32(12);
      if (body_length > kLargest || fields_length > kLargest) return Answer::kNo;
      const std::size_t fields_end = 16 + fields_length;
      const std::size_t body = (fields_end + 7) / 8 * 8;
      while (in_.size() < body + body_length) {
        if (const Answer more = Receive(); more != Answer::kYes) return more;
      }
      // The fields: the serial answered, and the body's signature.
      std::uint32_t reply_serial = 0;
      std::string_view signature;
      for (std::size_t at = 16; at < fields_end;) {
        at = (at + 7) / 8 * 8;
        if (at + 3 > fields_end) return Answer::kNo;
        const char code = in_[at];
        const auto type_length = static_cast<unsigned char>(in_[at + 1]);
        if (type_length != 1 || at + 4 > fields_end) return Answer::kNo;
        const char type = in_[at + 2];
        at += 4;
        if (type == 'u' || type == 's' || type == 'o') {
          at = (at + 3) / 4 * 4;
          if (at + 4 > fields_end) return Answer::kNo;
          const std::uint32_t value = u32(at);
          if (type == 'u' && code == 5) reply_serial = value;
          at += 4 + (type == 'u' ? 0 : std::size_t{value} + 1);
        } else if (type == 'g') {
          const auto length = static_cast<unsigned char>(in_[at]);
          if (code == 8) signature = std::string_view(in_).substr(at + 1, length);
          at += 2 + std::size_t{length};
        } else {
          return Answer::kNo;
        }
      }
      const char kind = in_[1];  // 2: a method's return, 3: an error
      if (reply_serial == serial && (kind == 2 || kind == 3)) {
        if (kind == 3) return Answer::kNo;
        if (text != nullptr && signature.starts_with('s') && body_length >= 5) {
          const std::uint32_t length = u32(body);
          if (length <= body_length - 5) *text = in_.substr(body + 4, length);
        }
        return Answer::kYes;
      }
      in_.erase(0, body + body_length);  // a signal (NameAcquired) or another answer
    }
  }

 private:
  static constexpr std::uint32_t kLargest = 1 << 20;

  // One address, "unix:path=…" or "unix:abstract=…" (with its values' %-escapes); any other
  // kind is left to the bridge.
  Answer Connect(std::string_view address) {
    if (!address.starts_with("unix:")) return Answer::kNo;
    address.remove_prefix(5);
    sockaddr_un socket_address{};
    socket_address.sun_family = AF_UNIX;
    std::string name;
    bool abstract = false;
    while (!address.empty()) {
      const std::size_t end = address.find(',');
      const std::string_view pair = address.substr(0, end);
      address.remove_prefix(end == std::string_view::npos ? address.size() : end + 1);
      const std::size_t equals = pair.find('=');
      const std::string_view key = pair.substr(0, equals);
      if (equals == std::string_view::npos || (key != "path" && key != "abstract")) continue;
      abstract = key == "abstract";
      name.clear();
      const std::string_view value = pair.substr(equals + 1);
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
          name.push_back(static_cast<char>(
              std::strtol(std::string(value.substr(i + 1, 2)).c_str(), nullptr, 16)));
          i += 2;
        } else {
          name.push_back(value[i]);
        }
      }
    }
    const std::size_t offset = abstract ? 1 : 0;
    if (name.empty() || name.size() + offset >= sizeof socket_address.sun_path) return Answer::kNo;
    std::memcpy(socket_address.sun_path + offset, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               name.size() + (abstract ? 0 : 1));
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) return Answer::kNo;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&socket_address), length) == 0) {
      return Answer::kYes;
    }
    // A listener whose queue is full: the bridge's connection would wait for it.
    return errno == EAGAIN ? Answer::kSilent : Answer::kNo;
  }

  Answer Ready(short events) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
      if (left.count() <= 0) return Answer::kSilent;
      pollfd watched{fd_, events, 0};
      const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
      if (ready > 0) return Answer::kYes;
      if (ready < 0 && errno != EINTR) return Answer::kNo;
    }
  }

  Answer Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (const Answer ready = Ready(POLLOUT); ready != Answer::kYes) return ready;
      } else {
        return Answer::kNo;
      }
    }
    return Answer::kYes;
  }

  Answer Receive() {
    for (;;) {
      char buffer[4096];
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        in_.append(buffer, static_cast<std::size_t>(got));
        return Answer::kYes;
      }
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return Answer::kNo;
      if (const Answer ready = Ready(POLLIN); ready != Answer::kYes) return ready;
    }
  }

  Clock::time_point deadline_;
  int fd_ = -1;
  std::uint32_t serial_ = 0;
  std::string in_;
};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Where the toolkit looks for the buses, read on the thread that may change the environment.
struct Addresses {
  std::string session = Environment("DBUS_SESSION_BUS_ADDRESS");
  std::string runtime_dir = Environment("XDG_RUNTIME_DIR");
  std::string a11y = Environment("AT_SPI_BUS_ADDRESS");
};

// The toolkit's way: the session bus (Qt 6.8 and later connect there already while the
// application object is made, for the desktop portal), then the accessibility bus that
// AT_SPI_BUS_ADDRESS names, or else the one whose address the session bus's org.a11y.Bus
// gives, then the registry there, which the bridge's first call, Embed, goes to. Whether the
// session bus answered is told as soon as it is known.
std::optional<std::string> Ask(Clock::time_point deadline, const Addresses& addresses,
                               const std::function<void(bool)>& tell_session_silent) {
  std::string session_address = addresses.session;
  if (session_address.empty() && !addresses.runtime_dir.empty()) {
    session_address = "unix:path=" + addresses.runtime_dir + "/bus";
  }
  Connection session(deadline);
  const Answer session_answer = session.Open(session_address);
  tell_session_silent(session_answer == Answer::kSilent);
  if (session_answer == Answer::kSilent) {
    return "the session bus at " + session_address + " does not answer";
  }
  std::string a11y_address = addresses.a11y;
  if (a11y_address.empty()) {
    if (session_answer == Answer::kNo) return std::nullopt;
    switch (session.Call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                         &a11y_address)) {
      case Answer::kYes: break;
      case Answer::kNo: return std::nullopt;
      case Answer::kSilent: return std::string("the accessibility bus launcher does not answer");
    }
  }
  Connection a11y(deadline);
  switch (a11y.Open(a11y_address)) {
    case Answer::kYes: break;
    case Answer::kNo: return std::nullopt;
    case Answer::kSilent: return "the accessibility bus at " + a11y_address + " does not answer";
  }
  if (a11y.Call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.freedesktop.DBus.Peer",
                "Ping") == Answer::kSilent) {
    return std::string("the accessibility registry does not answer");
  }
  return std::nullopt;
}

// An address that refuses at once: no socket listens at a device file.
constexpr const char* kNowhere = "unix:path=/dev/null";

}  // namespace

Probe::Probe() {
  try {
    thread_ = std::thread([this, deadline = Clock::now() + kBound, addresses = Addresses()] {
      std::optional<std::string> silent = Ask(deadline, addresses, [this](bool session_silent) {
        const std::lock_guard lock(mutex_);
        session_silent_ = session_silent;
        answered_.notify_all();
      });
      const std::lock_guard lock(mutex_);
      silent_ = std::move(silent);
    });
  } catch (const std::system_error&) {
    // No thread to ask on: the toolkit goes its own way.
    session_silent_ = false;
  }
}

Probe::~Probe() {
  if (thread_.joinable()) thread_.join();
}

void Probe::BeforeToolkit() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return session_silent_.has_value(); });
  if (!*session_silent_) return;
  // The toolkit's D-Bus library reads the variable once, at the first connection to the
  // session bus, and the toolkit keeps the connection it got, a failed one too.
  session_bus_.emplace("DBUS_SESSION_BUS_ADDRESS", kNowhere);
}

std::optional<std::string> Probe::KeepBridgeOffIfSilent() {
  if (thread_.joinable()) thread_.join();
  std::optional<std::string> silent = std::move(silent_);
  if (silent) {
    // The bridge reads AT_SPI_BUS_ADDRESS once, as the first use of the toolkit's
    // accessibility makes it; given one, it connects there alone and asks nothing of the
    // session bus. This one leaves it without a bus for the rest of the run.
    const Variable bridge_bus("AT_SPI_BUS_ADDRESS", kNowhere);
    static_cast<void>(QAccessible::isActive());
    *silent += " within " + std::to_string(kBound.count() / 1000) + " s";
  }
  session_bus_.reset();
  return silent;
}

Probe::Variable::Variable(const char* name, const char* value)
    : name_(name), was_set_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
  qputenv(name_, value);
}

Probe::Variable::~Variable() {
  if (was_set_) {
    qputenv(name_, previous_);
  } else {
    qunsetenv(name_);
  }
}

}  // namespace vcl::accessibility_path
