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

// A normal value: the common case, which takes none of the special cases' tests.
constexpr bool IsNormal(Extended x) {
  return static_cast<unsigned>(x.BiasedExponent() - 1) < 0x7FFEU && (x.significand >> 63) != 0;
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

// What NormalNearest gives where the result is not normal: an encoding no rounding makes.
constexpr Extended kNotNormal{0, 0xFFFF};

// hi (its top bit set) with the bits below it in lo, rounded to 64 bits to nearest, ties to
// even, where the result is normal: the common case of the conversion's settings, without the
// general rounding's cases. (A plain value rather than an optional: one built in memory a
// halfword at a time and read back whole stalls the processor's store forwarding.)
[[gnu::always_inline]] inline Extended NormalNearest(bool negative, std::uint64_t hi,
                                                     std::uint64_t lo, int exponent) {
  if (lo > kLeadingBit || (lo == kLeadingBit && (hi & 1) != 0)) {
    if (++hi == 0) {
      hi = kLeadingBit;
      ++exponent;
    }
  }
  if (exponent < kExtendedRange.min || exponent > kExtendedRange.max) return kNotNormal;
  return Extended{hi, static_cast<std::uint16_t>(SignOf(negative) | (exponent + kExtendedBias))};
}

Extended FiniteProduct(bool negative, Unpacked a, Unpacked b) {
  wide::U128 p = wide::Multiply(a.significand, b.significand);
  int exponent = a.exponent + b.exponent + 1;
  if ((p.hi & kLeadingBit) == 0) {
    p = {p.hi << 1 | p.lo >> 63, p.lo << 1};
    --exponent;
  }
  if (const Extended normal = NormalNearest(negative, p.hi, p.lo, exponent); normal != kNotNormal)
    return normal;
  return Pack(negative,
              round::Round(p.hi, p.lo, exponent, negative, kConversionRounding.precision,
                           kConversionRounding.rounding, kExtendedRange),
              kConversionRounding);
}

}  // namespace

Extended Product(Extended a, Extended b) {
  const bool negative = a.Negative() != b.Negative();
  if (IsNormal(a) && IsNormal(b)) {
    // The common case inline: a normal product.
    wide::U128 p = wide::Multiply(a.significand, b.significand);
    int exponent = a.BiasedExponent() + b.BiasedExponent() - 2 * kExtendedBias + 1;
    if ((p.hi & kLeadingBit) == 0) {
      p = {p.hi << 1 | p.lo >> 63, p.lo << 1};
      --exponent;
    }
    if (const Extended normal = NormalNearest(negative, p.hi, p.lo, exponent); normal != kNotNormal)
      return normal;
    return FiniteProduct(negative, {a.significand, a.BiasedExponent() - kExtendedBias},
                         {b.significand, b.BiasedExponent() - kExtendedBias});
  }
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return kIndefinite;
  if (ka == Kind::kNaN || kb == Kind::kNaN) return NaNResult(a, b);
  if (ka == Kind::kInfinite || kb == Kind::kInfinite) {
    if (ka == Kind::kZero || kb == Kind::kZero) return kIndefinite;
    return negative ? kInfinity.Negated() : kInfinity;
  }
  if (ka == Kind::kZero || kb == Kind::kZero) return {0, SignOf(negative)};
  return FiniteProduct(negative, Unpack(a), Unpack(b));
}

namespace {

// a / b by `divide`, the 128/64-bit division of the significands.
template <typename Divide>
Extended FiniteQuotient(bool negative, Unpacked a, Unpacked b, RoundingSettings settings,
                        Divide divide) {
  // The numerator's significand shifted so that the quotient has exactly 64 bits.
  std::uint64_t hi = a.significand;
  std::uint64_t lo = 0;
  int exponent = a.exponent - b.exponent - 1;
  if (hi >= b.significand) {
    lo = hi << 63;
    hi >>= 1;
    ++exponent;
  }
  std::uint64_t remainder;
  const std::uint64_t q = divide(hi, lo, b.significand, &remainder);
  // What the remainder says about the bits below the quotient: zero, below a half, a half, above.
  const std::uint64_t other = b.significand - remainder;
  const std::uint64_t below = remainder == 0       ? 0
                              : remainder < other  ? 1
                              : remainder == other ? kLeadingBit
                                                   : kLeadingBit | 1;
  if (settings.precision == 64 && settings.rounding == Rounding::kNearest) {
    if (const Extended normal = NormalNearest(negative, q, below, exponent); normal != kNotNormal)
      return normal;
  }
  return Pack(negative,
              round::Round(q, below, exponent, negative, settings.precision, settings.rounding,
                           kExtendedRange),
              settings);
}

template <typename Divide>
Extended QuotientBy(Extended a, Extended b, RoundingSettings settings, Divide divide) {
  const bool negative = a.Negative() != b.Negative();
  if (IsNormal(a) && IsNormal(b)) {
    return FiniteQuotient(negative, {a.significand, a.BiasedExponent() - kExtendedBias},
                          {b.significand, b.BiasedExponent() - kExtendedBias}, settings, divide);
  }
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  if (ka == Kind::kUnsupported || kb == Kind::kUnsupported) return kIndefinite;
  if (ka == Kind::kNaN || kb == Kind::kNaN) return NaNResult(a, b);
  if (ka == kb && (ka == Kind::kZero || ka == Kind::kInfinite)) return kIndefinite;
  if (ka == Kind::kInfinite || kb == Kind::kZero) return negative ? kInfinity.Negated() : kInfinity;
  if (ka == Kind::kZero || kb == Kind::kInfinite) return {0, SignOf(negative)};
  return FiniteQuotient(negative, Unpack(a), Unpack(b), settings, divide);
}

}  // namespace

Extended Quotient(Extended a, Extended b, RoundingSettings settings) {
  return QuotientBy(a, b, settings, wide::Divide);
}

Extended Quotient(Extended a, const Divisor& b) {
  // The significand of a normal divisor; others take the general way.
  if (!IsNormal(b.value)) return Quotient(a, b.value);
  if (IsNormal(a)) {
    // The common case inline: a normal quotient, as FiniteQuotient works it out.
    const bool negative = a.Negative() != b.value.Negative();
    const std::uint64_t d = b.value.significand;
    std::uint64_t hi = a.significand;
    std::uint64_t lo = 0;
    int exponent = a.BiasedExponent() - b.value.BiasedExponent() - 1;
    if (hi >= d) {
      lo = hi << 63;
      hi >>= 1;
      ++exponent;
    }
    std::uint64_t remainder;
    const std::uint64_t q = wide::DivideByReciprocal(hi, lo, d, b.reciprocal, &remainder);
    const std::uint64_t other = d - remainder;
    const std::uint64_t below = remainder == 0       ? 0
                                : remainder < other  ? 1
                                : remainder == other ? kLeadingBit
                                                     : kLeadingBit | 1;
    if (const Extended normal = NormalNearest(negative, q, below, exponent); normal != kNotNormal)
      return normal;
  }
  return QuotientBy(a, b.value, kConversionRounding,
                    [&](std::uint64_t hi, std::uint64_t lo, std::uint64_t d, std::uint64_t* r) {
                      return wide::DivideByReciprocal(hi, lo, d, b.reciprocal, r);
                    });
}

const char* DigitAccumulator::AppendRounded(const char* p, const char* end) {
  round::Integer t{significand_, shift_};
  for (; p != end && IsDigit(*p); ++p) {
    if (t.shift > kLargestShift) continue;  // infinite: the digits are only read
    // Ten times: 68 bits at most, rounded to 64 to nearest, ties to even.
    const wide::U128 times_ten = wide::Multiply(t.significand, 10);
    if (times_ten.hi == 0) {
      t.significand = times_ten.lo;
    } else {
      // 1 to 4 bits past 64; from a significand with its top bit set (every step after the
      // first), ten times it has 3 bits past 64 below 8 · 2^64 and 4 from there.
      const int extra = times_ten.hi >= 5 ? 3 + static_cast<int>(times_ten.hi >> 3)
                                          : 64 - std::countl_zero(times_ten.hi);
      t = {times_ten.hi << (64 - extra) | times_ten.lo >> extra, t.shift + extra};
      // Up when the first bit dropped is set and anything after it, or the last kept bit, is
      // too; worked out without a branch, as the dropped bits are as good as random.
      const std::uint64_t first = times_ten.lo >> (extra - 1) & 1;
      const std::uint64_t rest = (times_ten.lo & ((1ULL << (extra - 1)) - 1)) != 0 ? 1 : 0;
      t.significand += first & (rest | (t.significand & 1));
      if (t.significand == 0) t = {1ULL << 63, t.shift + 1};
    }
    // Plus the digit: only while the digit is not below half a unit in the last place, that
    // is while the shift is at most 4 (a unit of 16 or less); beyond, it rounds back to the same.
    if (t.shift <= 4) {
      const std::uint64_t low = t.significand << t.shift;
      const std::uint64_t high = t.shift == 0 ? 0 : t.significand >> (64 - t.shift);
      const std::uint64_t sum = low + Digit(*p);
      t = round::RoundInteger(high + (sum < low ? 1 : 0), sum);
    }
  }
  significand_ = t.significand;
  shift_ = t.shift > kLargestShift ? kLargestShift + 1 : t.shift;
  return p;
}

}  // namespace rtl
