// The user's decimal separator on a Linux desktop, and its live reload.
//
// Include as "regional/regional_settings.h" (the target regional's public header).
//
// Where the separator comes from, first match wins:
//   1. In a KDE Plasma session (XDG_CURRENT_DESKTOP names KDE): the user's number format in
//      plasma-localerc ($XDG_CONFIG_HOME, else ~/.config), group [Formats], key LC_NUMERIC, else
//      the region the user picked there (key LANG).
//   2. In a session whose desktop applies GNOME's regional settings (XDG_CURRENT_DESKTOP names
//      GNOME, Unity, Budgie or Pantheon): GNOME's region setting (GSettings
//      org.gnome.system.locale, key region) when its schema is installed and the value is not
//      empty.
//   3. The process locale: the first non-empty of LC_ALL, LC_NUMERIC and LANG. This alone in
//      any other session (none named, Xfce, Cinnamon, MATE...).
// A desktop's setting counts only in a session of that desktop: the others do not apply it, and
// it may be left over from another session. So a KDE session never reads GNOME's setting, a
// GNOME session never reads plasma-localerc, and a session of neither reads neither (nor loads
// GIO at all).
//
// The chosen locale name is turned into a separator with Qt's CLDR data, so the C library's
// locales need not be installed. "C", "POSIX" and "C.<codeset>" give the full stop; so do a name
// that Qt does not know and a separator longer than one byte (the Arabic decimal mark, for one).
// The separator is written to rtl's format settings (rtl::CurrentFormatSettings).
#pragma once

#include <QObject>

#include <memory>

namespace regional {

// Where the user's decimal separator comes from on a Linux desktop, and its live reload.
// Lives on the GUI thread; Prepare() and Complete() need the application object to exist.
// Destroying the object stops the watching; the separator in force stays.
class RegionalSettings : public QObject {
  Q_OBJECT
 public:
  explicit RegionalSettings(QObject* parent = nullptr);
  ~RegionalSettings() override;

  // The start comes in two steps, so that a program can draw its window first: Prepare()
  // picks the session's source and starts the cheap watching (plasma-localerc), reading
  // nothing; Complete() opens GNOME's setting in a session that applies it (starting its
  // reading thread), starts watching it and reads the setting into rtl's format settings.
  // In between, the first key, click, touch or input method event that comes to the application
  // completes the start before any handler sees it, so that no handler reads a separator
  // older than the user's; a change noticed in between completes it too. Both are done once; later
  // calls do nothing (Complete() prepares first where Prepare() was not called).
  //
  // plasma-localerc is watched with its folder (KDE replaces the file by a rename), or the
  // nearest folder above it that exists, and is opened without waiting on what is there.
  // GNOME's setting is read and watched through GSettings on a thread of its own, which a read
  // that never returns (a pipe for the dconf database) holds up alone; the first read is
  // waited for at most 300 ms, and until it answers GNOME's setting counts as unset. Each
  // change is one read, and the separator set is that read's. The process environment cannot
  // change and is not watched.
  void Prepare();
  void Complete();
  bool Completed() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScheduleCheck();
  void CheckForChange();

  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace regional
