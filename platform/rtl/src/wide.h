// Double-width integer steps of the extended arithmetic: the 128-bit product of two 64-bit
// significands and the 64-bit quotient of a 128-bit numerator. Where the compiler has
// unsigned __int128 (64-bit processors) it does them; elsewhere (32-bit processors, or with
// OHM_PORTABLE_WIDE defined, so that this machine can test that way too) they are done in
// 32-bit halves. Both ways are always compiled; tests compare them.
#pragma once

#include <cstdint>

namespace rtl::wide {

struct U128 {
  std::uint64_t hi;
  std::uint64_t lo;
  bool operator==(const U128&) const = default;
};

constexpr U128 MultiplyInHalves(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow = 0xFFFFFFFFULL;
  const std::uint64_t a0 = a & kLow, a1 = a >> 32;
  const std::uint64_t b0 = b & kLow, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & kLow)};
}

// (hi·2^64 + lo) / d for a divisor with its top bit set and hi < d, so that the quotient fits
// in 64 bits; the remainder goes to *remainder. Two steps of 32 bits, each estimated from the
// divisor's upper half and corrected (Knuth's algorithm D, as in Hacker's Delight's divlu).
constexpr std::uint64_t DivideInHalves(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                       std::uint64_t* remainder) {
  constexpr std::uint64_t kBase = 1ULL << 32;
  const std::uint64_t d1 = d >> 32, d0 = d & (kBase - 1);
  const std::uint64_t lo1 = lo >> 32, lo0 = lo & (kBase - 1);
  std::uint64_t q1 = hi / d1;
  std::uint64_t rest = hi - q1 * d1;
  while (q1 >= kBase || q1 * d0 > (rest << 32 | lo1)) {
    --q1;
    rest += d1;
    if (rest >= kBase) break;
  }
  const std::uint64_t middle = (hi << 32 | lo1) - q1 * d;  // below d, taken modulo 2^64
  std::uint64_t q0 = middle / d1;
  rest = middle - q0 * d1;
  while (q0 >= kBase || q0 * d0 > (rest << 32 | lo0)) {
    --q0;
    rest += d1;
    if (rest >= kBase) break;
  }
  *remainder = (middle << 32 | lo0) - q0 * d;
  return q1 << 32 | q0;
}

#if defined(__SIZEOF_INT128__) && !defined(OHM_PORTABLE_WIDE)
inline constexpr bool kNativeWide = true;
__extension__ using Native = unsigned __int128;

constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) {
  const Native p = static_cast<Native>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
}

inline std::uint64_t Divide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                            std::uint64_t* remainder) {
  const Native n = static_cast<Native>(hi) << 64 | lo;
  const auto q = static_cast<std::uint64_t>(n / d);
  *remainder = lo - q * d;  // the true remainder is below d < 2^64: the low words decide it
  return q;
}
#else
inline constexpr bool kNativeWide = false;
constexpr U128 Multiply(std::uint64_t a, std::uint64_t b) { return MultiplyInHalves(a, b); }
inline std::uint64_t Divide(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                            std::uint64_t* remainder) {
  return DivideInHalves(hi, lo, d, remainder);
}
#endif

// The reciprocal of a divisor with its top bit set: ⌊(2^128 − 1) / d⌋ − 2^64.
constexpr std::uint64_t Reciprocal(std::uint64_t d) {
  std::uint64_t remainder = 0;
  return DivideInHalves(~d, ~0ULL, d, &remainder);
}

// The same quotient as Divide, by two multiplications with the divisor's reciprocal (Möller and
// Granlund, "Improved division by invariant integers", 2011, algorithm 4).
constexpr std::uint64_t DivideByReciprocal(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                           std::uint64_t reciprocal, std::uint64_t* remainder) {
  const U128 p = Multiply(reciprocal, hi);
  const std::uint64_t q0 = p.lo + lo;
  std::uint64_t q1 = p.hi + hi + 1 + (q0 < lo ? 1 : 0);
  std::uint64_t r = lo - q1 * d;
  if (r > q0) {
    --q1;
    r += d;
  }
  if (r >= d) {
    ++q1;
    r -= d;
  }
  *remainder = r;
  return q1;
}

}  // namespace rtl::wide
