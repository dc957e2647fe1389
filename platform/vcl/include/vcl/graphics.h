// Colours and fonts as the stored layout names them, and their mapping to the desktop.
#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vcl {

// A colour: 0x00BBGGRR for a fixed red, green, blue value; with the top byte 0x80 and a system
// colour index in the low byte for a colour of the user's scheme.
using TColor = std::int32_t;

// The colours a layout here names, and the controls' default (clBtnFace).
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clFuchsia = 0xFF00FF;

inline constexpr TColor kSystemColorFlag = static_cast<TColor>(0x80000000u);
inline constexpr TColor clBtnFace = kSystemColorFlag | 15;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clInfoBk = kSystemColorFlag | 24;

// The colour's name in the layout ("clInfoBk"), or nothing for an unknown name.
std::optional<TColor> ColorFromName(std::string_view name);

// The colour on this desktop: fixed values as they are, system colours from the application's
// palette (tooltip background for clInfoBk, window text for clWindowText, button for
// clBtnFace).
QColor ToQColor(TColor color);

// Whether the desktop asks for high contrast: the toolkit's contrast preference (Qt 6.10 on), a
// high-contrast GTK theme (GTK_THEME, or the theme that the desktop hands GTK programs over
// XSETTINGS, as GNOME does for its high-contrast switch) or a KDE colour scheme named for high
// contrast. Then every text and background takes the scheme's own colours.
bool HighContrastAsked();
// Called when the desktop's scheme has changed: what it asks for is read again.
void SchemeChanged();
// The file that the desktop's colour scheme is read from besides what the toolkit and the X
// server tell: the user's kdeglobals in a KDE session (whether it exists or not); empty elsewhere.
QString SchemeSettingsFile();

// A colour of the layout as drawn on this desktop's scheme: in high contrast the scheme's own
// colour for `role`, otherwise the layout's (ToQColor).
QColor SchemeColor(TColor color, QPalette::ColorRole role);

// The colours a selection is drawn in (background, then text) in a field whose text and
// background are `text` and `base`. In high contrast, the scheme's own selection where its text
// keeps a contrast of 7:1 on it (WCAG 2's enhanced contrast), else the field's own colours swapped;
// otherwise the desktop's selection.
std::pair<QColor, QColor> SelectionColors(const QColor& text, const QColor& base);

// A background of the layout under texts in `texts`: the colour on this desktop where every
// one of them keeps a contrast of 3:1 on it (WCAG 2's ratio, which the layout's own colours
// keep on the light scheme they were designed for); otherwise, for a system colour that a dark
// (or any other) scheme has turned against the layout's fixed text colours, the classic light
// value that the layout was designed on (the tooltip's 255, 255, 225; the button face's 240,
// 240, 240).
QColor LegibleBackground(TColor background, const std::vector<TColor>& texts);

// Font styles, a set of flags.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2 };
using TFontStyles = unsigned;

// A control's font as stored: the family asked for by name, the height in pixels (negative:
// the character height without the internal leading), style and colour. (The stored
// character set asks for nothing here: every family the layer maps to covers Cyrillic.)
struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;
  TFontStyles Style = 0;
  TColor Color = clWindowText;

  // The font on this desktop. `fixed_text`: the control shows only the program's own texts
  // (captions, results), all Latin and Cyrillic; when the family that draws it covers both, no
  // other fonts are looked up for missing characters, which spares the search for them.
  // Entry fields show what the user types, and keep the fallback fonts.
  // Where the family is not installed, the font names the look-alike that draws it first and
  // the stored family after it (see DrawnByLookAlike).
  QFont ToQFont(bool fixed_text = false) const;
};

// Whether a font family of that name is installed (case does not matter); aliases and
// substitutes do not count.
bool FamilyInstalled(const QString& family);

// Whether `font` (as TFont::ToQFont makes it) stands for a stored family that is not
// installed, so that a look-alike draws it.
bool DrawnByLookAlike(const QFont& font);

// The designed metrics where a look-alike draws a font. The layout stores, with a text in its
// font, the size that the text has in the stored family: a label's width, an entry field's
// height. A look-alike (the stored family is not installed) is brought to those sizes, so the
// window keeps its designed widths and gaps whatever font draws it; where the stored family
// itself is installed, its own metrics apply and nothing is fitted. Fits are found in logical
// pixels at the stored size and kept as ratios, so the layout's own scaling and the toolkit's
// device-pixel scaling keep them in proportion.
struct WidthFit {
  int stretch = 100;    // the glyphs drawn this much wider (QFont::setStretch), percent
  qreal spacing = 100;  // and their advances this much more (QFont::PercentageSpacing)
  void ApplyTo(QFont& font) const;
  bool operator==(const WidthFit&) const = default;
};
// The fit that makes `text` in `font` (as the layer draws it) `width` pixels wide; none where
// the family is installed, for an empty text, or where `width` is no look-alike's difference
// (under half or over twice the text's width: then it is not the text's designed width).
std::optional<WidthFit> FitToStoredWidth(const QFont& font, const QString& text, int width);
// The factor that makes `font`'s line height `line_height` pixels; none where the family is
// installed or for a height that is no look-alike's difference.
std::optional<qreal> FitToStoredLineHeight(const QFont& font, int line_height);

// Images stored as raw pixels, one after the other (each "ARGB", width, height, then each pixel
// as 0xAARRGGBB, all little-endian 32-bit numbers; made by the build tool vcl_raw_image): read
// without a decoder: the first `most` of them. None for data in any other form.
std::vector<QImage> ReadRawImages(QByteArrayView data, std::size_t most = SIZE_MAX);

// Free look-alikes for the families the layout asks for, for desktops that lack them. Called
// once, when the application object starts; it only records the names (no font scan).
void InstallFontSubstitutes();

}  // namespace vcl
