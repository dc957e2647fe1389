// GNOME's region setting (GSettings org.gnome.system.locale, key region): the locale the user
// picked for numbers, dates and money. The source itself: MakeGnomeSource() (locale_source.h).
// No Qt here: the GLib headers and Qt's keywords clash.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace regional {

// Whether the session's desktop applies GNOME's region setting: XDG_CURRENT_DESKTOP, a
// colon-separated list, names GNOME or a desktop built on GNOME's settings daemon and region
// panel (compared without regard to case). Outside such a session the setting is not read.
bool IsGnomeRegionSession();

// The setting is read on a thread of its own, where a read that never returns (a pipe in place
// of the dconf database or the key file) holds up nothing else: the caller only ever takes the
// value last read.
class GnomeRegion {
 public:
  // The setting, when GNOME's schema is installed: non-relocatable at its own path, with a text
  // key "region" (the schema is checked first, since GSettings ends the process on a missing
  // schema or one without a path); nothing otherwise, and nothing when the reading thread
  // cannot be started. Waits up to `wait` for the first read;
  // a setting that has not answered by then is returned all the same, with no value yet.
  static std::unique_ptr<GnomeRegion> Open(std::chrono::milliseconds wait = kFirstReadWait);
  ~GnomeRegion();
  GnomeRegion(const GnomeRegion&) = delete;
  GnomeRegion& operator=(const GnomeRegion&) = delete;

  // The value last read; empty when the user never picked a region; nothing while the first
  // read has not answered.
  std::optional<std::string> Value() const;

  // Calls `on_change` whenever a read brings another value, from the reading thread; one
  // listener at a time, an empty function stops the calls.
  void Watch(std::function<void()> on_change);

  // How long Open() waits for the first read by default: a local read takes a few
  // milliseconds.
  static constexpr std::chrono::milliseconds kFirstReadWait{300};

  struct State;

 private:
  explicit GnomeRegion(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace regional
