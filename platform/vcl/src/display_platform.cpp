/*
 * Prefers X11 to Wayland in a Wayland session that also names an X display.
 */
#include "display_platform.h"

#include <QtGlobal>

namespace vcl {

QByteArray ChosenPlatforms() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
  const bool wayland_session =
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
  if (!wayland_session || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
  // Qt tries such a list in order: wayland serves if xcb fails.
  return QByteArrayLiteral("xcb;wayland");
}

}  // namespace vcl
