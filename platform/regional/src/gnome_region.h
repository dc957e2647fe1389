// GNOME's region setting (GSettings org.gnome.system.locale, key region): the locale the user
// picked for numbers, dates and money. No Qt here: the GLib headers and Qt's keywords clash.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vcl::regional {

// Whether the session's desktop applies GNOME's region setting: XDG_CURRENT_DESKTOP, a
// colon-separated list, names GNOME or a desktop built on GNOME's settings daemon and region
// panel (compared without regard to case). Outside such a session the setting is not read.
bool IsGnomeRegionSession();

class GnomeRegion {
 public:
  // The setting, when its schema is installed with a text key "region"; nothing otherwise.
  // Looks the schema up first, since GSettings aborts the process on a missing schema.
  static std::unique_ptr<GnomeRegion> Open();
  ~GnomeRegion();
  GnomeRegion(const GnomeRegion&) = delete;
  GnomeRegion& operator=(const GnomeRegion&) = delete;

  // The value now; empty when the user never picked a region.
  std::string Value() const;

  // Calls `on_change` whenever the value changes (from the GLib main context of the thread that
  // opened the setting); one listener at a time, an empty function stops the calls.
  void Watch(std::function<void()> on_change);

 private:
  struct State;
  explicit GnomeRegion(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vcl::regional
