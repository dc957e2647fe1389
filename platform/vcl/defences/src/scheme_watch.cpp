#include "defences/scheme_watch.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStringList>
#include <QStyleHints>
#include <QTimer>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
#include <QAccessibilityHints>
#endif

#include <optional>
#include <utility>

#include "defences/x11_window.h"

namespace vcl {

namespace {

// The palette's roles that a KDE colour scheme gives, each from its key in kdeglobals, as KDE's
// platform theme and Qt's own theme for KDE take them.
struct SchemeRole {
  const char* key;
  QPalette::ColorRole role;
};
constexpr SchemeRole kSchemeRoles[] = {
    {"Colors:Window/BackgroundNormal", QPalette::Window},
    {"Colors:Window/ForegroundNormal", QPalette::WindowText},
    {"Colors:View/BackgroundNormal", QPalette::Base},
    {"Colors:View/ForegroundNormal", QPalette::Text},
    {"Colors:View/BackgroundAlternate", QPalette::AlternateBase},
    {"Colors:View/ForegroundLink", QPalette::Link},
    {"Colors:View/ForegroundVisited", QPalette::LinkVisited},
    {"Colors:Button/BackgroundNormal", QPalette::Button},
    {"Colors:Button/ForegroundNormal", QPalette::ButtonText},
    {"Colors:Selection/BackgroundNormal", QPalette::Highlight},
    {"Colors:Selection/ForegroundNormal", QPalette::HighlightedText},
    {"Colors:Tooltip/BackgroundNormal", QPalette::ToolTipBase},
    {"Colors:Tooltip/ForegroundNormal", QPalette::ToolTipText},
};

// A colour as KConfig writes it ("r,g,b" or "r,g,b,a", each 0 to 255, or a name such as
// "#rrggbb"); nothing for anything else.
std::optional<QColor> KdeColor(const QSettings& settings, const char* key) {
  const QVariant value = settings.value(QLatin1String(key));
  const QStringList parts = value.toStringList();
  if (parts.size() == 1) {
    const QColor named = QColor::fromString(parts.front().trimmed());
    if (named.isValid()) return named;
    return std::nullopt;
  }
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  int channels[4] = {0, 0, 0, 255};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    bool ok = false;
    channels[i] = parts[i].trimmed().toInt(&ok);
    if (!ok || channels[i] < 0 || channels[i] > 255) return std::nullopt;
  }
  return QColor(channels[0], channels[1], channels[2], channels[3]);
}

// Whether the toolkit's palette comes from the KDE colour scheme: its theme for a KDE session
// (KDE's platform theme where installed, else Qt's own), which QT_QPA_PLATFORMTHEME can replace
// by another (qt6ct, GTK 3 ...).
bool ToolkitTakesKdePalette() {
  const QString theme =
      qEnvironmentVariable("QT_QPA_PLATFORMTHEME").section(QLatin1Char(':'), 0, 0);
  return theme.isEmpty() || theme.compare(QLatin1String("kde"), Qt::CaseInsensitive) == 0;
}

}  // namespace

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
    if (files_ != nullptr && ToolkitTakesKdePalette()) TakeKdePalette();
    changed_();
  });
}

void SchemeWatch::TakeKdePalette() {
  const QSettings kdeglobals(settings_file_, QSettings::IniFormat);
  // A file without a scheme's colours (Plasma writes them all for a scheme it applies) leaves
  // the toolkit's palette as it is.
  const std::optional<QColor> button = KdeColor(kdeglobals, "Colors:Button/BackgroundNormal");
  if (!button) return;
  const std::optional<QColor> window = KdeColor(kdeglobals, "Colors:Window/BackgroundNormal");
  // The shades of the frames and the disabled colours from the button's and window's colours, as
  // the toolkit makes them; then every colour the scheme names.
  QPalette palette(*button, window.value_or(*button));
  const QPalette now = QGuiApplication::palette();
  bool same = true;
  for (const SchemeRole& role : kSchemeRoles) {
    const std::optional<QColor> color = KdeColor(kdeglobals, role.key);
    if (!color) continue;
    palette.setColor(QPalette::Active, role.role, *color);
    palette.setColor(QPalette::Inactive, role.role, *color);
    same = same && now.color(QPalette::Active, role.role) == *color;
  }
  // The toolkit's theme may have taken the scheme already (KDE's platform theme does on
  // Plasma's notice); the palette is set only where it has not.
  if (same) return;
  QApplication::setPalette(palette);
}

}  // namespace vcl
