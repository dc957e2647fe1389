/*
 * Produces random inputs from a generator passed by reference, so the same start value and order
 * of draws give the same inputs again. The numeric text shapes pick a value as decimal digits with
 * a power of ten, or as a binary number that Print turns into decimal, and hand it to Spell, which
 * varies the notation but not the value. Edge forms and garbage bypass or spoil that path. AnyText
 * mixes shapes by fixed weights, while AnyDouble and AnyExtended assemble their values from bits.
 */
#include "text_shapes.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "exact.h"
#include "mpfr_model.h"

namespace shapes {
namespace {

// A zero n gives 0 without a draw and avoids a remainder by zero.
std::uint64_t Below(Rng& rng, std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
// Both ends are included; lo must not exceed hi.
std::int64_t Between(Rng& rng, std::int64_t lo, std::int64_t hi) {
  return lo + static_cast<std::int64_t>(Below(rng, static_cast<std::uint64_t>(hi - lo + 1)));
}
bool OneIn(Rng& rng, std::uint64_t n) { return Below(rng, n) == 0; }

std::string RandomDigits(Rng& rng, std::size_t n, bool nonzero_first = true) {
  std::string digits;
  digits.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto lo = (i == 0 && nonzero_first) ? 1 : 0;
    digits += static_cast<char>('0' + Between(rng, lo, 9));
  }
  return digits;
}

// `digits` and `scale` with x = 0.DIGITS × 10^e, written with n significant digits.
struct Printed {
  bool negative;
  std::string digits;
  // The power of ten when the digits are read as an integer: 1.25 printed with 5 digits is 12500
  // with scale -4.
  std::int64_t scale;
};
Printed Print(mpfr_srcptr x, std::size_t n, mpfr_rnd_t rounding) {
  mpfr_exp_t e = 0;
  char* s = mpfr_get_str(nullptr, &e, 10, n, x, rounding);
  std::string digits(s);
  mpfr_free_str(s);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  return {negative, digits,
          static_cast<std::int64_t>(e) - static_cast<std::int64_t>(digits.size())};
}

// Rounding up or down as well as to nearest puts the text on either side of the binary value,
// which matters next to a midpoint.
mpfr_rnd_t AnyRounding(Rng& rng) {
  constexpr mpfr_rnd_t kModes[] = {MPFR_RNDN, MPFR_RNDU, MPFR_RNDD};
  return kModes[Below(rng, 3)];
}

// Writes a binary value (given as significand × 2^exponent) with 5 to 40 significant digits.
std::string SpellBinary(Rng& rng, char separator, mpfr_srcptr x) {
  // Three times in four the text has 17 digits or more and stays close to the binary value; fewer
  // digits move it further off.
  const auto n =
      static_cast<std::size_t>(OneIn(rng, 4) ? Between(rng, 5, 16) : Between(rng, 17, 40));
  const Printed p = Print(x, n, AnyRounding(rng));
  return Spell(rng, p.negative, p.digits, p.scale, separator).text;
}

}  // namespace

Rng Generator(std::uint64_t test_number) {
  // The start value may be moved on purpose, to explore other inputs than the usual ones.
  std::uint64_t start = 0x4f686d5f6c617721ULL;
  // Base 0 lets the variable hold a decimal, octal or 0x number; text that isn't a number gives 0.
  if (const char* moved = std::getenv("OHM_RANDOM_START")) start = std::strtoull(moved, nullptr, 0);
  // The multiplier is odd, so different test numbers give different start values even after the
  // product wraps at 2^64.
  return Rng(start ^ (test_number * 0x9E3779B97F4A7C15ULL));
}

std::size_t Count(std::size_t base) {
  const char* long_run = std::getenv("OHM_LONG_RUN");
  return long_run != nullptr && std::string_view(long_run) == "1" ? base * 100 : base;
}

// Writes digits × 10^scale in a random notation: where the separator moves, the exponent makes up
// for it. 125 with scale -2 can become 1.25, 125e-2 or .00125e3. The plain member holds the dotted
// form without spaces, text the same with the given separator and perhaps spaces around it.
Spelling Spell(Rng& rng, bool negative, const std::string& digits_in, std::int64_t scale,
               char separator) {
  std::string digits = digits_in;
  if (OneIn(rng, 6)) digits.insert(0, static_cast<std::size_t>(Between(rng, 1, 3)), '0');
  if (OneIn(rng, 6)) {
    const auto zeros = Between(rng, 1, 4);
    digits.append(static_cast<std::size_t>(zeros), '0');
    // Each appended zero multiplies the integer by ten, so the scale drops with it: 125 × 10^0 is
    // 12500 × 10^-2.
    scale -= zeros;
  }
  // Choose how many of the digits stand after the separator; the exponent makes up the rest,
  // kept below the exponent's reading limit where the digits allow it.
  const auto length = static_cast<std::int64_t>(digits.size());
  // The bounds keep scale + fraction within ±4999, the widest exponent Parse accepts; the extra 3
  // leaves room for zeros right after the separator.
  std::int64_t lo = std::max<std::int64_t>(0, -4999 - scale);
  std::int64_t hi = std::min<std::int64_t>(length + 3, 4999 - scale);
  // Here no split keeps the exponent in range, as with 20 digits and scale -6000. The nearest
  // possible fraction, 23, leaves an exponent of -5977, which Parse rejects.
  if (lo > hi) lo = hi = std::clamp<std::int64_t>(-scale, 0, length + 3);
  // One time in three the fraction absorbs the scale, leaving exponent 0 where the bounds allow.
  std::int64_t fraction =
      OneIn(rng, 3) ? std::clamp<std::int64_t>(-scale, lo, hi) : Between(rng, lo, hi);
  // Without these zeros the unsigned integer length below would wrap around. A fraction of 5 for
  // 125 gives 00125 and an empty integer part.
  if (fraction > length) digits.insert(0, static_cast<std::size_t>(fraction - length), '0');
  const std::int64_t exponent = scale + fraction;

  const std::size_t integer_length = digits.size() - static_cast<std::size_t>(fraction);
  std::string mantissa_text = digits.substr(0, integer_length);
  std::string fraction_text = digits.substr(integer_length);
  const bool with_separator = !fraction_text.empty() || mantissa_text.empty() || OneIn(rng, 8);

  std::string exponent_text;
  if (exponent != 0 || OneIn(rng, 10)) {
    exponent_text += OneIn(rng, 2) ? 'e' : 'E';
    if (exponent < 0) {
      exponent_text += '-';
    } else if (OneIn(rng, 3)) {
      exponent_text += '+';
    }
    exponent_text.append(static_cast<std::size_t>(OneIn(rng, 5) ? Between(rng, 1, 3) : 0), '0');
    exponent_text += std::to_string(exponent < 0 ? -exponent : exponent);
  }

  Spelling s;
  s.plain = negative ? "-" : (OneIn(rng, 8) ? "+" : "");
  s.plain += mantissa_text;
  if (with_separator) s.plain += '.';
  s.plain += fraction_text;
  s.plain += exponent_text;

  s.text = s.plain;
  if (with_separator) std::replace(s.text.begin(), s.text.end(), '.', separator);
  if (OneIn(rng, 5)) s.text.insert(0, static_cast<std::size_t>(Between(rng, 1, 3)), ' ');
  if (OneIn(rng, 5)) s.text.append(static_cast<std::size_t>(Between(rng, 1, 3)), ' ');
  return s;
}

// Reading such a text rounds at most once: 19 digits stay below 2^64 and powers up to 10^27 are
// exact in 64 bits, so only the single multiplication or division in Scale can round.
Spelling ExactlyReadable(Rng& rng, char separator) {
  const auto n = static_cast<std::size_t>(Between(rng, 1, 19));
  std::string digits = RandomDigits(rng, n);
  if (OneIn(rng, 4)) {
    // Mostly zeros, or all nines: values next to a power of ten.
    std::fill(digits.begin() + 1, digits.end(), OneIn(rng, 2) ? '0' : '9');
  }
  const std::int64_t scale = Between(rng, -27, 27);
  const bool negative = OneIn(rng, 3);
  if (OneIn(rng, 20)) digits = "0";
  for (;;) {
    Spelling s = Spell(rng, negative, digits, scale, separator);
    // The zeros a spelling may append count as digits and move the scale: check what it wrote.
    const auto parsed = model::Parse(s.plain, '.');
    // Leading zeros are left out of the count because they keep the accumulator in Read at zero.
    const auto first = parsed->digits.find_first_not_of('0');
    const std::size_t significant = first == std::string::npos ? 0 : parsed->digits.size() - first;
    const std::int64_t written_scale = parsed->exponent - parsed->fraction_digits;
    // Otherwise the same value is spelled again: 19 digits with two zeros appended make 21 and are
    // refused.
    if (significant <= 19 && written_scale >= -27 && written_scale <= 27) return s;
  }
}

// Everyday sizes, from 0.0001 to 999999.
std::string ShortDecimal(Rng& rng, char separator) {
  const auto n = static_cast<std::size_t>(Between(rng, 1, 6));
  return Spell(rng, OneIn(rng, 4), RandomDigits(rng, n), Between(rng, -4, 0), separator).text;
}

std::string Tie(Rng& rng, char separator) {
  // With scale -3 the final 5 is half a hundredth: 12.345 lies midway between 12.34 and 12.35.
  std::string digits = RandomDigits(rng, static_cast<std::size_t>(Between(rng, 1, 6))) + "5";
  std::int64_t scale = -Between(rng, 3, 4);
  if (OneIn(rng, 3)) {
    // A hair above or below the tie.
    const auto hair = static_cast<std::size_t>(Between(rng, 5, 25));
    if (OneIn(rng, 2)) {
      // With hair = 5, 12.345 becomes 12.345000001.
      digits += std::string(hair, '0') + "1";
    } else {
      digits.back() = '4';
      digits += std::string(hair, '9');
    }
    scale -= static_cast<std::int64_t>(hair) + 1;
  }
  return Spell(rng, OneIn(rng, 4), digits, scale, separator).text;
}

std::string LongDigits(Rng& rng, char separator) {
  // Past 19 digits Read may round at each step, and the longest texts here can overflow its
  // accumulator before the exponent is applied.
  const auto n =
      static_cast<std::size_t>(OneIn(rng, 200) ? Between(rng, 1000, 6000) : Between(rng, 20, 400));
  const auto length = static_cast<std::int64_t>(n);
  return Spell(rng, OneIn(rng, 4), RandomDigits(rng, n, !OneIn(rng, 10)),
               Between(rng, -length - 30, 30), separator)
      .text;
}

std::string NearExtendedLimits(Rng& rng, char separator) {
  mpfr_t x;
  // 80 bits hold the 65-bit midpoint below exactly.
  mpfr_init2(x, 80);
  switch (Below(rng, 6)) {
    case 0:  // the largest finite extended value, or the midpoint between it and 2^16384
      if (OneIn(rng, 2)) {
        mpfr_set_uj_2exp(x, 0xFFFFFFFFFFFFFFFFULL, 16384 - 64, MPFR_RNDN);
      } else {
        // Builds 2^65 - 1 by doubling and adding, as it is one bit too wide for a 64-bit integer.
        mpfr_set_uj(x, 0xFFFFFFFFFFFFFFFFULL, MPFR_RNDN);
        mpfr_mul_2ui(x, x, 1, MPFR_RNDN);
        mpfr_add_ui(x, x, 1, MPFR_RNDN);
        mpfr_mul_2si(x, x, 16384 - 65, MPFR_RNDN);
      }
      break;
    case 1:  // random values of the highest binades
      mpfr_set_uj(x, rng() | (1ULL << 63), MPFR_RNDN);
      mpfr_mul_2si(x, x, static_cast<long>(16384 - 64 - Between(rng, 0, 8)), MPFR_RNDN);
      break;
    case 2:  // the smallest subnormal, its half (a tie with zero) and their neighbours
      // The smallest subnormal is 2^-16445, so 1, 2 and 3 units are its half, itself and one and a
      // half of it.
      mpfr_set_ui_2exp(x, static_cast<unsigned long>(Between(rng, 1, 3)), -16446, MPFR_RNDN);
      break;
    case 3:  // subnormal extended values
      // At most 63 bits remain, which keeps the value below the smallest normal one, 2^-16382.
      mpfr_set_uj(x, rng() >> Between(rng, 1, 63), MPFR_RNDN);
      mpfr_mul_2si(x, x, -16445, MPFR_RNDN);
      if (mpfr_zero_p(x)) mpfr_set_ui_2exp(x, 1, -16445, MPFR_RNDN);
      break;
    case 4:  // around the smallest normal value
      mpfr_set_ui_2exp(x, 1, -16382, MPFR_RNDN);
      mpfr_mul_d(x, x, 1.0 + (static_cast<double>(Below(rng, 2001)) - 1000.0) * 1e-6, MPFR_RNDN);
      break;
    default: {  // decimal powers 1e4920..1e4933 and 1e-4930..1e-4960
      const std::string digits = RandomDigits(rng, static_cast<std::size_t>(Between(rng, 1, 25)));
      const std::int64_t e = OneIn(rng, 2) ? Between(rng, 4920, 4933) : -Between(rng, 4930, 4960);
      // This path returns early, so it must free x itself. The scale below gives the first digit
      // the weight 10^e.
      mpfr_clear(x);
      return Spell(rng, OneIn(rng, 4), digits, e - static_cast<std::int64_t>(digits.size()) + 1,
                   separator)
          .text;
    }
  }
  if (OneIn(rng, 4)) mpfr_neg(x, x, MPFR_RNDN);
  std::string text = SpellBinary(rng, separator, x);
  mpfr_clear(x);
  return text;
}

std::string NearDoubleLimits(Rng& rng, char separator) {
  mpfr_t x;
  mpfr_init2(x, 80);
  switch (Below(rng, 6)) {
    case 0:  // the largest double and the midpoint between it and 2^1024
      mpfr_set_d(x, DBL_MAX, MPFR_RNDN);
      // 2^54 - 1 has one bit more than a double's significand, which makes it the midpoint.
      if (OneIn(rng, 2)) mpfr_set_uj_2exp(x, (1ULL << 54) - 1, 1024 - 54, MPFR_RNDN);
      break;
    case 1:  // the smallest normal double and its neighbours
      mpfr_set_d(x, DBL_MIN, MPFR_RNDN);
      mpfr_mul_d(x, x, 1.0 + (static_cast<double>(Below(rng, 2001)) - 1000.0) * 1e-12, MPFR_RNDN);
      break;
    case 2:  // the smallest subnormal, its half (a tie with zero), one and a half of it
      mpfr_set_ui_2exp(x, static_cast<unsigned long>(Between(rng, 1, 3)), -1075, MPFR_RNDN);
      break;
    case 3:  // subnormal doubles and the midpoints between them
      // Counted in units of 2^-1075, half the smallest subnormal: an even count is a double, an
      // odd one lies midway between two.
      mpfr_set_uj(x, (rng() >> Between(rng, 12, 63)) * 2 + Below(rng, 2), MPFR_RNDN);
      mpfr_mul_2si(x, x, -1075, MPFR_RNDN);
      if (mpfr_zero_p(x)) mpfr_set_ui_2exp(x, 1, -1075, MPFR_RNDN);
      break;
    case 4:  // the top binade
      mpfr_set_uj(x, rng() | (1ULL << 63), MPFR_RNDN);
      mpfr_mul_2si(x, x, 1024 - 64, MPFR_RNDN);
      break;
    default:  // decimal texts 1e300..1e310 and 1e-300..1e-330
      mpfr_set_d(x, 1.0, MPFR_RNDN);
      {
        mpfr_t ten;
        mpfr_init2(ten, 80);
        mpfr_set_ui(ten, 10, MPFR_RNDN);
        const auto e =
            static_cast<long>(OneIn(rng, 2) ? Between(rng, 300, 310) : -Between(rng, 300, 330));
        mpfr_pow_si(x, ten, e, MPFR_RNDN);
        mpfr_mul_d(x, x, 1.0 + static_cast<double>(Below(rng, 9000)) / 1000.0, MPFR_RNDN);
        mpfr_clear(ten);
      }
      break;
  }
  if (OneIn(rng, 4)) mpfr_neg(x, x, MPFR_RNDN);
  std::string text = SpellBinary(rng, separator, x);
  mpfr_clear(x);
  return text;
}

std::string NearBinaryMidpoint(Rng& rng, char separator) {
  // Halfway between two doubles (54 bits) or two extended values (65 bits): the two roundings
  // of a read value meet their hardest cases here.
  mpfr_t x;
  mpfr_init2(x, 80);
  const bool extended = OneIn(rng, 2);
  const int bits = extended ? 65 : 54;
  // Draws bits - 1 random bits with the top one set, 64 for extended and 53 for double; doubling
  // and adding one then appends the half bit.
  const std::uint64_t significand = (rng() >> (64 - bits + 1)) | (1ULL << (bits - 2));
  mpfr_set_uj(x, significand, MPFR_RNDN);
  mpfr_mul_2ui(x, x, 1, MPFR_RNDN);
  mpfr_add_ui(x, x, 1, MPFR_RNDN);  // an odd bits-wide significand: a midpoint
  const auto e =
      static_cast<long>(OneIn(rng, 3) ? Between(rng, -1100, 1100) : Between(rng, -70, 70));
  mpfr_mul_2si(x, x, e - bits, MPFR_RNDN);
  if (OneIn(rng, 4)) mpfr_neg(x, x, MPFR_RNDN);
  std::string text = SpellBinary(rng, separator, x);
  mpfr_clear(x);
  return text;
}

// The first digit has the weight 10^e with e up to ±340, past both ends of the double's range but
// well inside the extended one, so the text reads fine and the store may overflow or give zero.
std::string Magnitude(Rng& rng, char separator) {
  const auto n = static_cast<std::size_t>(Between(rng, 1, 20));
  const std::int64_t e = Between(rng, -340, 340);
  return Spell(rng, OneIn(rng, 4), RandomDigits(rng, n), e - static_cast<std::int64_t>(n) + 1,
               separator)
      .text;
}

// Fixed texts on both sides of the parser's rules. Some sit on a limit: 1e4999 parses but
// overflows, 1e5000 doesn't parse, and a separator, 5119 zeros and a 1 make 5120 fraction digits,
// where Scale starts to return zero. Literals are split after some \x escapes because a following
// digit would be read as part of them, and those with a NUL carry an explicit length.
std::string EdgeForm(Rng& rng, char separator) {
  const std::string sep(1, separator);
  // clang-format off
  const std::string forms[] = {
      "", " ", "   ", "+", "-", "- 1", "+ 1", sep, "-" + sep, "+" + sep, "5" + sep, sep + "5",
      "1e", "1e+", "1e-", "1E", "e5", sep + "e5", "-" + sep + "e-5", "1e0499", "1e5000",
      "1e05000", "1e4999", "1e4932", "1e4933", "9e4932", "1e-4999", "1e-4951", "1e-4952",
      "1e-5000", "0e5000", "1e0000000000000000000000001", "1e 5", "1 e5", "1" + sep + sep + "2",
      "1" + sep + "2" + sep + "3", "1ee5", "1e+-5", "--1", "+-1", "0x10", "inf", "nan", "1,000",
      "1.000", "\t1", "1\t", "1\n", "\xa0" "1", "1\xa0", std::string("1\0", 2), std::string("\0", 1),
      "1\xd0\x95" "5", "١", "12" + sep + "5", "0" + sep + "001", "220", "100",
      std::string(5120, '0') + "1", sep + std::string(5119, '0') + "1",
      sep + std::string(5120, '0') + "1", "-" + sep + std::string(6000, '0'),
      std::string(4933, '9') + sep + "e-5000", std::string(5000, '9') + sep + std::string(200, '1'),
      "1" + std::string(4931, '0') + sep + "5", "1" + std::string(4932, '0')};
  // clang-format on
  return forms[Below(rng, std::size(forms))];
}

// The result may still be a valid number, for instance when an edit swaps one digit for another.
std::string Garbage(Rng& rng, char separator) {
  if (OneIn(rng, 2)) {
    // One edit of a valid number: a character inserted, removed or replaced.
    std::string text = ShortDecimal(rng, separator);
    if (OneIn(rng, 2)) text += "e" + std::to_string(Between(rng, -30, 30));
    static const char kAlphabet[] = "0123456789.,+-eE \t\n\xa0\xd0\x95xZ";
    // One is taken off sizeof to leave out the terminating NUL, which is drawn separately.
    const char c = OneIn(rng, 10) ? '\0' : kAlphabet[Below(rng, sizeof kAlphabet - 1)];
    // The position may equal the length: an insertion then appends, while removing or replacing
    // leaves the text as it was.
    const auto at = static_cast<std::size_t>(Below(rng, text.size() + 1));
    switch (Below(rng, 3)) {
      case 0: text.insert(at, 1, c); break;
      case 1:
        if (at < text.size()) text.erase(at, 1);
        break;
      default:
        if (at < text.size()) text[at] = c;
        break;
    }
    return text;
  }
  // Repeated characters are drawn more often. The final a stands in its own literal so that it
  // isn't read as part of the \xff escape.
  static const char kAlphabet[] =
      "0000123456789..,,++--eeE   \t\xa0\xd0\x95\xff"
      "a";
  std::string text;
  const auto n = Below(rng, 12);
  for (std::uint64_t i = 0; i < n; ++i) {
    text += OneIn(rng, 20) ? '\0' : kAlphabet[Below(rng, sizeof kAlphabet - 1)];
  }
  return text;
}

// The case labels act as weights out of 20: three for short decimals, one for the edge forms, and
// two for garbage through the default.
std::string AnyText(Rng& rng, char separator) {
  switch (Below(rng, 20)) {
    case 0:
    case 1:
    case 2: return ShortDecimal(rng, separator);
    case 3:
    case 4: return Tie(rng, separator);
    case 5:
    case 6: return LongDigits(rng, separator);
    case 7:
    case 8: return NearExtendedLimits(rng, separator);
    case 9:
    case 10:
    case 11: return NearDoubleLimits(rng, separator);
    case 12:
    case 13:
    case 14: return NearBinaryMidpoint(rng, separator);
    case 15:
    case 16: return Magnitude(rng, separator);
    case 17: return EdgeForm(rng, separator);
    default: return Garbage(rng, separator);
  }
}

double AnyDouble(Rng& rng) {
  std::uint64_t bits = rng();
  switch (Below(rng, 8)) {
    case 0: bits &= 0x800FFFFFFFFFFFFFULL; break;                             // subnormal
    case 1: bits = (bits & 0x800FFFFFFFFFFFFFULL) | (0x7FEULL << 52); break;  // top binade
    case 2: bits = (bits & 0x800FFFFFFFFFFFFFULL) | (1ULL << 52); break;      // lowest normal
    case 3:
      bits = (bits & 0x8000000000000FFFULL) |
             (static_cast<std::uint64_t>(Between(rng, 1000, 1046)) << 52);
      break;  // short significands
    case 4:
      bits = (bits & 0x800FFFFFFFFFFFFFULL) |
             (static_cast<std::uint64_t>(Between(rng, 980, 1070)) << 52);
      break;         // ordinary magnitudes
    default: break;  // any bits
  }
  // Only the unrestricted case can have an all-ones exponent here; flipping its top bit turns
  // 0x7FF into 0x3FF, a magnitude from 1 to below 2.
  if (((bits >> 52) & 0x7FF) == 0x7FF) bits ^= 1ULL << 62;  // no infinity or NaN
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

rtl::Extended AnyExtended(Rng& rng) {
  std::uint64_t significand = rng();
  std::uint16_t sign_exponent = static_cast<std::uint16_t>(rng());
  if ((sign_exponent & 0x7FFF) == 0x7FFF)
    sign_exponent = static_cast<std::uint16_t>(sign_exponent ^ 0x4000);
  if (OneIn(rng, 2)) {
    // Magnitudes from 1e-30 to 1e40, where the fixed form shows most of its digits.
    sign_exponent = static_cast<std::uint16_t>((sign_exponent & 0x8000) |
                                               Between(rng, 16383 - 100, 16383 + 133));
  }
  // Comes last because the draw above may replace the exponent. The format stores its integer bit,
  // which has to be clear for exponent 0 and set for the others to form a regular encoding.
  if ((sign_exponent & 0x7FFF) == 0) {
    significand &= ~(1ULL << 63);  // subnormal
  } else {
    significand |= 1ULL << 63;  // normal
  }
  return {significand, sign_exponent};
}

}  // namespace shapes
