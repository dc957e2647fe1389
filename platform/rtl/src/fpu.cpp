#include "rtl/fpu.h"

#include <bit>

#include "rounding.h"
#include "rtl/exceptions.h"

namespace rtl {
namespace {

// The program's settings. One thread runs all the arithmetic, so a plain variable does.
std::uint16_t g_control_word = kDefault8087CW;

// Raises the EMathError for the first of the `conditions` (exception bits) that `control_word`
// leaves unmasked: invalid operation, then division by zero, then overflow.
void RaiseUnmasked(std::uint16_t conditions, std::uint16_t control_word) {
  const auto raised = static_cast<std::uint16_t>(conditions & ~control_word & kFpuAllExceptions);
  if (raised == 0) return;
  if (raised & kFpuInvalid) throw EInvalidOp("Invalid floating point operation");
  if (raised & kFpuZeroDivide) throw EZeroDivide("Floating point division by zero");
  if (raised & kFpuOverflow) throw EOverflow("Floating point overflow");
}

constexpr std::uint64_t kDoubleQuietNaN = 0x7FF8000000000000ULL;
constexpr std::uint64_t kDoubleSign = 0x8000000000000000ULL;
constexpr std::uint64_t kDoubleInfinity = 0x7FF0000000000000ULL;
constexpr std::uint64_t kDoubleLargest = 0x7FEFFFFFFFFFFFFFULL;

constexpr std::uint64_t kQuietBit = 1ULL << 62;

constexpr bool IsSignallingNaN(Extended x) {
  return KindOf(x) == Kind::kNaN && (x.significand & kQuietBit) == 0;
}

}  // namespace

void Set8087CW(std::uint16_t control_word) { g_control_word = control_word; }

std::uint16_t Get8087CW() { return g_control_word; }

RoundingSettings RoundingOf(std::uint16_t control_word) {
  constexpr int kPrecision[4] = {24, 64, 53, 64};  // the reserved 01 computes as 11
  return {kPrecision[(control_word >> 8) & 3], static_cast<Rounding>((control_word >> 10) & 3)};
}

double StoreDouble(Extended value) {
  const std::uint16_t cw = g_control_word;
  const std::uint64_t sign = value.Negative() ? kDoubleSign : 0;
  std::uint64_t bits = 0;
  switch (KindOf(value)) {
    case Kind::kZero: bits = sign; break;
    case Kind::kInfinite: bits = sign | kDoubleInfinity; break;
    case Kind::kUnsupported:
      RaiseUnmasked(kFpuInvalid, cw);
      bits = kDoubleSign | kDoubleQuietNaN;
      break;
    case Kind::kNaN:
      // The upper fraction bits carry over, and the NaN becomes quiet.
      if (IsSignallingNaN(value)) RaiseUnmasked(kFpuInvalid, cw);
      bits = sign | kDoubleQuietNaN | (value.significand & 0x7FFFFFFFFFFFFFFFULL) >> 11;
      break;
    case Kind::kFinite: {
      const int zeros = std::countl_zero(value.significand);
      const int biased = value.BiasedExponent();
      const int exponent = (biased == 0 ? 1 : biased) - kExtendedBias - zeros;
      const Rounding rounding = RoundingOf(cw).rounding;
      const round::Rounded r =
          round::Round(value.significand << zeros, 0, exponent, value.Negative(), 53, rounding,
                       round::Range{-1022, 1023});
      if (r.overflow) {
        RaiseUnmasked(kFpuOverflow, cw);
        bits = sign | (round::OverflowIsInfinite(value.Negative(), rounding) ? kDoubleInfinity
                                                                             : kDoubleLargest);
      } else if ((r.kept >> 52) != 0) {
        bits = sign | static_cast<std::uint64_t>(r.exponent + 1023) << 52 |
               (r.kept & 0xFFFFFFFFFFFFFULL);
      } else {
        bits = sign | r.kept;  // subnormal or zero
      }
      break;
    }
  }
  return std::bit_cast<double>(bits);
}

Extended Divide(double u, double r) {
  const std::uint16_t cw = g_control_word;
  Extended dividend(u);
  const Extended divisor(r);
  const Kind ku = KindOf(dividend);
  const Kind kr = KindOf(divisor);
  // Tested before dividing, so that a failure leaves nothing behind. Quiet NaNs pass quietly.
  std::uint16_t conditions = 0;
  if (IsSignallingNaN(dividend) || IsSignallingNaN(divisor) ||
      (ku == kr && (ku == Kind::kZero || ku == Kind::kInfinite))) {
    conditions |= kFpuInvalid;
  } else if (kr == Kind::kZero && ku == Kind::kFinite) {
    conditions |= kFpuZeroDivide;
  }
  if (conditions != 0) RaiseUnmasked(conditions, cw);
  // Loading u into the unit makes a signalling NaN quiet before the division sees it.
  if (ku == Kind::kNaN) dividend.significand |= kQuietBit;
  return Quotient(dividend, divisor, RoundingOf(cw));
}

}  // namespace rtl
