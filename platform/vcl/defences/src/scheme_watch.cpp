#include "defences/scheme_watch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
#include <QAccessibilityHints>
#endif

#include <utility>

#include "defences/x11_window.h"

namespace vcl {

SchemeWatch::SchemeWatch(QObject* parent, const QString& settings_file,
                         std::function<void()> changed)
    : QObject(parent), changed_(std::move(changed)), settings_file_(settings_file) {
  new x11::SettingsWatch(this, [this] { Changed(); });
  if (!settings_file.isEmpty()) {
    // A settings file is written anew and renamed over the old one: its folder tells that.
    files_ = new QFileSystemWatcher(this);
    files_->addPath(QFileInfo(settings_file).absolutePath());
    if (QFileInfo::exists(settings_file)) files_->addPath(settings_file);
    connect(files_, &QFileSystemWatcher::directoryChanged, this, [this] { Changed(); });
    connect(files_, &QFileSystemWatcher::fileChanged, this, [this] { Changed(); });
  }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
          [this] { Changed(); });
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
  connect(QGuiApplication::styleHints()->accessibility(),
          &QAccessibilityHints::contrastPreferenceChanged, this, [this] { Changed(); });
#endif
}

void SchemeWatch::Changed() {
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    // The file watched again where it was written anew.
    if (files_ != nullptr && QFileInfo::exists(settings_file_) &&
        !files_->files().contains(settings_file_)) {
      files_->addPath(settings_file_);
    }
    changed_();
  });
}

}  // namespace vcl
