#include "vcl/graphics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleHints>
#if __has_include(<QAccessibilityHints>)
#include <QAccessibilityHints>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "defences/x11_window.h"

namespace vcl {
namespace {

struct NamedColor {
  std::string_view name;
  TColor color;
};

constexpr std::array kColorNames{
    NamedColor{"clMaroon", clMaroon},
    NamedColor{"clGreen", clGreen},
    NamedColor{"clTeal", clTeal},
    NamedColor{"clYellow", clYellow},
    NamedColor{"clFuchsia", clFuchsia},
    NamedColor{"clBtnFace", clBtnFace},
    NamedColor{"clWindowText", clWindowText},
    NamedColor{"clInfoBk", clInfoBk},
};

}  // namespace

std::optional<TColor> ColorFromName(std::string_view name) {
  for (const auto& entry : kColorNames) {
    if (entry.name == name) return entry.color;
  }
  return std::nullopt;
}

QColor ToQColor(TColor color) {
  if ((color & kSystemColorFlag) == 0) {
    const auto value = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
  }
  // System colours follow the user's scheme: the nearest roles of the desktop's palette.
  const QPalette palette = QGuiApplication::palette();
  switch (color) {
    case clInfoBk: return palette.color(QPalette::ToolTipBase);
    case clWindowText: return palette.color(QPalette::WindowText);
    case clBtnFace: return palette.color(QPalette::Button);
    default: return palette.color(QPalette::Window);
  }
}

namespace {

// The contrast of two colours as WCAG 2 measures it, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b) {
  // Relative luminance of sRGB colours: each channel linearised, weighted by the eye's
  // sensitivity.
  auto luminance = [](const QColor& color) {
    auto linear = [](int channel) {
      const double c = channel / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least contrast of a text against its background that the layout's own colours keep on the
// light scheme they were designed for: its lowest, the answer line on the tooltip colour, is
// 3.07:1.
constexpr double kLegibleContrast = 3.0;
// What high contrast asks of a text on its background: WCAG 2's enhanced contrast (AAA).
constexpr double kHighContrast = 7.0;

bool NamesHighContrast(QString name) {
  name.remove(QLatin1Char(' '));
  name.remove(QLatin1Char('-'));
  return name.contains(QLatin1String("HighContrast"), Qt::CaseInsensitive);
}

// The colour scheme that KDE Plasma names in kdeglobals, in a KDE session.
QString KdeColorScheme() {
  if (SchemeSettingsFile().isEmpty()) return {};
  const QString path =
      QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
  if (path.isEmpty()) return {};
  // (The toolkit's reader takes the keys of [General] as keys of no group.)
  const QSettings kdeglobals(path, QSettings::IniFormat);
  return kdeglobals.value(QStringLiteral("ColorScheme")).toString();
}

// Whether the desktop asks for high contrast, asked once and again after each change of scheme.
std::optional<bool> high_contrast;

bool ReadHighContrastAsked() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
  if (QGuiApplication::styleHints()->accessibility()->contrastPreference() ==
      Qt::ContrastPreference::HighContrast) {
    return true;
  }
#endif
  // GTK programs take their theme from GTK_THEME ("Name" or "Name:variant") before the
  // desktop's, which reaches them over XSETTINGS.
  if (const QString gtk = qEnvironmentVariable("GTK_THEME"); !gtk.isEmpty()) {
    return NamesHighContrast(gtk.section(QLatin1Char(':'), 0, 0));
  }
  if (const auto theme = x11::DesktopSetting("Net/ThemeName"); theme && NamesHighContrast(*theme)) {
    return true;
  }
  return NamesHighContrast(KdeColorScheme());
}

}  // namespace

bool HighContrastAsked() {
  if (!high_contrast) high_contrast = ReadHighContrastAsked();
  return *high_contrast;
}

void SchemeChanged() { high_contrast.reset(); }

QString SchemeSettingsFile() {
  const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  if (!desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) return {};
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/kdeglobals");
}

QColor SchemeColor(TColor color, QPalette::ColorRole role) {
  return HighContrastAsked() ? QGuiApplication::palette().color(role) : ToQColor(color);
}

std::pair<QColor, QColor> SelectionColors(const QColor& text, const QColor& base) {
  const QPalette palette = QGuiApplication::palette();
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  const QColor selected = palette.color(QPalette::Active, QPalette::HighlightedText);
  // Qt's own palette, which a high-contrast GTK theme named over XSETTINGS leaves in place,
  // selects in white on #308cc6: 3.69:1.
  if (HighContrastAsked() && ContrastRatio(selected, highlight) < kHighContrast) {
    return {text, base};
  }
  return {highlight, selected};
}

QColor LegibleBackground(TColor background, const std::vector<TColor>& texts) {
  const QColor desktop = ToQColor(background);
  const bool legible = std::all_of(texts.begin(), texts.end(), [&desktop](TColor text) {
    return ContrastRatio(ToQColor(text), desktop) >= kLegibleContrast;
  });
  if (legible) return desktop;
  switch (background) {
    case clInfoBk: return QColor(255, 255, 225);
    case clBtnFace: return QColor(240, 240, 240);
    default: return desktop;
  }
}

bool FamilyInstalled(const QString& family) {
  // The toolkit's list of installed families, read once. (QFontDatabase::hasFamily would ask
  // fontconfig to resolve the name as an alias on every call.)
  static const QSet<QString> installed = [] {
    QSet<QString> names;
    for (const QString& name : QFontDatabase::families()) names.insert(name.toCaseFolded());
    return names;
  }();
  return installed.contains(family.toCaseFolded());
}

bool DrawnByLookAlike(const QFont& font) {
  // The stored family is the font's last (its only one when no look-alike is installed).
  const QStringList families = font.families();
  return !families.isEmpty() && !FamilyInstalled(families.back());
}

namespace {

// A stored size and what a look-alike measures differ by a look-alike's difference only within
// these bounds; beyond them the stored size was never the text's.
bool LookAlikeRatio(qreal ratio) { return ratio >= 0.5 && ratio <= 2.0; }

}  // namespace

void WidthFit::ApplyTo(QFont& font) const {
  font.setStretch(stretch);
  font.setLetterSpacing(QFont::PercentageSpacing, spacing);
}

std::optional<WidthFit> FitToStoredWidth(const QFont& font, const QString& text, int width) {
  if (!DrawnByLookAlike(font) || text.isEmpty() || width <= 0) return std::nullopt;
  const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
  if (natural <= 0 || !LookAlikeRatio(width / natural)) return std::nullopt;
  // The glyphs widen (or narrow) by whole percent, which the font's hinting rounds on its own;
  // a percentage on the advances takes up what is left, to a fraction of a pixel.
  WidthFit fit;
  fit.stretch = qRound(100 * width / natural);
  QFont fitted = font;
  for (int step = 0; step < 4; ++step) {
    fit.ApplyTo(fitted);
    const qreal drawn = QFontMetricsF(fitted).horizontalAdvance(text);
    if (qAbs(drawn - width) < 1.0 / 128 || drawn <= 0) break;
    fit.spacing *= width / drawn;
  }
  return fit;
}

std::optional<qreal> FitToStoredLineHeight(const QFont& font, int line_height) {
  if (!DrawnByLookAlike(font) || line_height <= 0) return std::nullopt;
  const int drawn = QFontMetrics(font).height();
  if (drawn <= 0) return std::nullopt;
  const qreal factor = qreal(line_height) / drawn;
  if (!LookAlikeRatio(factor)) return std::nullopt;
  return factor;
}

namespace {

// Whether the family that draws `name` (the family itself when installed, else its first
// installed substitute) has both Latin and Cyrillic. Asked of the font list, which the toolkit
// has read anyway; no font file is opened. Remembered per name.
bool DrawnWithLatinAndCyrillic(const QString& name) {
  static QHash<QString, bool> known;
  if (const auto it = known.constFind(name); it != known.constEnd()) return it.value();
  QStringList candidates{name};
  candidates += QFont::substitutes(name);
  bool covered = false;
  for (const QString& family : std::as_const(candidates)) {
    if (!FamilyInstalled(family)) continue;
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    covered = systems.contains(QFontDatabase::Latin) && systems.contains(QFontDatabase::Cyrillic);
    break;
  }
  known.insert(name, covered);
  return covered;
}

}  // namespace

QFont TFont::ToQFont(bool fixed_text) const {
  const QString stored = QString::fromStdString(Name);
  QFont font(stored);
  if (!FamilyInstalled(stored)) {
    // The look-alike that draws a missing family is named first. Asked for a family that is
    // not installed, the toolkit has fontconfig sort the installed fonts for that name before
    // it turns to the substitutes (about a millisecond for each style, several times while the
    // window starts); named, the look-alike is found at once. It is the first installed
    // substitute, the one the toolkit would take.
    const QStringList substitutes = QFont::substitutes(stored);
    const auto drawn = std::find_if(substitutes.begin(), substitutes.end(), FamilyInstalled);
    if (drawn != substitutes.end()) font.setFamilies({*drawn, stored});
  }
  // A negative height is the character height, which is the font's pixel size; a positive one
  // is the whole cell, of which the character takes about seven eighths.
  const int pixels = Height < 0 ? -Height : (Height * 7 + 4) / 8;
  font.setPixelSize(pixels > 0 ? pixels : 1);
  font.setBold((Style & fsBold) != 0);
  font.setItalic((Style & fsItalic) != 0);
  font.setStyleHint(QFont::SansSerif);
  if (fixed_text && DrawnWithLatinAndCyrillic(stored)) {
    font.setStyleStrategy(QFont::NoFontMerging);
  }
  return font;
}

std::vector<QImage> ReadRawImages(QByteArrayView data, std::size_t most) {
  constexpr qsizetype kHeader = 12;
  auto number = [&data](qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(data[at + i]);
    return value;
  };
  std::vector<QImage> images;
  for (qsizetype at = 0; at < data.size() && images.size() < most;) {
    if (data.size() - at < kHeader || !data.sliced(at).startsWith("ARGB")) return {};
    const std::uint32_t width = number(at + 4), height = number(at + 8);
    // Small pictures only (an icon's sizes): the sizes can neither overflow nor ask for much
    // memory.
    constexpr std::uint32_t kLargest = 1024;
    if (width == 0 || height == 0 || width > kLargest || height > kLargest) return {};
    const std::uint64_t bytes = std::uint64_t{width} * height * 4;
    if (static_cast<std::uint64_t>(data.size() - at - kHeader) < bytes) return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image.isNull()) return {};
    at += kHeader;
    for (int y = 0; y < image.height(); ++y) {
      // A row holds one native 32-bit ARGB word a pixel; copied in, not cast to, so that no
      // processor that wants aligned words is asked for more than the bytes.
      uchar* row = image.scanLine(y);
      for (int x = 0; x < image.width(); ++x, at += 4) {
        const QRgb pixel = number(at);
        std::memcpy(row + std::size_t{4} * static_cast<std::size_t>(x), &pixel, sizeof pixel);
      }
    }
    images.push_back(std::move(image));
  }
  return images;
}

void InstallFontSubstitutes() {
  // "MS Sans Serif" has the proportions of Arial, whose metric twin is Liberation Sans;
  // "Trebuchet MS" is a humanist sans, nearest in PT Sans, which was drawn for Cyrillic.
  // DejaVu Sans covers Cyrillic everywhere as the last resort before the system's sans.
  QFont::insertSubstitutions(
      QStringLiteral("MS Sans Serif"),
      {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(
      QStringLiteral("Trebuchet MS"),
      {QStringLiteral("PT Sans"), QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
}

}  // namespace vcl
