#include "defences/display_platform.h"

#include <QtGlobal>

namespace vcl {

QByteArray ChosenPlatforms() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
  const bool wayland_session =
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
  if (!wayland_session || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
  return QByteArrayLiteral("xcb;wayland");
}

bool TakesX11() {
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  if (!chosen.isEmpty()) return chosen.startsWith("xcb");
  return !qEnvironmentVariableIsEmpty("DISPLAY");
}

}  // namespace vcl
