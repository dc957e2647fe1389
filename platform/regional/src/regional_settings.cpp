#include "regional/regional_settings.h"

#include "gnome_source.h"
#include "locale_separator.h"
#include "locale_source.h"
#include "plasma_source.h"
#include "rtl/format_settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace regional {

LocaleSource::~LocaleSource() = default;

namespace {

// The source that applies in this session: a desktop's setting counts only in a session of
// that desktop (the others do not apply it, and it may be left over from another session).
// A new desktop is a source of its own, and its line here.
std::unique_ptr<LocaleSource> SessionSource() {
  if (IsPlasmaSession()) return MakePlasmaSource();
  if (IsGnomeRegionSession()) return MakeGnomeSource();
  return MakeProcessSource();
}

// The locale whose separator applies: the source's, else (none set there, or no answer yet)
// the process locale.
std::string LocaleInForce(const std::optional<std::string>& name) {
  return name && !name->empty() ? *name : ProcessNumericLocale();
}

// Input that may read the separator in its handler: a key (the keypad's decimal key types
// it), a click (a click handler calculates) or a touch.
bool MayReadSeparator(QEvent::Type type) {
  switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::InputMethod: return true;
    default: return false;
  }
}

}  // namespace

struct RegionalSettings::Impl {
  std::unique_ptr<LocaleSource> source;
  std::string loaded;            // the locale name that the separator in force was set from
  bool completed = false;        // the source has been read and is watched
  bool check_scheduled = false;  // a check for a change is on its way

  void Set(std::string name) {
    loaded = std::move(name);
    rtl::CurrentFormatSettings().DecimalSeparator = SeparatorOfLocale(loaded);
  }
};

RegionalSettings::RegionalSettings(QObject* parent) : QObject(parent) {}

RegionalSettings::~RegionalSettings() {
  if (!d_) return;
  // The source first, so that none of its notices comes in while this object is taken down.
  d_->source.reset();
}

void RegionalSettings::Prepare() {
  if (d_) return;
  d_ = std::make_unique<Impl>();
  d_->source = SessionSource();
  // Directly on this object's thread; queued from another (GNOME's reading thread).
  d_->source->Watch([this] { QMetaObject::invokeMethod(this, &RegionalSettings::ScheduleCheck); });
  // The first input completes the start before any handler sees it (eventFilter).
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->installEventFilter(this);
  }
}

void RegionalSettings::Complete() {
  Prepare();
  if (d_->completed) return;
  d_->completed = true;
  if (QCoreApplication* application = QCoreApplication::instance()) {
    application->removeEventFilter(this);
  }
  d_->Set(LocaleInForce(d_->source->Read()));
}

bool RegionalSettings::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (MayReadSeparator(event->type())) Complete();
  return false;
}

bool RegionalSettings::Completed() const { return d_ && d_->completed; }

// Called for every notice from the source; a folder's notices come for any file in it, so only
// a change of the locale name sets the separator again. The notices that arrive together (a
// save is several file events; a storm of renames many more) make one check, on the next turn
// of the event loop.
void RegionalSettings::ScheduleCheck() {
  if (d_->check_scheduled) return;
  d_->check_scheduled = true;
  QTimer::singleShot(0, this, [this] {
    d_->check_scheduled = false;
    CheckForChange();
  });
}

// One read per check, and the separator set is that read's.
void RegionalSettings::CheckForChange() {
  if (!d_->completed) {
    Complete();  // nothing was read before: the first read takes the setting as it is now
    return;
  }
  const std::optional<std::string> name = d_->source->Read();
  if (!name) return;  // no answer leaves the separator as it is
  std::string in_force = LocaleInForce(name);
  if (in_force == d_->loaded) return;
  d_->Set(std::move(in_force));
}

}  // namespace regional
