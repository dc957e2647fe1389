// Defence against Wayland's windows, which cannot ask for their place: which of the toolkit's
// display platforms the program starts on.
//
// The fault: a Wayland client cannot ask for its window's place (the protocol has no such
// request), so in a GNOME or KDE Plasma session on Wayland the toolkit's own choice, Wayland,
// opens the window wherever the compositor puts it, without the desktop's own frame. Where the
// session also runs an X server (Xwayland: DISPLAY set) the program takes X11 first.
// Checked on Qt 6.4.2, 6.8.2 and 6.11.2, under mutter 43, 48 and 51 and kwin_wayland 5.27, 6.3
// and 6.7. Without it e2e.wayland_sessions fails (the window is not on the Xwayland display).
// It can go when Wayland lets a client place its window (the xdg-toplevel placement work), or
// when the stored place no longer matters.
#pragma once

#include <QByteArray>

namespace vcl {

// The platforms to try, in order, as the toolkit's "-platform" option takes them; empty for the
// toolkit's own choice. In a Wayland session that also offers an X server (Xwayland: DISPLAY is
// set) the X11 platform first: a Wayland client cannot ask for its window's place, and through
// the X server the window opens at its stored place with the desktop's own frame. Wayland stays
// second, for an X server that does not answer. A platform the user names in QT_QPA_PLATFORM
// is the toolkit's to take, as is any start outside a Wayland session.
QByteArray ChosenPlatforms();

// Whether the toolkit will draw through X11: the platform QT_QPA_PLATFORM names; without it,
// X11 wherever DISPLAY is set (first by ChosenPlatforms in a Wayland session, and the toolkit's
// own first choice outside one).
bool TakesX11();

// The display that the toolkit's platform draws on, as "DISPLAY=:1" or "WAYLAND_DISPLAY=wayland-0":
// the X server where it takes X11 (TakesX11), the Wayland compositor where it takes Wayland, and
// for any other platform the one that is set, X11's first; empty where none is set.
QByteArray TakenDisplay();

// Whether TakenDisplay() answers a connection of the program's own, made and closed at once
// (for X11 the whole handshake: a server that takes the connection and never answers, stopped,
// is no display either). Asked after a failed start, so that no other failure is blamed on
// the display.
bool TakenDisplayAnswers();

}  // namespace vcl
