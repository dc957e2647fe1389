// Defence against X11 desktops where the toolkit misplaces the frame, leaves the desktop's
// theme unread and crashes on 8-bit screens: what a top-level window needs from X11.
//
// The faults, seen under the X11 window managers of e2e.window_frame's table (openbox, xfwm4,
// metacity, mutter, kwin_x11, fluxbox, fvwm, icewm, awesome) and GNOME and KDE on Xwayland:
// - the toolkit places a top-level window's client area where the program asks for the outer
//   frame, and learns the frame only after the map: the window opens off by its frame, or moves
//   once it is framed. The frame's extents are asked for before the map
//   (_NET_REQUEST_FRAME_EXTENTS) and watched after it; any client may set them, so they are
//   checked against the screen.
// - docks and task lists find the desktop entry by the window's class and icon names, which are
//   set here, all to the application's name.
// - the toolkit tells nothing of the GTK theme an XSETTINGS manager hands out (Net/ThemeName),
//   which is how GNOME and Xfce ask for high contrast (Qt 6.10's contrast preference, asked
//   first where there is one, tells it only where its platform theme knows it).
// - on an 8-bit (PseudoColor) screen the toolkit crashes in its first drawing.
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2. Without it e2e.window_frame, e2e.wayland_sessions,
// e2e.displays (test_eight_bit_display) and e2e.colour_schemes (the high-contrast themes)
// fail.
// Each part can go when the toolkit does it: a top level placed by its frame, the names set
// from the application's, the GTK theme's high contrast told by the contrast preference of
// every Qt supported, an unusable visual refused.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

class QByteArray;
class QWidget;

namespace vcl::x11 {

// Whether the program runs on an X11 display (else every function here does nothing).
bool Active();

// Asks the window manager for the frame extents it will give `window` (created, not yet
// mapped), with _NET_REQUEST_FRAME_EXTENTS; returns whether it was asked (the manager lists the
// request). The answer comes as _NET_FRAME_EXTENTS on the window, if at all: a manager may list
// the request and never answer it.
bool RequestFrameExtents(QWidget& window);

// The window's _NET_FRAME_EXTENTS in device pixels; nothing when they are not set or lie
// beyond the screen's size.
std::optional<QMargins> FrameExtents(QWidget& window);

// Where the window's own area lies on the screen and the frame extents around it (as
// FrameExtents), device pixels, as the X server has them at one moment: a window manager that
// changes its frame sets the extents and moves or resizes the window one after the other, and
// two reads apart could fall between. Nothing off X11 or when the server cannot tell the place.
struct DevicePlace {
  QRect area;
  std::optional<QMargins> frame;
};
std::optional<DevicePlace> PlaceOnScreen(QWidget& window);

// Calls `changed` with the window's frame extents (device pixels, within the screen's size)
// each time the window manager sets _NET_FRAME_EXTENTS on it, while the watch lives, and with
// whether the window then sits in the manager's frame (set before, they may be the answer to
// RequestFrameExtents, which a manager may give for another frame than the one it puts on).
// The window holds the watch (it is the watch's parent), made before the window is first
// mapped; `changed` runs inside the watch's own event filter.
class FrameWatch final : public QObject {
 public:
  FrameWatch(QWidget& window, std::function<void(const QMargins&, bool framed)> changed);
  ~FrameWatch() override;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

// Sets WM_CLASS (instance and class name) and the icon name (ICCCM WM_ICON_NAME, EWMH
// _NET_WM_ICON_NAME) of `window`, all to `name`.
void SetWindowNames(QWidget& window, const std::string& name);

// A text setting that the desktop hands its programs over XSETTINGS ("Net/ThemeName", GTK's
// theme), or nothing without a settings manager or such a setting.
std::optional<QString> DesktopSetting(std::string_view name);

// The top-left corner of Xinerama's head 0, in device pixels, where the X server has Xinerama with
// two heads or more and no RandR for the toolkit: nothing elsewhere.
//
// The fault: an X server with Xinerama and without RandR 1.2 (Xephyr or Xorg with +xinerama)
// gives the toolkit's X11 platform no monitors; Qt 6.4 makes one screen of the whole desktop,
// whose top-left is the desktop's, and takes it for the primary. With head 0 on the right, the
// window opened at 221,139 on the left head, where every other program takes head 0 for the
// primary monitor.
// The test: e2e.displays (test_xinerama_head_zero_on_the_right) fails without it.
// It could go once the toolkit makes its screens of Xinerama's heads.
std::optional<QPoint> XineramaFirstHead();

// Calls `changed` whenever the desktop's XSETTINGS change, while the watch lives: the settings
// manager rewrites its settings, or a manager starts or ends. `parent` holds the watch.
class SettingsWatch final : public QObject {
 public:
  SettingsWatch(QObject* parent, std::function<void()> changed);
  ~SettingsWatch() override;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

// Why the display cannot show the program's windows, or nothing when it can: the toolkit draws
// in true colour only, and a screen whose default visual is of a colour map (an 8-bit
// PseudoColor display) would crash it in its first drawing.
std::optional<std::string> UnusableDisplay();

// Sends what the toolkit has queued for the X server (a drawn frame, for one).
void Flush();

// A launcher's startup notice (freedesktop Startup Notification, the id it hands the program in
// DESKTOP_STARTUP_ID). MarkStartup names the launch on `window` (created, not yet mapped) as
// _NET_STARTUP_ID, which window managers match with the launch; EndStartup tells the launcher
// that the start is over ("remove: ID=<id>" to the root window), once the window is mapped.
void MarkStartup(QWidget& window, const QByteArray& id);
void EndStartup(const QByteArray& id);

}  // namespace vcl::x11
