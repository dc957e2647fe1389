// KDE Plasma's regional formats: the session test, where the settings file lives, and the
// numeric locale it names. The source itself: MakePlasmaSource() (locale_source.h).
#pragma once

#include <QByteArrayView>
#include <QString>

#include <string>

namespace regional {

// Whether the session is KDE Plasma: XDG_CURRENT_DESKTOP, a colon-separated list, holds "KDE".
bool IsPlasmaSession();

// The full path of plasma-localerc: in $XDG_CONFIG_HOME when that is an absolute path, else in
// ~/.config.
QString PlasmaLocaleFile();

// The numeric locale a plasma-localerc text names: in group [Formats] the value of LC_NUMERIC,
// else of LANG (the region picked as a whole); empty when neither is there or both are empty.
// Follows the file's own syntax: '#' comment lines, blanks around '=' and the name ignored,
// option marks such as [$i] after a key or group name, a later entry overriding an earlier one.
std::string NumericLocaleInPlasmaConfig(QByteArrayView text);

// The same, read from the file without waiting on it; empty when the file is missing,
// unreadable, not a regular file (a pipe, a folder) or larger than 1 MiB.
std::string ReadPlasmaNumericLocale(const QString& path);

}  // namespace regional
