// The conversion's two ways to a value, for the tests: digits gathered exactly in an integer
// while they fit (with the exact cases that need no rounding at all), and the accumulator in
// the unit, which rounds every step. Both give the same value, since the exact way builds the
// value the unit would; with exact gathering off, every text takes the unit's way from its
// first digit, so a table of texts can show that.
#pragma once

namespace rtl {

void SetExactGathering(bool on);  // on by default

}  // namespace rtl
