#include "plasma_source.h"

#include "locale_separator.h"
#include "locale_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QList>
#include <QStringList>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace regional {
namespace {

// The settings file is a few lines; anything far larger is not one and is not read.
constexpr qint64 kMaxConfigSize = qint64{1} << 20;

// Strips option marks ("[$i]", "[$e]") from a key or group name. Any other bracket after the
// name (a language tag such as "[de]", or a subgroup) makes it a different entry: nothing.
bool StripOptions(QByteArrayView& name) {
  const qsizetype bracket = name.indexOf('[');
  if (bracket < 0) return true;
  QByteArrayView rest = name.sliced(bracket);
  while (!rest.isEmpty()) {
    if (!rest.startsWith("[$")) return false;
    const qsizetype close = rest.indexOf(']');
    if (close < 0) return false;
    rest = rest.sliced(close + 1);
  }
  name = name.first(bracket).trimmed();
  return true;
}

// plasma-localerc, watched with its folder: KDE saves the file by writing a new one and renaming
// it over the old, and a watcher drops a file once it is replaced or removed.
class PlasmaSource final : public LocaleSource {
 public:
  explicit PlasmaSource(QString file) : file_(std::move(file)) {}

  void Watch(std::function<void()> changed) override {
    watcher_ = std::make_unique<QFileSystemWatcher>();
    WatchPlaces();
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                     [changed] { changed(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                     [changed] { changed(); });
  }

  // Each read also takes up whatever now stands where a watched place was.
  std::optional<std::string> Read() override {
    if (watcher_) WatchPlaces();
    return ReadPlasmaNumericLocale(file_);
  }

 private:
  // Watches the file when it is there, the nearest folder on its path that exists (its own
  // folder, or, while that is missing: deleted, moved away, not yet created, the closest one
  // above it, whose notices tell when it comes back) and that folder's parent (whose notices
  // tell when the folder goes). A new file is taken up whenever it is there.
  void WatchPlaces() {
    QString folder = QFileInfo(file_).absolutePath();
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
    if (const QString parent = QFileInfo(folder).absolutePath();
        parent != folder && is_folder(parent)) {
      folders.append(parent);
      ids.emplace_back(status.st_dev, status.st_ino);
    }
    // A folder of the same name made anew is another one to watch.
    if (watcher_->directories() != folders || folder_ids_ != ids) {
      if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
      watcher_->addPaths(folders);
      folder_ids_ = std::move(ids);
    }
    if (!watcher_->files().contains(file_) && QFileInfo::exists(file_)) watcher_->addPath(file_);
  }

  const QString file_;
  std::unique_ptr<QFileSystemWatcher> watcher_;      // the file and the folders it is in
  std::vector<std::pair<dev_t, ino_t>> folder_ids_;  // of the folders watched
};

}  // namespace

bool IsPlasmaSession() {
  constexpr std::string_view kPlasma[] = {"KDE"};
  return SessionDesktopIsOneOf(kPlasma);
}

QString PlasmaLocaleFile() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  return QDir::cleanPath(config + QStringLiteral("/plasma-localerc"));
}

std::string NumericLocaleInPlasmaConfig(QByteArrayView text) {
  bool in_formats = false;
  QByteArrayView numeric;
  QByteArrayView region;
  while (!text.isEmpty()) {
    qsizetype end = text.indexOf('\n');
    if (end < 0) end = text.size();
    const QByteArrayView line = text.first(end).trimmed();
    text = text.sliced(end < text.size() ? end + 1 : end);

    if (line.isEmpty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const qsizetype close = line.indexOf(']');
      if (close < 0) {
        in_formats = false;
        continue;
      }
      QByteArrayView rest = line.sliced(close + 1);
      in_formats =
          line.sliced(1, close - 1).trimmed() == "Formats" && StripOptions(rest) && rest.isEmpty();
      continue;
    }
    if (!in_formats) continue;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) continue;
    QByteArrayView key = line.first(equals).trimmed();
    if (!StripOptions(key)) continue;
    const QByteArrayView value = line.sliced(equals + 1).trimmed();
    if (key == "LC_NUMERIC") numeric = value;
    if (key == "LANG") region = value;
  }
  const QByteArrayView chosen = numeric.isEmpty() ? region : numeric;
  return std::string(chosen.data(), static_cast<std::size_t>(chosen.size()));
}

std::string ReadPlasmaNumericLocale(const QString& path) {
  // Whatever is at the path is opened without waiting (a pipe put there, even between a look
  // and the open, would wait for a writer for good), and only a regular file of a settings
  // file's size is read: what was opened is checked, not the path.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string name;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= kMaxConfigSize) {
    QByteArray text(static_cast<qsizetype>(status.st_size), Qt::Uninitialized);
    qsizetype length = 0;
    while (length < text.size()) {
      const ssize_t got =
          ::read(fd, text.data() + length, static_cast<std::size_t>(text.size() - length));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      length += got;
    }
    text.truncate(length);
    name = NumericLocaleInPlasmaConfig(text);
  }
  ::close(fd);
  return name;
}

std::unique_ptr<LocaleSource> MakePlasmaSource() {
  return std::make_unique<PlasmaSource>(PlasmaLocaleFile());
}

}  // namespace regional
