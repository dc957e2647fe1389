#include "start_ahead.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <system_error>
#include <utility>

#include "defences/display_platform.h"
#include "defences/x11_window.h"

namespace vcl {

namespace {

constexpr const char* kStartupId = "DESKTOP_STARTUP_ID";

// The launcher's notice, carried by the first top-level window shown, as the X11 platform
// carries an id of its own finding: named on the window before it maps (a widget is told of
// its showing just before its native window is mapped), ended right after the map. Owned by
// the toolkit's application object until then.
class StartupNotice final : public QObject {
 public:
  explicit StartupNotice(QByteArray id) : QObject(qApp), id_(std::move(id)) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      qApp->removeEventFilter(this);
      x11::MarkStartup(*static_cast<QWidget*>(watched), id_);
      QTimer::singleShot(0, this, [this] {
        x11::EndStartup(id_);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QByteArray id_;
};

}  // namespace

// Measured with tools/bench-startup against the program without it (the window's thread doing
// both itself), interleaved, on two cores: first frame 0.88, 0.91 (paired 0.88, 0.88) on
// trixie, 100 runs of each; on Debian 12, 150 runs, the program without it takes 1.09, 1.14,
// 1.13 times as long (paired 1.10, 1.17, 1.14). The platform README has the rest.
StartAhead::StartAhead() {
  const bool x11 = TakesX11();
  // The only change that the toolkit's start makes to the environment (seen in gdb on Qt 6.4,
  // with no platform theme, GTK's and the desktop portal's, on X11 and Wayland). GTK, which
  // GNOME's platform theme starts, unsets it too, and finds it gone.
  if (x11 && qEnvironmentVariableIsSet(kStartupId)) {
    startup_id_ = qgetenv(kStartupId);
    qunsetenv(kStartupId);
  }
  try {
    thread_ = std::jthread([x11] {
      // The X11 platform's library and the dozen X libraries it needs (3 to 5 ms), which the
      // toolkit's platform plugin then finds loaded. Never unloaded, as the plugin is not.
      if (x11) static_cast<void>(::dlopen("libQt6XcbQpa.so.6", RTLD_LAZY | RTLD_LOCAL));
      // fontconfig's files and caches (7 to 10 ms): the toolkit asks for them at the form's
      // first control, 20 ms or more after the toolkit's start.
      FcInit();
    });
  } catch (const std::system_error&) {
    // The toolkit loads and reads the same itself.
  }
}

void StartAhead::Join() {
  if (thread_.joinable()) thread_.join();
}

void StartAhead::Finish() {
  Join();
  // On another platform, the one the toolkit took when X11 failed, the id goes, as the X11
  // platform's own start would have taken it.
  if (startup_id_.isEmpty() || !x11::Active()) return;
  new StartupNotice(std::move(startup_id_));
}

}  // namespace vcl
