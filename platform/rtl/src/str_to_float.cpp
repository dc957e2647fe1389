#include "rtl/str_to_float.h"

#include <cstdint>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "rtl/format_settings.h"
#include "rtl/power_of_ten.h"

namespace rtl {
namespace {

// Exponent digits are taken only while the exponent read so far is below this, so every
// magnitude up to 4999 is read whole and 5000 or more leaves a digit over.
constexpr std::int64_t kExponentDigitLimit = 500;

constexpr bool IsBlank(char c) { return c == ' '; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void Fail(std::string_view text) {
  // The message quotes at most a screenful of the text; a field may hold megabytes.
  constexpr std::size_t kQuoted = 64;
  std::string quoted(text.substr(0, kQuoted));
  if (text.size() > kQuoted) quoted += "...";
  throw EConvertError("'" + quoted + "' is not a valid floating point value");
}

}  // namespace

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

  DigitAccumulator accumulator;
  const char* const integer_start = p;
  p = accumulator.Append(p, end);
  bool mantissa = p != integer_start;
  std::int64_t fraction_digits = 0;
  if (p != end && *p == decimal_separator) {
    mantissa = true;
    ++p;
    const char* const fraction_start = p;
    p = accumulator.Append(p, end);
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

  // The overflow test, once, when the value is complete. An overflow while gathering digits
  // leaves an infinite accumulator, and one while scaling an infinite product; neither can come
  // back from infinity, so these two tests are the unit's sticky flag, even where a scale of
  // -5120 or less then replaces the value by zero.
  const Extended digits = accumulator.Value();
  const std::int64_t scale = exponent - fraction_digits;
  Extended value = scale == 0                ? digits
                   : accumulator.IsInteger() ? ScaleInteger(accumulator.Integer(), scale)
                                             : ScaleByPowerOfTen(digits, scale);
  if (negative) value = value.Negated();
  if (KindOf(digits) == Kind::kInfinite || KindOf(value) == Kind::kInfinite) Fail(text);
  return value;
}

}  // namespace rtl
