// Locale names and their decimal separators.
#pragma once

#include <optional>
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

}  // namespace vcl::regional
