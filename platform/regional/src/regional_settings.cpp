#include "regional/regional_settings.h"

#include "gnome_region.h"
#include "locale_separator.h"
#include "plasma_formats.h"
#include "rtl/format_settings.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QString>

#include <string>
#include <utility>

namespace vcl {
namespace {

// The desktop's place for the numeric locale, chosen once at start from the session. Shared
// with the source installed into rtl.
class DesktopLocale {
 public:
  DesktopLocale() {
    if (regional::IsPlasmaSession()) {
      plasma_file_ = regional::PlasmaLocaleFile();
    } else {
      gnome_session_ = regional::IsGnomeRegionSession();
    }
  }

  // Opens GNOME's setting in a session that applies it, when its schema exists; done once.
  // Other sessions never load GIO.
  void Open() {
    if (opened_) return;
    opened_ = true;
    if (gnome_session_) gnome_ = regional::GnomeRegion::Open();
  }

  // The name of the locale whose separator is in force: the desktop's setting, else the
  // process locale; empty for the POSIX locale.
  std::string NumericLocale() {
    Open();
    std::string name;
    if (!plasma_file_.isEmpty()) {
      name = regional::ReadPlasmaNumericLocale(plasma_file_);
    } else if (gnome_) {
      name = gnome_->Value();
    }
    if (name.empty()) name = regional::ProcessNumericLocale();
    return name;
  }

  const QString& plasma_file() const { return plasma_file_; }
  regional::GnomeRegion* gnome() const { return gnome_.get(); }

 private:
  QString plasma_file_;  // set in a Plasma session only
  bool gnome_session_ = false;  // a session that applies GNOME's region, Plasma aside
  bool opened_ = false;
  std::unique_ptr<regional::GnomeRegion> gnome_;  // in such a session, when the schema exists
};

// The settings object whose source rtl holds, if any.
const RegionalSettings* installed = nullptr;

}  // namespace

struct RegionalSettings::Impl {
  std::shared_ptr<DesktopLocale> locale;
  std::string loaded;  // the locale name that the separator in force was loaded from
  bool completed = false;  // the desktop's setting has been read and is watched
  std::unique_ptr<QFileSystemWatcher> watcher;  // plasma-localerc and its directory

  // KDE saves the file by writing a new one and renaming it over the old, and the watcher drops
  // a file once it is replaced or removed: take the new one up whenever it is there.
  void WatchPlasmaFile() const {
    const QString& file = locale->plasma_file();
    if (!watcher->files().contains(file) && QFileInfo::exists(file)) watcher->addPath(file);
  }
};

RegionalSettings::RegionalSettings(QObject* parent) : QObject(parent) {}

RegionalSettings::~RegionalSettings() {
  if (!d_) return;
  if (d_->locale->gnome() != nullptr) d_->locale->gnome()->Watch({});
  // The desktop's settings objects go with this one, not at the end of the process.
  if (installed == this) {
    rtl::SetDecimalSeparatorSource(nullptr);
    rtl::SetPendingLoad(nullptr);
    installed = nullptr;
  }
}

void RegionalSettings::Start() {
  Prepare();
  Complete();
}

void RegionalSettings::Prepare() {
  if (d_) return;
  d_ = std::make_unique<Impl>();
  d_->locale = std::make_shared<DesktopLocale>();

  if (const QString& file = d_->locale->plasma_file(); !file.isEmpty()) {
    d_->watcher = std::make_unique<QFileSystemWatcher>();
    const QString directory = QFileInfo(file).absolutePath();
    if (QFileInfo(directory).isDir()) d_->watcher->addPath(directory);
    d_->WatchPlasmaFile();
    connect(d_->watcher.get(), &QFileSystemWatcher::fileChanged, this,
            &RegionalSettings::CheckForChange);
    connect(d_->watcher.get(), &QFileSystemWatcher::directoryChanged, this,
            &RegionalSettings::CheckForChange);
  }

  rtl::SetDecimalSeparatorSource([locale = d_->locale] {
    return regional::SeparatorOfLocale(locale->NumericLocale());
  });
  rtl::SetPendingLoad([this] { Complete(); });
  installed = this;
}

void RegionalSettings::Complete() {
  Prepare();
  if (d_->completed) return;
  d_->completed = true;
  if (installed == this) rtl::SetPendingLoad(nullptr);
  d_->locale->Open();
  if (regional::GnomeRegion* gnome = d_->locale->gnome()) {
    gnome->Watch([this] { CheckForChange(); });
  }
  d_->loaded = d_->locale->NumericLocale();
  rtl::LoadFormatSettings();
}

bool RegionalSettings::Completed() const { return d_ && d_->completed; }

// Called for every notice from a watched place; the directory's notices come for any file in
// it, so only a change of the locale name reloads the settings.
void RegionalSettings::CheckForChange() {
  if (d_->watcher) d_->WatchPlasmaFile();
  if (!d_->completed) {
    Complete();  // nothing was read before: the first load takes the value as it is now
    return;
  }
  std::string name = d_->locale->NumericLocale();
  if (name == d_->loaded) return;
  d_->loaded = std::move(name);
  rtl::LoadFormatSettings();
  emit Changed();
}

}  // namespace vcl
