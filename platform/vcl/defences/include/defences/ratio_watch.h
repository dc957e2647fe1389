// A change of a shown window's device pixel ratio or logical pixels per inch, told to the one who
// lays the window out, and the window drawn again whole at the new scale.
//
// The fault: when the desktop's scale changes while the window shows (XSETTINGS Xft/DPI from 96
// to 192 or 144, GNOME's display scale through gsd-xsettings), Qt 6.4 on X11 takes the new
// ratio but neither resizes the window nor draws it again, and sends the widgets no event: the
// window keeps its device size (503 by 373), the layout, once drawn at the new ratio, is cut off
// behind scroll bars, and the caret's next frame is drawn at the new ratio over the old pixels
// (a doubled piece of the field beside it). Its geometry in logical pixels then no longer matches
// the native window's, and a geometry that equals it is not sent to the X server at all. Drawn
// again, the focused button still differed from a start's at the new ratio (1300 to 3400 pixels
// of its frame and focus mark): the style's cached pictures were those of the old ratio. With the
// toolkit's scaling switched off (QT_ENABLE_HIGHDPI_SCALING=0) the ratio stays 1 and the logical
// pixels per inch follow Xft/DPI instead, told by QScreen::logicalDotsPerInchChanged, and the
// toolkit lays out nothing again either: the layout's own scaling must be done anew.
// The test: e2e.scale_change (tests/e2e/test_scale_change.py) fails without it.
// It could go once the toolkit lays out and draws a window again by itself on a change of ratio,
// and keeps its logical geometry true; the form would still size its frame for the stored size.
#pragma once

#include <QObject>

#include <functional>

class QScreen;
class QWidget;

namespace vcl {

class RatioWatch final : public QObject {
 public:
  // Watches `window` (a top-level widget with its native window, which holds the watch) and calls
  // `changed` once its ratio or logical pixels per inch differ from the ones it was laid out at,
  // when control is back in the event loop after the change (the toolkit tells a change before
  // all of it is known); then draws the window again, every widget of it.
  RatioWatch(QWidget& window, std::function<void()> changed);

  // Puts `window`'s own area at `device` (device pixels, on its screen) after a change of ratio:
  // the same rectangle in logical pixels at the window's ratio, sent to the X server even where
  // the toolkit takes it for the geometry the window has.
  static void Place(QWidget& window, const QRect& device);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void Watch(QScreen* screen);
  void Check();

  QWidget& window_;
  std::function<void()> changed_;
  QScreen* screen_ = nullptr;
  qreal ratio_;
  int dpi_;
  bool posted_ = false;
};

}  // namespace vcl
