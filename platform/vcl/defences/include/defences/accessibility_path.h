// Defence against a desktop bus that never answers the toolkit's accessibility bridge (the start
// frozen 25 s a call): the way to the screen readers asked first, with a bound.
//
// The fault: the toolkit's accessibility bridge asks the session bus, the accessibility bus
// that it names and the AT-SPI registry on that bus, on the thread that runs the window, and
// waits up to 25 s for each answer. A bus that takes connections and never answers (a hung
// session bus, the accessibility bus's daemon or the registry stopped: seen on desktops after
// a crash or a suspend, made in the tests with SIGSTOP) freezes the start for minutes.
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2, on X11 and Wayland. Without it e2e.silent_buses and
// e2e.wayland_hangs fail (the start waits 25 s and more).
// It can go when the toolkit's bridge asks the buses without blocking the window's thread, or
// with a bound of about a second.
//
// The probe asks the same things as the bridge, with a short bound, while the toolkit starts.
#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vcl::accessibility_path {

using Clock = std::chrono::steady_clock;

class Findings;  // what the probe's thread has found so far

class Probe {
 public:
  // Starts asking, on a thread of its own.
  Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  // Called just before the toolkit's application object is made. Waits for the session bus
  // to answer the first call (never longer than the bound from the probe's start); where it
  // stays silent, the toolkit is given no session bus to connect to (nothing of it would
  // answer), so that its start does not wait on it either: `before_change` is called, and
  // then the environment is changed.
  void BeforeToolkit(const std::function<void()>& before_change);

  // Called once the toolkit's application object exists and before anything has used the
  // toolkit's accessibility. Waits for the rest of the answers (within the same bound); where
  // one did not come, starts the toolkit's bridge with no bus to reach, so that it never waits
  // and no screen reader sees the program in this run, and gives what did not answer. Nothing
  // when the way answers, or is not there at all (which the bridge finds out at once by
  // itself). The environment is as it was afterwards.
  std::optional<std::string> KeepBridgeOffIfSilent();

 private:
  // An environment variable set for as long as this lives.
  class Variable {
   public:
    Variable(const char* name, const char* value);
    ~Variable();
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

   private:
    const char* name_;
    bool was_set_;
    QByteArray previous_;
  };

  Clock::time_point deadline_;
  std::shared_ptr<Findings> findings_;
  std::optional<Variable> session_bus_;
};

}  // namespace vcl::accessibility_path
