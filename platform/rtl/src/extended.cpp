#include "rtl/extended.h"

#include "rounding.h"
#include "wide.h"

namespace rtl {
namespace {

constexpr std::uint64_t kLeadingBit = 1ULL << 63;
constexpr std::uint64_t kQuietBit = 1ULL << 62;

constexpr std::uint16_t SignOf(bool negative) { return negative ? 0x8000 : 0; }

// A finite nonzero operand: significand × 2^(exponent − 63), its leading bit set.
struct Unpacked {
  std::uint64_t significand;
  int exponent;
};

Unpacked Unpack(Extended x) {
  const int biased = x.BiasedExponent();
  const int zeros = std::countl_zero(x.significand);
  return {x.significand << zeros, (biased == 0 ? 1 : biased) - kExtendedBias - zeros};
}

// The NaN that the unit gives for an operation on NaN operands: a quiet one before a
// signalling one; of two alike, the larger significand, and of equal ones the positive.
Extended NaNResult(Extended a, Extended b) {
  const auto quiet = [](Extended x) {
    return Extended{x.significand | kQuietBit, x.sign_exponent};
  };
  if (KindOf(a) != Kind::kNaN) return quiet(b);
  if (KindOf(b) != Kind::kNaN) return quiet(a);
  const bool a_quiet = (a.significand & kQuietBit) != 0;
  const bool b_quiet = (b.significand & kQuietBit) != 0;
  if (a_quiet != b_quiet) return a_quiet ? a : b;
  if (a.significand != b.significand) return quiet(a.significand > b.significand ? a : b);
  return quiet(a.Negative() ? b : a);
}

constexpr round::Range kExtendedRange{-16382, 16383};

Extended Pack(bool negative, const round::Rounded& r, RoundingSettings settings) {
  if (r.overflow) {
    if (!round::OverflowIsInfinite(negative, settings.rounding)) {
      // The largest finite value of the precision.
      const std::uint64_t largest = ~0ULL << (64 - settings.precision);
      return {largest, static_cast<std::uint16_t>(SignOf(negative) | 0x7FFE)};
    }
    return negative ? kInfinity.Negated() : kInfinity;
  }
  const std::uint64_t significand = r.kept << (64 - settings.precision);
  if (significand == 0) return {0, SignOf(negative)};
  const int biased = (significand & kLeadingBit) != 0 ? r.exponent + kExtendedBias : 0;
  return {significand, static_cast<std::uint16_t>(SignOf(negative) | biased)};
}

}  // namespace

Extended Product(Extended a, Extended b) {
  const bool negative = a.Negative() != b.Negative();
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return kIndefinite;
  if (ka == Kind::kNaN || kb == Kind::kNaN) return NaNResult(a, b);
  if (ka == Kind::kInfinite || kb == Kind::kInfinite) {
    if (ka == Kind::kZero || kb == Kind::kZero) return kIndefinite;
    return negative ? kInfinity.Negated() : kInfinity;
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return {0, SignOf(negative)};
  const Unpacked ua = Unpack(a);
  const Unpacked ub = Unpack(b);
  wide::U128 p = wide::Multiply(ua.significand, ub.significand);
  int exponent = ua.exponent + ub.exponent + 1;
  if ((p.hi & kLeadingBit) == 0) {
    p = {p.hi << 1 | p.lo >> 63, p.lo << 1};
    --exponent;
  }
  return Pack(negative,
              round::Round(p.hi, p.lo, exponent, negative, kConversionRounding.precision,
                           kConversionRounding.rounding, kExtendedRange),
              kConversionRounding);
}

Extended Quotient(Extended a, Extended b, RoundingSettings settings) {
  const bool negative = a.Negative() != b.Negative();
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return kIndefinite;
  if (ka == Kind::kNaN || kb == Kind::kNaN) return NaNResult(a, b);
  if (ka == kb && (ka == Kind::kZero || ka == Kind::kInfinite)) return kIndefinite;
  if (ka == Kind::kInfinite || kb == Kind::kZero) return negative ? kInfinity.Negated() : kInfinity;
  if (ka == Kind::kZero || kb == Kind::kInfinite) return {0, SignOf(negative)};
  const Unpacked ua = Unpack(a);
  const Unpacked ub = Unpack(b);
  // The numerator's significand shifted so that the quotient has exactly 64 bits.
  std::uint64_t hi = ua.significand;
  std::uint64_t lo = 0;
  int exponent = ua.exponent - ub.exponent - 1;
  if (hi >= ub.significand) {
    lo = hi << 63;
    hi >>= 1;
    ++exponent;
  }
  std::uint64_t remainder;
  const std::uint64_t q = wide::Divide(hi, lo, ub.significand, &remainder);
  // What the remainder says about the bits below the quotient: zero, below a half, a half, above.
  const std::uint64_t other = ub.significand - remainder;
  const std::uint64_t below = remainder == 0       ? 0
                              : remainder < other  ? 1
                              : remainder == other ? kLeadingBit
                                                   : kLeadingBit | 1;
  return Pack(negative,
              round::Round(q, below, exponent, negative, settings.precision, settings.rounding,
                           kExtendedRange),
              settings);
}

std::uint64_t RoundToInteger(Extended x) {
  if (KindOf(x) == Kind::kZero) return 0;
  const Unpacked u = Unpack(x);
  if (u.exponent >= 63) return u.significand;  // below 2^64: the exponent is 63 at most
  if (u.exponent < -1) return 0;               // below one half
  if (u.exponent == -1) return u.significand > kLeadingBit ? 1 : 0;  // one half: to even, 0
  const int dropped = 63 - u.exponent;                               // 1 to 63
  const std::uint64_t kept = u.significand >> dropped;
  const std::uint64_t rest = u.significand & ((1ULL << dropped) - 1);
  const std::uint64_t half = 1ULL << (dropped - 1);
  return kept + (rest > half || (rest == half && (kept & 1) != 0) ? 1 : 0);
}

int BinaryExponent(Extended x) { return Unpack(x).exponent; }

void DigitAccumulator::AppendRounded(unsigned digit) {
  constexpr int kInfiniteShift = 16384 - 64 + 1;  // 2^64 × 2^16320 is 2^16384: past the range
  if (shift_ >= kInfiniteShift) return;
  // Ten times: 68 bits at most, rounded to 64.
  const wide::U128 times_ten = wide::Multiply(significand_, 10);
  round::Integer t = round::RoundInteger(times_ten.hi, times_ten.lo);
  t.shift += shift_;
  // Plus the digit: only while the digit is not below half a unit in the last place, that is
  // while the shift is at most 4 (a unit of 16 or less); beyond, it rounds back to the same.
  if (t.shift <= 4) {
    const std::uint64_t low = t.significand << t.shift;
    const std::uint64_t high = t.shift == 0 ? 0 : t.significand >> (64 - t.shift);
    const std::uint64_t sum = low + digit;
    const round::Integer s = round::RoundInteger(high + (sum < low ? 1 : 0), sum);
    t = s;
  }
  significand_ = t.significand;
  shift_ = t.shift + 64 - 1 > 16383 ? kInfiniteShift : t.shift;
}

Extended DigitAccumulator::Value() const {
  if (shift_ > 16383 - 63) return kInfinity;
  const Extended integer = FromInteger(significand_);
  if (significand_ == 0) return integer;
  return {integer.significand, static_cast<std::uint16_t>(integer.sign_exponent + shift_)};
}

}  // namespace rtl
