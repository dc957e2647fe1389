/*
 * Works out from the environment which display, X11 or Wayland, the process is bound for, and
 * tests whether a server accepts connections there. An explicit QT_QPA_PLATFORM outranks the
 * session's own variables throughout. The name of the display and the probe both start from the
 * same choice of variable, so they agree as long as the environment stays unchanged between calls;
 * nothing is cached.
 */
#include "defences/display_platform.h"

#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>

namespace vcl {

QByteArray ChosenPlatforms() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return {};
  const bool wayland_session =
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
  if (!wayland_session || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
  // Qt tries the listed platforms in order, so Wayland is the fallback when xcb fails to load.
  return QByteArrayLiteral("xcb;wayland");
}

bool TakesX11() {
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  // Only the head of a list counts: "xcb;wayland" is X11, "wayland;xcb" is not.
  if (!chosen.isEmpty()) return chosen.startsWith("xcb");
  return !qEnvironmentVariableIsEmpty("DISPLAY");
}

namespace {

bool TakesWayland() {
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  return chosen.isEmpty() ? !TakesX11() : chosen.startsWith("wayland");
}

bool X11Answers(const QByteArray& display) {
  xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
  // xcb_connect() reports failure through an error state, not null, and even a failed connection
  // must be disconnected to free it.
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}

bool WaylandAnswers(const QByteArray& name) {
  // A relative name lies in XDG_RUNTIME_DIR, as libwayland takes it.
  const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refusing an equal length too keeps a zero byte after the path in the zeroed address.
  if (path.size() >= qsizetype{sizeof address.sun_path}) return false;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  const bool answers =
      ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return answers;
}

// The variable that names the display TakenDisplay() gives.
const char* TakenDisplayVariable() {
  const bool x11_set = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool wayland_set = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (TakesX11()) return "DISPLAY";
  if (TakesWayland()) return "WAYLAND_DISPLAY";
  // Reached for a platform such as "offscreen": Wayland is named only when it alone is set.
  return x11_set || !wayland_set ? "DISPLAY" : "WAYLAND_DISPLAY";
}

}  // namespace

QByteArray TakenDisplay() {
  const char* variable = TakenDisplayVariable();
  const QByteArray name = qgetenv(variable);
  return name.isEmpty() ? QByteArray() : QByteArray(variable) + '=' + name;
}

bool TakenDisplayAnswers() {
  const char* variable = TakenDisplayVariable();
  const QByteArray name = qgetenv(variable);
  if (name.isEmpty()) return false;
  return qstrcmp(variable, "DISPLAY") == 0 ? X11Answers(name) : WaylandAnswers(name);
}

}  // namespace vcl
