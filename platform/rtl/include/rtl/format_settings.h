// The format settings: the decimal separator that typed numbers are read with.
#pragma once

#include <functional>

namespace rtl {

struct FormatSettings {
  char DecimalSeparator = '.';
};

// The settings in force, as they stand. The desktop layer writes the user's separator here at
// start and whenever the user changes it; until then it is the full stop.
FormatSettings& CurrentFormatSettings();

// The decimal separator that typed numbers are read with: what every reader of the separator
// asks (conversions read it afresh at every call). A first read left pending (SetPendingLoad)
// runs before, so nothing ever reads a separator older than the user's setting.
char DecimalSeparator();

// Leaves the first read of the user's separator to `load`, which the next DecimalSeparator()
// runs, once, unless the one who set it runs it earlier; an empty function withdraws it. The
// desktop layer uses it to read the user's settings only once the window has been drawn.
void SetPendingLoad(std::function<void()> load);

}  // namespace rtl
