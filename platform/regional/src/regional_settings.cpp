#include "regional/regional_settings.h"

#include "gnome_region.h"
#include "locale_separator.h"
#include "plasma_formats.h"
#include "rtl/format_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  // One read of the desktop's setting: the name of the locale whose separator applies (the
  // desktop's setting, else the process locale; empty for the POSIX locale), or nothing while
  // the desktop's source has not answered.
  std::optional<std::string> Read() {
    Open();
    std::string name;
    if (!plasma_file_.isEmpty()) {
      name = regional::ReadPlasmaNumericLocale(plasma_file_);
    } else if (gnome_) {
      std::optional<std::string> region = gnome_->Value();
      if (!region) return std::nullopt;
      name = std::move(*region);
    }
    if (name.empty()) name = regional::ProcessNumericLocale();
    return name;
  }

  // Loads rtl's settings with the separator of `name`, a name just read: the load takes that
  // very read, not another one that may find the setting changed again in between.
  void Load(const std::string& name) {
    for_load_ = &name;
    rtl::LoadFormatSettings();
    for_load_ = nullptr;
  }

  // What rtl's source gives: the name being loaded, or else (a load of rtl's own) a fresh
  // read, the process locale while the desktop has not answered.
  std::string NameToLoad() {
    if (for_load_ != nullptr) return *for_load_;
    return Read().value_or(regional::ProcessNumericLocale());
  }

  const QString& plasma_file() const { return plasma_file_; }
  regional::GnomeRegion* gnome() const { return gnome_.get(); }

 private:
  QString plasma_file_;  // set in a Plasma session only
  bool gnome_session_ = false;  // a session that applies GNOME's region, Plasma aside
  bool opened_ = false;
  std::unique_ptr<regional::GnomeRegion> gnome_;  // in such a session, when the schema exists
  const std::string* for_load_ = nullptr;  // the name that the load under way takes
};

// The settings object whose source rtl holds, if any.
const RegionalSettings* installed = nullptr;

}  // namespace

struct RegionalSettings::Impl {
  std::shared_ptr<DesktopLocale> locale;
  std::string loaded;  // the locale name that the separator in force was loaded from
  bool completed = false;  // the desktop's setting has been read and is watched
  bool check_scheduled = false;  // a check for a change is on its way
  std::unique_ptr<QFileSystemWatcher> watcher;  // plasma-localerc and the folder it is in
  std::vector<std::pair<dev_t, ino_t>> folder_ids;  // of the folders watched

  // Watches plasma-localerc when it is there, the nearest folder on its path that exists (its
  // own folder, or, while that is missing: deleted, moved away, not yet created, the closest
  // one above it, whose notices tell when it comes back) and that folder's parent (whose
  // notices tell when the folder goes). Run again on every notice. KDE saves the file by
  // writing a new one and renaming it over the old, and the watcher drops a file once it is
  // replaced or removed: the new one is taken up whenever it is there.
  void WatchPlasmaPlaces() {
    const QString& file = locale->plasma_file();
    QString folder = QFileInfo(file).absolutePath();
    struct stat status {};
    const auto is_folder = [&status](const QString& path) {
      return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
    };
    while (!is_folder(folder)) {
      const QString up = QFileInfo(folder).absolutePath();
      if (up == folder) return;
      folder = up;
    }
    QStringList folders{folder};
    std::vector<std::pair<dev_t, ino_t>> ids{{status.st_dev, status.st_ino}};
    if (const QString parent = QFileInfo(folder).absolutePath(); parent != folder && is_folder(parent)) {
      folders.append(parent);
      ids.emplace_back(status.st_dev, status.st_ino);
    }
    // A folder of the same name made anew is another one to watch.
    if (watcher->directories() != folders || folder_ids != ids) {
      if (!watcher->directories().isEmpty()) watcher->removePaths(watcher->directories());
      watcher->addPaths(folders);
      folder_ids = std::move(ids);
    }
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
    d_->WatchPlasmaPlaces();
    connect(d_->watcher.get(), &QFileSystemWatcher::fileChanged, this,
            &RegionalSettings::ScheduleCheck);
    connect(d_->watcher.get(), &QFileSystemWatcher::directoryChanged, this,
            &RegionalSettings::ScheduleCheck);
  }

  rtl::SetDecimalSeparatorSource([locale = d_->locale] {
    return regional::SeparatorOfLocale(locale->NameToLoad());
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
    // Notices come from the setting's reading thread: handled here on this object's thread.
    gnome->Watch([this] {
      QMetaObject::invokeMethod(this, &RegionalSettings::ScheduleCheck, Qt::QueuedConnection);
    });
  }
  // A desktop that has not answered yet counts as unset until it does (its answer is a notice).
  d_->loaded = d_->locale->Read().value_or(regional::ProcessNumericLocale());
  d_->locale->Load(d_->loaded);
}

bool RegionalSettings::Completed() const { return d_ && d_->completed; }

// Called for every notice from a watched place; the directory's notices come for any file in
// it, so only a change of the locale name reloads the settings.
// The notices that arrive together (a save is several file events; a storm of renames many
// more) make one check, on the next turn of the event loop.
void RegionalSettings::ScheduleCheck() {
  if (d_->check_scheduled) return;
  d_->check_scheduled = true;
  QTimer::singleShot(0, this, [this] {
    d_->check_scheduled = false;
    CheckForChange();
  });
}

// One read per check, and the separator loaded is that read's.
void RegionalSettings::CheckForChange() {
  if (d_->watcher) d_->WatchPlasmaPlaces();
  if (!d_->completed) {
    Complete();  // nothing was read before: the first load takes the value as it is now
    return;
  }
  std::optional<std::string> name = d_->locale->Read();
  if (!name || *name == d_->loaded) return;  // no answer leaves the separator as it is
  d_->loaded = std::move(*name);
  d_->locale->Load(d_->loaded);
  emit Changed();
}

}  // namespace vcl
