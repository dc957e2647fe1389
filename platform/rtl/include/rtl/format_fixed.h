// Writing a number with a fixed count of decimals.
#pragma once

#include <string>

#include "rtl/extended.h"

namespace rtl {

// Writes `value` with `decimals` digits after the point (1 to 18), padded with blanks on the
// left to at least `width` characters. Never fails.
//
//  - magnitude below 2^120: fixed form: "-" when the sign bit is set, every integer digit, ".",
//    the decimals, rounded half away from zero on the 18 or 19 significant digits the
//    scaling gives (so large values show those digits followed by zeros);
//  - 2^120 and above: " d.dE+dddd" or "-d.dE+dddd";
//  - "Nan" (also for an encoding the unit rejects), "+Inf", "-Inf".
// The point is always the full stop, whatever the locale. Its arithmetic rounds to 64 bits, to
// nearest, whatever the program's floating-point settings are.
//
// With width 4 and 2 decimals, as the program shows a current (format_fixed_test.cpp):
//   2.2 (the double nearest it)   "2.20"
//   0.125 (an exact tie)          "0.13"    half away from zero
//   the double nearest 2.675      "2.67"    it is 2.674999999999999822..., below the tie
//   the double nearest 0.015      "0.02"    0.01499999999999999944... is 0.015 on the 17
//                                           places the scaling keeps: a tie, so up
//   9.996                         "10.00"   the carry adds an integer digit
//   -0.0                          "-0.00"   the sign bit is shown
//   2^120                         " 1.3E+0036"
//   1e40                          " 1.0E+0040"
//   a NaN                         " Nan"    padded to the width
std::string FormatFixed(Extended value, int width, int decimals);

}  // namespace rtl
