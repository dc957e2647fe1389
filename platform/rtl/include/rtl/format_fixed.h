// Writing a number with a fixed count of decimals.
#pragma once

#include <string>

#include "rtl/fpu.h"

namespace rtl {

// Writes `value` with `decimals` digits after the point (1 to 18), padded with blanks on the
// left to at least `width` characters. Never fails.
//
//  - magnitude below 2^120: fixed form: "-" when the sign bit is set, every integer digit, ".",
//    the decimals, rounded half away from zero on the 18 or 19 significant digits the
//    scaling gives (so large values show those digits followed by zeros);
//  - 2^120 and above: " d.dE+dddd" or "-d.dE+dddd";
//  - "Nan", "+Inf", "-Inf".
// The point is always the full stop, whatever the locale.
std::string FormatFixed(Extended value, int width, int decimals);

}  // namespace rtl
