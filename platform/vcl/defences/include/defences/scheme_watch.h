// A change of the desktop's colour scheme or high-contrast switch while the window shows, on
// every path that the start reads it from.
//
// The fault: with no Qt platform theme of the desktop's own (a desktop named X-Generic, or its
// theme plugin not installed), the toolkit follows neither XSETTINGS Net/ThemeName (GNOME's
// high-contrast switch, handed out by gsd-xsettings or xsettingsd) nor KDE's kdeglobals: seen on
// Qt 6.4, high contrast switched on left the open window in the designed colours (worst 3.07:1)
// while a new start took the scheme's (18.3:1). Qt's GTK 3 theme follows its theme by itself.
// Qt's own theme for a KDE session (the one there is for Qt 6 on Debian 12, where KDE's platform
// theme is built for Qt 5 only) reads kdeglobals' colours once, at start: after Plasma applied a
// high-contrast scheme and told running programs so over D-Bus (KConfig's ConfigChanged on
// /kdeglobals, KGlobalSettings' notifyChange), the window took high contrast in Qt's light
// palette (black on #d6d2d0) instead of the scheme's white and yellow on black. (Qt 6.6 and later
// read them again only on the desktop portal's notice; KDE's platform theme, where it is
// installed, on notifyChange.)
// The test: e2e.colour_schemes (test_high_contrast_switched_while_running) fails without it.
// It could go if the toolkit told a change of these as a theme change, as it does a change of its
// own contrast preference (Qt 6.10 on, from the desktop portal) and of its colour scheme, and
// took kdeglobals' colours again when the file changes.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QFileSystemWatcher;

namespace vcl {

class SchemeWatch final : public QObject {
 public:
  // Calls `changed` once control is back in the event loop after the desktop's XSETTINGS, the
  // file `settings_file` (KDE's kdeglobals, none when empty; it may come and go) or the
  // toolkit's contrast preference or colour scheme changed. Where the toolkit's palette is the
  // KDE colour scheme's (no QT_QPA_PLATFORMTHEME names another theme), the application's palette
  // takes the scheme's colours from the file first, as a start does. `parent` holds the watch.
  SchemeWatch(QObject* parent, const QString& settings_file, std::function<void()> changed);

 private:
  void Changed();
  void TakeKdePalette();

  std::function<void()> changed_;
  QFileSystemWatcher* files_ = nullptr;  // held by this
  QString settings_file_;
  bool posted_ = false;
};

}  // namespace vcl
