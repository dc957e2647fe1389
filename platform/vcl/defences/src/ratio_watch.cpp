#include "defences/ratio_watch.h"

#include <QEvent>
#include <QPixmapCache>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <utility>

namespace vcl {

RatioWatch::RatioWatch(QWidget& window, std::function<void()> changed)
    : QObject(&window),
      window_(window),
      changed_(std::move(changed)),
      ratio_(window.devicePixelRatioF()),
      dpi_(window.logicalDpiY()) {
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  Watch(handle->screen());
  connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
    Watch(screen);
    Check();
  });
  // From Qt 6.6 on the widget is told of a change of its ratio as such.
  window.installEventFilter(this);
}

void RatioWatch::Watch(QScreen* screen) {
  if (screen_ != nullptr) disconnect(screen_, nullptr, this, nullptr);
  screen_ = screen;
  if (screen == nullptr) return;
  // Qt 6.4 tells a new Xft/DPI by these (under its scaling the logical pixels per inch stay 96
  // and the ratio is what changes; without, the ratio stays 1).
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &RatioWatch::Check);
  connect(screen, &QScreen::geometryChanged, this, &RatioWatch::Check);
}

bool RatioWatch::eventFilter(QObject* watched, QEvent* event) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  if (watched == &window_ && event->type() == QEvent::DevicePixelRatioChange) Check();
#else
  static_cast<void>(watched);
  static_cast<void>(event);
#endif
  return false;
}

void RatioWatch::Check() {
  // The toolkit tells the change before the window's ratio follows it: looked at once control
  // is back in the event loop, once for however many of its signals.
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    const qreal now = window_.devicePixelRatioF();
    const int dpi = window_.logicalDpiY();
    if (qFuzzyCompare(now, ratio_) && dpi == dpi_) return;
    ratio_ = now;
    dpi_ = dpi;
    changed_();
    // Nothing of the old ratio stays on the screen, nor in the style's cached pictures.
    QPixmapCache::clear();
    window_.update();
    for (QWidget* child : window_.findChildren<QWidget*>()) child->update();
  });
}

void RatioWatch::Place(QWidget& window, const QRect& device) {
  const qreal ratio = window.devicePixelRatioF();
  const QScreen* screen = window.screen();
  // Qt maps a screen's logical top-left onto its device top-left, and scales from there.
  const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
  const QRect logical(QPoint(origin.x() + qRound((device.x() - origin.x()) / ratio),
                             origin.y() + qRound((device.y() - origin.y()) / ratio)),
                      QSize(qRound(device.width() / ratio), qRound(device.height() / ratio)));
  // A geometry that the toolkit takes for the window's own goes nowhere, though the native
  // window did not follow the ratio: another one first.
  if (logical == window.geometry()) window.setGeometry(logical.adjusted(0, 0, 1, 0));
  window.setGeometry(logical);
}

}  // namespace vcl
