// The settings that an XSETTINGS manager hands out, read from the bytes of its
// _XSETTINGS_SETTINGS property (the XSETTINGS protocol of freedesktop.org). Any X client may own
// the settings selection and write these bytes, so nothing is assumed of them: every count and
// length is checked against what is there.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vcl::x11 {

// The text of the string setting `name` ("Net/ThemeName") in `data`, a view into `data`; nothing
// when there is no such string setting, or when the bytes up to it do not make a well-formed
// list (a count beyond the settings there, a length past the end, an unknown type).
std::optional<std::string_view> XSettingsString(std::span<const std::uint8_t> data,
                                                std::string_view name);

}  // namespace vcl::x11
