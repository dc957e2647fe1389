#include "defences/accessibility_path.h"

#include <QAccessible>
#include <QByteArray>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace vcl::accessibility_path {

// What the probe's thread has found so far, shared with the thread that runs the window.
class Findings {
 public:
  // Told by the probe's thread.
  void Asking(std::string what);        // before each step
  void SessionAnswered(bool answered);  // once the session bus answered, or did not
  void Answered();                      // the way answers, or is not there
  void Silent();                        // what was being asked did not answer

  // Waited for by the window's thread, never past `deadline`.
  bool SessionSilentBy(Clock::time_point deadline);
  // What did not answer, if anything.
  std::optional<std::string> SilentBy(Clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string asking_;
  std::optional<bool> session_answered_;
  bool done_ = false;
  std::optional<std::string> silent_;
};

namespace {

// Enough for a busy desktop's buses to answer four short calls, and little beside a start on
// a desktop whose bus hangs, where the bridge would wait for minutes.
constexpr std::chrono::milliseconds kBound{1000};

// What a step on the way came to. kNo: the thing is not there (no bus at the address, no such
// service, an error answer), which the bridge finds out as fast; kSilent: no answer by the
// deadline.
enum class Answer { kYes, kNo, kSilent };

// One private connection to a bus through libdbus (which the toolkit's D-Bus module loads
// anyway), every wait on it bounded by the same deadline. The toolkit's own D-Bus connections
// are not used: they are served by one thread of the toolkit, which a silent bus would stall
// for the toolkit too.
class Connection {
 public:
  explicit Connection(Clock::time_point deadline) : deadline_(deadline) {}
  ~Connection() {
    if (connection_ == nullptr) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the bus at `address` and says Hello, as every client of a bus does first
  // (libdbus authenticates on the way).
  Answer Open(const std::string& address) {
    Error error;
    connection_ = dbus_connection_open_private(address.c_str(), &error.error);
    if (connection_ == nullptr) return Answer::kNo;
    return Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello");
  }

  // Calls a method without arguments and waits for its answer until the deadline; when the
  // answer is a string and text is given, the string goes there. The call starts no service
  // that is not running: the bridge looks for a running one first too.
  Answer Call(const char* destination, const char* path, const char* interface, const char* member,
              std::string* text = nullptr) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    if (left.count() <= 0) return Answer::kSilent;
    DBusMessage* call = dbus_message_new_method_call(destination, path, interface, member);
    if (call == nullptr) return Answer::kNo;
    dbus_message_set_auto_start(call, false);
    Error error;
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(
        connection_, call, static_cast<int>(left.count()), &error.error);
    dbus_message_unref(call);
    if (reply == nullptr) {
      return dbus_error_has_name(&error.error, DBUS_ERROR_NO_REPLY) ? Answer::kSilent : Answer::kNo;
    }
    const char* value = nullptr;
    if (text != nullptr &&
        dbus_message_get_args(reply, &error.error, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID)) {
      *text = value;
    }
    dbus_message_unref(reply);
    return Answer::kYes;
  }

 private:
  struct Error {
    Error() { dbus_error_init(&error); }
    ~Error() { dbus_error_free(&error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    DBusError error;
  };

  Clock::time_point deadline_;
  DBusConnection* connection_ = nullptr;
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
// gives, then the registry there, which the bridge's first call, Embed, goes to. What is asked
// is told before each step, and whether the session bus answered as soon as that is known.
void Ask(Clock::time_point deadline, const Addresses& addresses, Findings& findings) {
  std::string session_address = addresses.session;
  if (session_address.empty() && !addresses.runtime_dir.empty()) {
    session_address = "unix:path=" + addresses.runtime_dir + "/bus";
  }
  findings.Asking("the session bus at " + session_address);
  Connection session(deadline);
  const Answer session_answer = session.Open(session_address);
  findings.SessionAnswered(session_answer != Answer::kSilent);
  if (session_answer == Answer::kSilent) return findings.Silent();
  std::string a11y_address = addresses.a11y;
  if (a11y_address.empty()) {
    if (session_answer == Answer::kNo) return findings.Answered();
    findings.Asking("the accessibility bus launcher");
    switch (session.Call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                         &a11y_address)) {
      case Answer::kYes: break;
      case Answer::kNo: return findings.Answered();
      case Answer::kSilent: return findings.Silent();
    }
  }
  findings.Asking("the accessibility bus at " + a11y_address);
  Connection a11y(deadline);
  switch (a11y.Open(a11y_address)) {
    case Answer::kYes: break;
    case Answer::kNo: return findings.Answered();
    case Answer::kSilent: return findings.Silent();
  }
  findings.Asking("the accessibility registry");
  if (a11y.Call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.freedesktop.DBus.Peer",
                "Ping") == Answer::kSilent) {
    return findings.Silent();
  }
  findings.Answered();
}

// An address that refuses at once: no socket listens at a device file.
constexpr const char* kNowhere = "unix:path=/dev/null";

}  // namespace

void Findings::Asking(std::string what) {
  const std::lock_guard lock(mutex_);
  asking_ = std::move(what);
}

void Findings::SessionAnswered(bool answered) {
  const std::lock_guard lock(mutex_);
  session_answered_ = answered;
  changed_.notify_all();
}

void Findings::Answered() {
  const std::lock_guard lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

void Findings::Silent() {
  const std::lock_guard lock(mutex_);
  silent_ = asking_;
  done_ = true;
  changed_.notify_all();
}

bool Findings::SessionSilentBy(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [this] { return session_answered_.has_value(); });
  return !session_answered_.value_or(false);
}

std::optional<std::string> Findings::SilentBy(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // Past the deadline, what is being asked has not answered.
  if (!changed_.wait_until(lock, deadline, [this] { return done_; })) return asking_;
  return silent_;
}

Probe::Probe() : deadline_(Clock::now() + kBound), findings_(std::make_shared<Findings>()) {
  try {
    // The thread is left to end by itself: its every wait is bounded by the deadline, bar
    // one that no library bounds (a connection that the kernel holds up, at a listener whose
    // queue is full), and the window's thread stops waiting for it at the deadline anyway.
    std::thread([deadline = deadline_, addresses = Addresses(), findings = findings_] {
      Ask(deadline, addresses, *findings);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to ask on: the toolkit goes its own way.
    findings_->SessionAnswered(true);
    findings_->Answered();
  }
}

void Probe::BeforeToolkit(const std::function<void()>& before_change) {
  if (!findings_->SessionSilentBy(deadline_)) return;
  before_change();
  // The toolkit's D-Bus library reads the variable once, at the first connection to the
  // session bus, and the toolkit keeps the connection it got, a failed one too.
  session_bus_.emplace("DBUS_SESSION_BUS_ADDRESS", kNowhere);
}

std::optional<std::string> Probe::KeepBridgeOffIfSilent() {
  std::optional<std::string> silent = findings_->SilentBy(deadline_);
  if (silent) {
    // The bridge reads AT_SPI_BUS_ADDRESS once, as the first use of the toolkit's
    // accessibility makes it; given one, it connects there alone and asks nothing of the
    // session bus. This one leaves it without a bus for the rest of the run.
    const Variable bridge_bus("AT_SPI_BUS_ADDRESS", kNowhere);
    static_cast<void>(QAccessible::isActive());
    *silent += " does not answer within " + std::to_string(kBound.count() / 1000) + " s";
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
