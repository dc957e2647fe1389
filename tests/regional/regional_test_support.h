// What the regional tests share: a clean session environment in a home directory of its own.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <filesystem>
#include <system_error>

#include "regional/regional_settings.h"
#include "rtl/format_settings.h"

namespace regional_test {

// Sets an environment variable; a null value removes it (an empty one sets it empty).
inline void SetVariable(const char* name, const QByteArray& value) {
  if (value.isNull()) {
    qunsetenv(name);
  } else {
    qputenv(name, value);
  }
}

// Points GLib's settings, before GLib first reads them, at the schema compiled for the tests and
// no other, stored by `backend` ("memory", or "keyfile" under each test's own configuration
// directory, which another process such as gsettings can share).
inline void UseTestSchemas(const char* backend, const char* schema_dir) {
  qputenv("GSETTINGS_BACKEND", backend);
  qputenv("GSETTINGS_SCHEMA_DIR", schema_dir);
  qputenv("XDG_DATA_DIRS", "/nonexistent");
  qputenv("XDG_DATA_HOME", "/nonexistent");
}

// A user's first input as it comes to the application (a key press, told by its type alone to
// the application object, which takes none): what completes a prepared start before any
// handler reads the separator.
inline void SendFirstInput() {
  QEvent key(QEvent::KeyPress);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &key);
}

// A fresh home with its ~/.config, no desktop named and no locale variables: the state each
// test starts from. Lives as long as the test.
class Session {
 public:
  Session() {
    qputenv("HOME", home_.path().toUtf8());
    QDir(home_.path()).mkpath(QStringLiteral(".config"));
    qputenv("XDG_CONFIG_HOME", ConfigDir().toUtf8());
    for (const char* name : {"XDG_CURRENT_DESKTOP", "LC_ALL", "LC_NUMERIC", "LANG"}) {
      qunsetenv(name);
    }
  }

  bool IsValid() const { return home_.isValid(); }
  QString ConfigDir() const { return home_.path() + QStringLiteral("/.config"); }
  QString PlasmaFile() const { return ConfigDir() + QStringLiteral("/plasma-localerc"); }

  // Writes the file in place, as a text editor does.
  static bool Write(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
  }

  // Writes a new file beside the old one and renames it over the old, as KDE saves settings.
  static bool Replace(const QString& path, const QByteArray& text) {
    const QString temporary = path + QStringLiteral(".new");
    if (!Write(temporary, text)) return false;
    std::error_code error;
    std::filesystem::rename(temporary.toStdString(), path.toStdString(), error);
    return !error;
  }

 private:
  QTemporaryDir home_;
};

inline char Separator() { return rtl::CurrentFormatSettings().DecimalSeparator; }

// Starts `settings` as the program does: prepared at its start, completed once its window is
// drawn.
inline void StartAsTheProgram(regional::RegionalSettings& settings) {
  settings.Prepare();
  settings.Complete();
}

// Puts a separator in force that no locale gives, so that what sets the separator next shows,
// even where it sets the one that was in force.
inline void ForgetSeparator() { rtl::CurrentFormatSettings().DecimalSeparator = '?'; }

}  // namespace regional_test
