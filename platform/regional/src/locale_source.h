// Where a session keeps the user's numeric locale: one source for each kind of desktop, each in
// a file of its own, behind one small interface.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace regional {

// A place that names the locale whose numbers the user picked, and tells when it changes.
// Making one reads nothing.
class LocaleSource {
 public:
  LocaleSource() = default;
  LocaleSource(const LocaleSource&) = delete;
  LocaleSource& operator=(const LocaleSource&) = delete;
  virtual ~LocaleSource();

  // Starts watching: `changed` is called, on any thread, whenever the name may have changed,
  // until the source is destroyed. Called once, before the first Read(), and cheap: what is
  // costly to open waits for the first Read().
  virtual void Watch(std::function<void()> changed) = 0;

  // The locale name as the place holds it now ("ru_RU.UTF-8"): empty when the user set none
  // there, nothing while the place has not answered yet (its answer comes as a change).
  virtual std::optional<std::string> Read() = 0;
};

// KDE Plasma's number format (plasma_source.cpp), for a Plasma session.
std::unique_ptr<LocaleSource> MakePlasmaSource();

// GNOME's region setting (gnome_source.cpp), for a session whose desktop applies it.
std::unique_ptr<LocaleSource> MakeGnomeSource();

// The process locale (process_source.cpp), for any other session.
std::unique_ptr<LocaleSource> MakeProcessSource();

}  // namespace regional
