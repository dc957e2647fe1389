// The 80-bit extended format of the x87 unit, computed in integers: the values the numeric core
// works with and the few operations it builds them by, each rounded as the unit rounds it. No
// floating-point hardware takes part, so every processor gives the same bits.
#pragma once

#include <bit>
#include <cstdint>

namespace rtl {

// A value as the unit stores it in memory: a 64-bit significand whose leading (integer) bit is
// explicit, and the sign with a 15-bit exponent biased by 16383.
//
//   biased 1..0x7FFE, leading bit 1    normal: significand × 2^(biased − 16383 − 63)
//   biased 0                           zero, or subnormal: significand × 2^(1 − 16383 − 63)
//   biased 0x7FFF, 0x8000000000000000  infinity
//   biased 0x7FFF, leading bit 1       NaN, quiet when bit 62 is set as well
// Any other bits are an encoding that the unit rejects as an operand (an invalid operation).
//
// Values compare equal when their bits are equal: the zeros' signs count, NaNs compare by bits.
struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;

  constexpr Extended() = default;
  constexpr Extended(std::uint64_t significand_bits, std::uint16_t sign_and_exponent)
      : significand(significand_bits), sign_exponent(sign_and_exponent) {}
  // The double widened, exactly (a signalling NaN stays one).
  constexpr Extended(double value);  // NOLINT(google-explicit-constructor): widening is exact

  bool operator==(const Extended&) const = default;

  constexpr bool Negative() const { return (sign_exponent & 0x8000) != 0; }
  constexpr int BiasedExponent() const { return sign_exponent & 0x7FFF; }
  constexpr Extended Negated() const {
    return {significand, static_cast<std::uint16_t>(sign_exponent ^ 0x8000)};
  }
  constexpr Extended Magnitude() const {
    return {significand, static_cast<std::uint16_t>(sign_exponent & 0x7FFF)};
  }
};

inline constexpr int kExtendedBias = 16383;
inline constexpr Extended kInfinity{0x8000000000000000ULL, 0x7FFF};
// What an invalid operation gives while it is masked: the unit's "indefinite" quiet NaN.
inline constexpr Extended kIndefinite{0xC000000000000000ULL, 0xFFFF};

enum class Kind { kZero, kFinite, kInfinite, kNaN, kUnsupported };
constexpr Kind KindOf(Extended x) {
  const bool leading = (x.significand >> 63) != 0;
  switch (x.BiasedExponent()) {
    case 0x7FFF:
      if (!leading) return Kind::kUnsupported;
      return (x.significand << 1) == 0 ? Kind::kInfinite : Kind::kNaN;
    case 0: return x.significand == 0 ? Kind::kZero : Kind::kFinite;
    default: return leading ? Kind::kFinite : Kind::kUnsupported;
  }
}

// How a result is rounded: to `precision` significand bits (24, 53 or 64) by `rounding`, the
// rounding control's own numbering.
enum class Rounding : std::uint8_t { kNearest = 0, kDown = 1, kUp = 2, kTowardZero = 3 };
struct RoundingSettings {
  int precision = 64;
  Rounding rounding = Rounding::kNearest;
};
// What the conversion and the formatting compute under: 64 bits, to nearest, ties to even.
inline constexpr RoundingSettings kConversionRounding{};

// a × b and a / b, each rounded once by `settings` within the extended exponent range: past it
// an infinity (or, rounding towards zero, the largest finite value), below it a subnormal or a
// zero. Invalid operands and operations (0 × ∞, 0 / 0, ∞ / ∞, unsupported encodings) give the
// indefinite NaN, NaN operands a quiet NaN as the unit picks it; x / 0 gives an infinity. No
// condition is signalled: callers test for the ones they must raise.
Extended Product(Extended a, Extended b);
Extended Quotient(Extended a, Extended b, RoundingSettings settings = kConversionRounding);

// A constant divisor with its significand's reciprocal at hand, ⌊(2^128 − 1) / significand⌋ −
// 2^64, so that dividing by it takes multiplications only: the same quotient, rounded to 64 bits
// to nearest. The powers of ten are held this way (power_of_ten.h).
struct Divisor {
  Extended value;
  std::uint64_t reciprocal;
};
Extended Quotient(Extended a, const Divisor& b);

// An unsigned integer, exactly.
constexpr Extended FromInteger(std::uint64_t n) {
  if (n == 0) return {};
  const int zeros = std::countl_zero(n);
  return {n << zeros, static_cast<std::uint16_t>(kExtendedBias + 63 - zeros)};
}

// The binary exponent e of a finite nonzero value: 2^e <= |x| < 2^(e+1).
constexpr int BinaryExponent(Extended x) {
  const int biased = x.BiasedExponent();
  if ((x.significand >> 63) != 0 && biased != 0) return biased - kExtendedBias;  // normal
  return (biased == 0 ? 1 : biased) - kExtendedBias - std::countl_zero(x.significand);
}

// A finite value in [0, 2^64) to the nearest integer, ties to even (the unit's round to integer
// under the conversion's settings).
constexpr std::uint64_t RoundToInteger(Extended x) {
  if (KindOf(x) == Kind::kZero) return 0;
  const int exponent = BinaryExponent(x);
  const std::uint64_t significand = x.significand << std::countl_zero(x.significand);
  if (exponent >= 63) return significand;  // below 2^64: the exponent is 63 at most
  if (exponent < -1) return 0;             // below one half
  if (exponent == -1) return significand > 1ULL << 63 ? 1 : 0;  // one half: to even, 0
  const int dropped = 63 - exponent;                            // 1 to 63
  const std::uint64_t kept = significand >> dropped;
  const std::uint64_t rest = significand & ((1ULL << dropped) - 1);
  const std::uint64_t half = 1ULL << (dropped - 1);
  return kept + (rest > half || (rest == half && (kept & 1) != 0) ? 1 : 0);
}

// The conversion's accumulator: a nonnegative integer that each digit multiplies by ten and then
// adds to, each of the two operations rounded to 64 bits, to nearest, ties to even. It is exact
// while below 2^64, and stays infinite once a step overflowed the extended range.
class DigitAccumulator {
 public:
  // Takes the digits from p on; returns where they end.
  const char* Append(const char* p, const char* end) {
    if (shift_ == 0) {
      // Exact: gathered in a register while ten times it plus a digit stays below 2^64.
      std::uint64_t n = significand_;
      for (; p != end && IsDigit(*p) && n <= kExactBelow; ++p) n = n * 10 + Digit(*p);
      significand_ = n;
    }
    return p != end && IsDigit(*p) ? AppendRounded(p, end) : p;
  }

  // Whether the value is still the exact integer Integer(), below 2^64.
  bool IsInteger() const { return shift_ == 0; }
  std::uint64_t Integer() const { return significand_; }

  Extended Value() const {
    if (shift_ == 0) return FromInteger(significand_);
    if (shift_ > kLargestShift) return kInfinity;
    return {significand_, static_cast<std::uint16_t>(kExtendedBias + 63 + shift_)};
  }

 private:
  static constexpr std::uint64_t kExactBelow = (~0ULL - 9) / 10;
  // The largest shift of a finite value: 2^64 × 2^16320 is 2^16384, past the range.
  static constexpr int kLargestShift = 16383 - 63;
  static constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static constexpr unsigned Digit(char c) { return static_cast<unsigned>(c - '0'); }
  const char* AppendRounded(const char* p, const char* end);

  std::uint64_t significand_ = 0;  // the value is significand_ × 2^shift_, the leading bit set
  int shift_ = 0;                  // when shift_ is above 0; infinite above kLargestShift
};

constexpr Extended::Extended(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & 0xFFFFFFFFFFFFFULL;
  if (biased == 0x7FF) {
    significand = 0x8000000000000000ULL | fraction << 11;
    sign_exponent = static_cast<std::uint16_t>(sign | 0x7FFF);
  } else if (biased != 0) {
    significand = 0x8000000000000000ULL | fraction << 11;
    sign_exponent = static_cast<std::uint16_t>(sign | (biased - 1023 + kExtendedBias));
  } else if (fraction != 0) {
    // Subnormal doubles are normal extended values: fraction × 2^-1074.
    const int zeros = std::countl_zero(fraction);
    significand = fraction << zeros;
    sign_exponent = static_cast<std::uint16_t>(sign | (63 - zeros - 1074 + kExtendedBias));
  } else {
    sign_exponent = sign;
  }
}

}  // namespace rtl
