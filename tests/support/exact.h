// Exact views of floating-point values: their stored bits, built, compared and printed, for the
// tests, the fuzz targets and the reference model alike.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "rtl/extended.h"

namespace exact {

inline std::uint64_t BitsOf(double x) { return std::bit_cast<std::uint64_t>(x); }

// The extended value significand × 2^exponent, exactly: the significand must be nonzero and the
// value normal.
inline rtl::Extended Ext(std::uint64_t significand, int exponent, bool negative = false) {
  const int zeros = std::countl_zero(significand);
  const int biased = rtl::kExtendedBias + 63 - zeros + exponent;
  return {significand << zeros,
          static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (biased & 0x7FFF))};
}

// The largest finite extended value.
inline constexpr rtl::Extended kLargestExtended{~0ULL, 0x7FFE};

// The same value in the same encoding: the sign of zero counts, NaNs compare by their bits.
inline bool Same(rtl::Extended a, rtl::Extended b) { return a == b; }
inline bool Same(double a, double b) { return BitsOf(a) == BitsOf(b); }
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// A value in hexadecimal ("0x8p-3").
inline std::string Hex(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", x);
  return buffer;
}

// significand × 2^exponent in hexadecimal, or the kind of value: "0xc000000000000000p-62".
inline std::string Hex(rtl::Extended x) {
  const char* sign = x.Negative() ? "-" : "";
  switch (rtl::KindOf(x)) {
    case rtl::Kind::kZero: return std::string(sign) + "0";
    case rtl::Kind::kInfinite: return std::string(sign) + "inf";
    case rtl::Kind::kNaN: return std::string(sign) + "nan";
    case rtl::Kind::kUnsupported: return "unsupported";
    case rtl::Kind::kFinite: break;
  }
  const int biased = x.BiasedExponent();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s0x%016llxp%+d", sign,
                static_cast<unsigned long long>(x.significand),
                (biased == 0 ? 1 : biased) - rtl::kExtendedBias - 63);
  return buffer;
}

// A value in hexadecimal with its stored bits: "0xc000000000000000p-62 [4000:c000000000000000]".
inline std::string Bits(rtl::Extended x) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, " [%04x:%016llx]", x.sign_exponent,
                static_cast<unsigned long long>(x.significand));
  return Hex(x) + buffer;
}

inline std::string Bits(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a [%016llx]", x,
                static_cast<unsigned long long>(BitsOf(x)));
  return buffer;
}

template <typename T>
std::string Bits(const std::optional<T>& x) {
  return x ? Bits(*x) : std::string("failure");
}

}  // namespace exact

namespace rtl {
// How GoogleTest prints an extended value.
inline void PrintTo(const Extended& x, std::ostream* os) { *os << exact::Bits(x); }
}  // namespace rtl
