// Watches the X display from outside a program under test: when its top-level window is mapped
// and when its first frame is drawn into that window. The program needs no hook of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace startup {

using Clock = std::chrono::steady_clock;

struct WindowTimes {
  Clock::time_point mapped;
  // Empty when the display has no DAMAGE extension, so that drawing cannot be seen.
  std::optional<Clock::time_point> painted;
  std::uint32_t window = 0;  // the program's own window (inside a frame when a manager runs)
};

class WindowWatch {
 public:
  // Connects to $DISPLAY and listens to the root window's children; throws std::runtime_error.
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  bool can_see_painting() const { return damage_event_base_ != 0; }
  std::string display_name() const;

  // Waits until a window manager announces itself on the root window.
  bool wait_for_window_manager(std::chrono::milliseconds timeout);

  // Throws away whatever the previous program left queued.
  void discard_pending();

  // Waits until a top-level window of process `pid` is mapped (straight on the root, or as the
  // client inside a manager's frame) and, if painting can be seen, drawn into for the first
  // time. `still_running` is asked between waits so that a program that dies is noticed.
  // Throws std::runtime_error on a timeout, a lost display or a program that ended.
  WindowTimes wait_for_window(pid_t pid, Clock::time_point deadline,
                              const std::function<bool()>& still_running);

 private:
  std::optional<std::uint32_t> window_pid(std::uint32_t window);
  std::uint32_t find_client_of(std::uint32_t window, pid_t pid, int depth);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t net_wm_pid_ = 0;
  std::uint32_t net_supporting_wm_check_ = 0;
  std::uint8_t damage_event_base_ = 0;
};

}  // namespace startup
