// What a top-level window needs from an X11 desktop: its frame's extents, so that the outer
// frame lands on the stored bounds, and the names that docks and task lists show.
#pragma once

#include <QMargins>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vcl::x11 {

// Whether the program runs on an X11 display (else every function here does nothing).
bool Active();

// The frame extents that the window manager will give `window` (created, not yet mapped), in
// device pixels, asked for with _NET_REQUEST_FRAME_EXTENTS; nothing without a window manager
// that lists the request, or when it has not answered within a few milliseconds (a manager may
// list the request and never answer it). Only values within the screen's size are taken.
std::optional<QMargins> RequestFrameExtents(QWidget& window);

// Calls `changed` with the window's frame extents (device pixels, within the screen's size)
// each time the window manager sets _NET_FRAME_EXTENTS on it, while the watch lives.
class FrameWatch {
 public:
  FrameWatch(QWidget& window, std::function<void(const QMargins&)> changed);
  ~FrameWatch();
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

// Sets WM_CLASS (instance and class name) and the icon name (ICCCM WM_ICON_NAME, EWMH
// _NET_WM_ICON_NAME) of `window`, all to `name`.
void SetWindowNames(QWidget& window, const std::string& name);

// Sends what the toolkit has queued for the X server (a drawn frame, for one).
void Flush();

}  // namespace vcl::x11
