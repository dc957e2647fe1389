// The format settings: the decimal separator that typed numbers are read with.
#pragma once

namespace rtl {

struct FormatSettings {
  char DecimalSeparator = '.';
};

// The settings in force, as they stand. The desktop layer writes the user's separator here at
// start and whenever the user changes it; until then it is the full stop.
FormatSettings& CurrentFormatSettings();

// The decimal separator that typed numbers are read with: what every reader of the separator
// asks (conversions read it afresh at every call).
char DecimalSeparator();

}  // namespace rtl
