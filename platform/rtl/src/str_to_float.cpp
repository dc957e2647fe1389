#include "rtl/str_to_float.h"

#include "str_to_float_paths.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "rtl/power_of_ten.h"

namespace rtl {
namespace {

// Exponent digits are taken only while the exponent read so far is below this, so every
// magnitude up to 4999 is read whole and 5000 or more leaves a digit over.
constexpr std::int64_t kExponentDigitLimit = 500;

// Digits are gathered in an integer while it is below this, so that one more stays below 10^19.
constexpr std::uint64_t kExactLimit = 1'000'000'000'000'000'000ULL;
constexpr std::uint64_t kTwoTo63 = 1ULL << 63;
constexpr std::int64_t kExactDivisors = 28;  // 10^0 .. 10^27 are exact in the extended format

// Whether digits are gathered exactly before the unit takes over (str_to_float_paths.h).
bool g_exact_gathering = true;

constexpr bool IsBlank(char c) { return c == ' '; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The gathered integer (below 10^19) as an extended value, once the conversion's settings are
// loaded: the barrier keeps the conversion, whose last step above 2^63 rounds by the settings,
// from being moved ahead of them.
inline Extended LoadExact(std::uint64_t exact) {
  asm volatile("" : "+r"(exact));
  return static_cast<Extended>(exact);
}

[[noreturn]] void Fail(std::string_view text) {
  // The message quotes at most a screenful of the text; a field may hold megabytes.
  constexpr std::size_t kQuoted = 64;
  std::string quoted(text.substr(0, kQuoted));
  if (text.size() > kQuoted) quoted += "...";
  throw EConvertError("'" + quoted + "' is not a valid floating point value");
}

// The accumulator: times ten, plus the digit, each rounded to 64 bits.
//
// The digits are gathered exactly in an integer while they stay below 10^19: the accumulator is
// exact below 2^64, so this is the value the unit would build. From the digit that would pass
// that, the unit takes over under the conversion's settings and rounds every step.
class Accumulator {
 public:
  Accumulator() {
    if (!g_exact_gathering) EnterUnit();
  }

  const char* Gather(const char* p, const char* end) {
    if (!in_unit_) {
      while (p != end && IsDigit(*p) && exact_ < kExactLimit) {
        exact_ = exact_ * 10 + static_cast<unsigned>(*p - '0');
        ++p;
      }
      if (p == end || !IsDigit(*p)) return p;
      EnterUnit();
    }
    Extended a = value_;
    for (; p != end && IsDigit(*p) && a < kDigitsNoLongerCount; ++p) {
      a = a * 10.0L + static_cast<Extended>(*p - '0');
    }
    // From 2^65 on, ten times the accumulator (2^68 or more) is a multiple of at least 2^5, its
    // unit in the last place, after its rounding, so adding a digit (at most 9, below half of
    // that) rounds back to it: each further digit only multiplies by ten.
    for (; p != end && IsDigit(*p); ++p) a *= 10.0L;
    value_ = a;
    return p;
  }

  // The gathered value scaled by 10^scale and given its sign, or EConvertError for `text` if
  // anything overflowed.
  Extended Scaled(std::int64_t scale, bool negative, std::string_view text) {
    if (!in_unit_) {
      // Exact cases need no rounding and so no settings: an integer below 2^63 (loaded
      // exactly), times a power of ten that keeps it there.
      std::uint64_t product = exact_;
      if (scale >= 0 && scale < static_cast<std::int64_t>(kIntegerPowersOfTen.size()) &&
          !__builtin_mul_overflow(exact_, kIntegerPowersOfTen[static_cast<std::size_t>(scale)],
                                  &product) &&
          product < kTwoTo63) {
        const auto value = static_cast<Extended>(static_cast<std::int64_t>(product));
        return negative ? -value : value;
      }
      // A short decimal fraction: one division by an exact power of ten, one rounding, and
      // nothing that could overflow.
      if (scale < 0 && scale > -kExactDivisors && exact_ < kTwoTo63) {
        FpuScope scope(kAllMasked8087CW);
        Extended value = LoadExact(exact_) / PowersOfTen().units[static_cast<std::size_t>(-scale)];
        if (negative) value = -value;
        KeepInUnit(value);
        return value;
      }
      EnterUnit();
    }
    // The sticky overflow test, once, when the value is complete. An overflow while gathering
    // digits leaves an infinite accumulator, and one while scaling an infinite product; neither
    // can come back from infinity, so these two tests are the unit's sticky flag, even where a
    // scale of -5120 or less then replaces the value by zero.
    const bool digits_overflowed = std::isinf(value_);
    Extended value = ScaleByPowerOfTen(value_, scale);
    if (negative) value = -value;
    KeepInUnit(value);
    if (digits_overflowed || std::isinf(value)) Fail(text);
    return value;
  }

 private:
  static constexpr Extended kDigitsNoLongerCount = 0x1p65L;

  void EnterUnit() {
    scope_.emplace(kAllMasked8087CW);
    value_ = LoadExact(exact_);
    in_unit_ = true;
  }

  std::optional<FpuScope> scope_;  // the conversion's settings, from the first rounding step on
  std::uint64_t exact_ = 0;
  Extended value_ = 0.0L;
  bool in_unit_ = false;
};

}  // namespace

void SetExactGathering(bool on) { g_exact_gathering = on; }

Extended StrToFloat(std::string_view text) { return StrToFloat(text, DecimalSeparator()); }

Extended StrToFloat(std::string_view text, char decimal_separator) {
  const char* p = text.data();
  const char* const end = p + text.size();

  while (p != end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }

  Accumulator accumulator;
  const char* const integer_start = p;
  p = accumulator.Gather(p, end);
  bool mantissa = p != integer_start;
  std::int64_t fraction_digits = 0;
  if (p != end && *p == decimal_separator) {
    mantissa = true;
    ++p;
    const char* const fraction_start = p;
    p = accumulator.Gather(p, end);
    fraction_digits = p - fraction_start;
  }
  if (!mantissa) Fail(text);

  std::int64_t exponent = 0;
  if (p != end && (*p == 'E' || *p == 'e')) {
    ++p;
    bool exponent_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exponent_negative = *p == '-';
      ++p;
    }
    while (p != end && IsDigit(*p) && exponent < kExponentDigitLimit) {
      exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (exponent_negative) exponent = -exponent;
  }

  while (p != end && IsBlank(*p)) ++p;
  if (p != end) Fail(text);

  const std::int64_t scale = exponent - fraction_digits;

  return accumulator.Scaled(scale, negative, text);
}

}  // namespace rtl
