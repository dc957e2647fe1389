// The one rounding step of the numeric core: an exact (or sticky) binary result rounded to a
// precision and a format's exponent range, as the unit rounds a result or a store.
#pragma once

#include <bit>
#include <cstdint>

#include "rtl/extended.h"

namespace rtl::round {

// The exponents of a normal value's leading bit; below `min` values are subnormal.
struct Range {
  int min;
  int max;
};

// kept × 2^(exponent − precision + 1): the rounded significand, its leading bit clear only for
// a subnormal result (exponent is then the range's minimum), and whether it overflowed the range.
struct Rounded {
  std::uint64_t kept;
  int exponent;
  bool overflow;
};

// Rounds W × 2^(exponent − 127), where W = hi·2^64 + lo has its top bit set and lo's lowest bit
// stands for anything nonzero below it, to `precision` bits (1 to 64) under `rounding`: once,
// at the bit that the precision or, below the range, the subnormal spacing leaves last.
inline Rounded Round(std::uint64_t hi, std::uint64_t lo, int exponent, bool negative, int precision,
                     Rounding rounding, Range range) {
  int shift = 128 - precision;  // bits of W below the kept ones: 64 to 127 for a normal result
  if (exponent < range.min) {
    shift += range.min - exponent;
    exponent = range.min;
  }
  // The bits dropped, against half a unit of the last kept bit: 0 none, 1 less, 2 half, 3 more.
  std::uint64_t kept = 0;
  int rest;
  if (shift == 64) {
    kept = hi;
    rest = lo == 0 ? 0 : lo < (1ULL << 63) ? 1 : lo == (1ULL << 63) ? 2 : 3;
  } else if (shift < 128) {
    const int s = shift - 64;
    kept = hi >> s;
    const std::uint64_t dropped = hi & ((1ULL << s) - 1);
    const std::uint64_t half = 1ULL << (s - 1);
    rest = dropped > half   ? 3
           : dropped < half ? (dropped != 0 || lo != 0 ? 1 : 0)
           : lo != 0        ? 3
                            : 2;
  } else if (shift == 128) {
    rest = hi == (1ULL << 63) && lo == 0 ? 2 : 3;
  } else {
    rest = 1;
  }
  bool up = false;
  switch (rounding) {
    case Rounding::kNearest: up = rest == 3 || (rest == 2 && (kept & 1) != 0); break;
    case Rounding::kDown: up = rest != 0 && negative; break;
    case Rounding::kUp: up = rest != 0 && !negative; break;
    case Rounding::kTowardZero: break;
  }
  if (up) {
    ++kept;
    // A carry out of the precision: one bit more, so one exponent up.
    if (precision == 64 ? kept == 0 : kept == 1ULL << precision) {
      kept = 1ULL << (precision - 1);
      ++exponent;
    }
  }
  return {kept, exponent, exponent > range.max};
}

// Whether an overflow gives an infinity, or else the largest finite value, of the value's sign.
constexpr bool OverflowIsInfinite(bool negative, Rounding rounding) {
  switch (rounding) {
    case Rounding::kNearest: return true;
    case Rounding::kDown: return negative;
    case Rounding::kUp: return !negative;
    case Rounding::kTowardZero: return false;
  }
  return true;
}

// A nonnegative integer of up to 128 bits rounded to 64 significant bits, to nearest, ties to
// even: significand × 2^shift.
struct Integer {
  std::uint64_t significand;
  int shift;
};

inline Integer RoundInteger(std::uint64_t hi, std::uint64_t lo) {
  if (hi == 0) return {lo, 0};
  const int zeros = std::countl_zero(hi);
  const std::uint64_t top = hi << zeros | (zeros == 0 ? 0 : lo >> (64 - zeros));
  const Rounded r =
      Round(top, lo << zeros, 127 - zeros, false, 64, Rounding::kNearest, Range{0, 1 << 20});
  return {r.kept, r.exponent - 63};
}

}  // namespace rtl::round
