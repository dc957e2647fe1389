// What the process environment names (the numeric locale, the session's desktops), and the
// decimal separators of locale names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vcl::regional {

// The decimal separator of a locale named as in LC_NUMERIC ("ru_RU.UTF-8", "de_DE", "C"), as
// UTF-8 text from Qt's CLDR data. An empty name, "C", "POSIX" and "C.<codeset>" give ".";
// a name Qt does not know gives nothing.
std::optional<std::string> SeparatorOfLocale(std::string_view name);

// The numeric locale the process environment names: the first non-empty of LC_ALL, LC_NUMERIC
// and LANG; empty when none is set.
std::string ProcessNumericLocale();

// Whether XDG_CURRENT_DESKTOP, a colon-separated list of desktop names, holds one of `names`
// (compared without regard to case, blanks around an entry ignored).
bool SessionDesktopIsOneOf(std::span<const std::string_view> names);

}  // namespace vcl::regional
