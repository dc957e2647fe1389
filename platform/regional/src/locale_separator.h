// What the process environment names (the numeric locale, the session's desktops), and the
// decimal separators of locale names.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace regional {

// The decimal separator of a locale named as in LC_NUMERIC ("ru_RU.UTF-8", "de_DE", "C"), from
// Qt's CLDR data, so that the C library's locales need not be installed: its one character, or
// the full stop for an empty name, "C", "POSIX" and "C.<codeset>", a name that Qt does not know,
// and a separator longer than one byte in UTF-8 (the Arabic decimal mark, for one), which a
// typed number could not carry in one 8-bit character.
char SeparatorOfLocale(std::string_view name);

// The numeric locale the process environment names: the first non-empty of LC_ALL, LC_NUMERIC
// and LANG; empty when none is set.
std::string ProcessNumericLocale();

// Whether XDG_CURRENT_DESKTOP, a colon-separated list of desktop names, holds one of `names`
// (compared without regard to case, blanks around an entry ignored).
bool SessionDesktopIsOneOf(std::span<const std::string_view> names);

}  // namespace regional
