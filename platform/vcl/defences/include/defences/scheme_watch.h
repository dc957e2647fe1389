// A change of the desktop's colour scheme or high-contrast switch while the window shows, on
// every path that the start reads it from.
//
// The fault: with no Qt platform theme of the desktop's own (a desktop named X-Generic, or its
// theme plugin not installed), the toolkit follows neither XSETTINGS Net/ThemeName (GNOME's
// high-contrast switch, handed out by gsd-xsettings or xsettingsd) nor KDE's kdeglobals: seen on
// Qt 6.4, high contrast switched on left the open window in the designed colours (worst 3.07:1)
// while a new start took the scheme's (18.3:1). Qt's GTK 3 theme follows its theme by itself.
// The test: e2e.colour_schemes (test_high_contrast_switched_while_running) fails without it.
// It could go if the toolkit told a change of these as a theme change, as it does a change of its
// own contrast preference (Qt 6.10 on, from the desktop portal) and of its colour scheme.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;

namespace vcl {

class SchemeWatch final : public QObject {
 public:
  // Calls `changed` once control is back in the event loop after the desktop's XSETTINGS, the
  // file `settings_file` (none when empty; it may come and go) or the toolkit's contrast
  // preference or colour scheme changed. `parent` holds the watch.
  SchemeWatch(QObject* parent, const QString& settings_file, std::function<void()> changed);

 private:
  void Changed();

  std::function<void()> changed_;
  QFileSystemWatcher* files_ = nullptr;  // held by this
  QString settings_file_;
  bool posted_ = false;
};

}  // namespace vcl
