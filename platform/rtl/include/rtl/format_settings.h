// The format settings: the decimal separator that typed numbers are read with.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rtl {

struct FormatSettings {
  char DecimalSeparator = '.';
};

// The settings in force, as they stand.
FormatSettings& CurrentFormatSettings();

// The decimal separator that typed numbers are read with: what every reader of the separator
// asks (conversions read it afresh at every call). A first load left pending (SetPendingLoad)
// runs before, so nothing ever reads a separator older than the user's setting.
char DecimalSeparator();

// Leaves the first load of the settings to `load`, which the next DecimalSeparator() runs, once,
// unless the one who set it runs it earlier; an empty function withdraws it. The desktop layer
// uses it to read the user's settings only once the window has been drawn.
void SetPendingLoad(std::function<void()> load);

// Where the locale's decimal-separator setting comes from: a function giving its text, or
// nothing when it cannot be read. The desktop layer installs it (the user's regional settings,
// else the process locale, through Qt's locale data); without one, or after an empty function,
// the separator is the full stop.
using DecimalSeparatorSource = std::function<std::optional<std::string>()>;
void SetDecimalSeparatorSource(DecimalSeparatorSource source);

// The separator that a setting gives: its one character, or the full stop when the setting is
// empty, longer than one 8-bit character, or could not be read.
char DecimalSeparatorFromSetting(const std::optional<std::string>& setting);

// Loads the settings again from the source; called at start-up and whenever the user's
// regional settings change.
void LoadFormatSettings();

}  // namespace rtl
