// Scaling an extended value by a power of ten.
#pragma once

#include <array>
#include <cstdint>

#include "rtl/extended.h"

namespace rtl {

// 10^0 .. 10^18, the powers of ten that a 64-bit unsigned integer holds.
inline constexpr std::array<std::uint64_t, 19> kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, 19> powers{};
  std::uint64_t p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

// value × 10^p for p >= 0, value / 10^-p for p < 0, each step rounded to 64 bits, to nearest.
// For |p| in 1..5119 the magnitude n is split into a = n mod 32, b = (n div 32) mod 16 and
// c = n div 512 and the value is scaled by 10^a, then 10^(32 b), then 10^(512 c), skipping a
// factor whose part is zero (past the first). p <= -5120 gives zero, p >= 5120 infinity.
Extended ScaleByPowerOfTen(Extended value, std::int64_t p);

// The same for an integer value: ScaleByPowerOfTen(FromInteger(n), p), by shorter ways where the
// product is an exact integer or one division makes the only rounding.
Extended ScaleInteger(std::uint64_t n, std::int64_t p);

// The 56 factors, each the extended value nearest to the power of ten it stands for.
struct PowerOfTenTables {
  Extended units[32];        // 10^0 .. 10^31 (exact up to 10^27)
  Extended thirty_two[16];   // 10^0, 10^32, 10^64 .. 10^480
  Extended five_twelve[10];  // 10^0, 10^512, 10^1024 .. 10^4608
};
const PowerOfTenTables& PowersOfTen();

// 10^0 .. 10^31 as divisors (rtl/extended.h), for dividing by them without a division.
const Divisor& UnitDivisor(int exponent);

}  // namespace rtl
