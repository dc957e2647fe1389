// What a window needs from an X11 desktop before it is first mapped: its frame's extents, so
// that the outer frame lands on the stored bounds, and its window class.
#pragma once

#include <QMargins>

#include <optional>
#include <string>

class QWidget;

namespace vcl::x11 {

// The frame extents that the window manager will give `window` (created, not yet mapped),
// asked for with _NET_REQUEST_FRAME_EXTENTS; nothing on other platforms, without a window
// manager that supports the request, or when it does not answer within a short wait.
std::optional<QMargins> RequestFrameExtents(QWidget& window);

// Sets WM_CLASS (instance and class name) of `window`; does nothing on other platforms.
void SetWindowClass(QWidget& window, const std::string& name);

// Sends what the toolkit has queued for the X server (a drawn frame, for one); does nothing on
// other platforms.
void Flush();

}  // namespace vcl::x11
