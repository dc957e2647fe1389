/*
 * Works out in MPFR what a typed voltage and resistance lead to, rounding after each operation to
 * 64 or 53 bits and then bringing the result into the format's exponent range with Fit. Command
 * runs the chain: Read parses and scales a text, Store narrows it to a double, Divide gives a
 * 64-bit quotient, Store narrows that too, and FormatCurrent writes it through Digits and
 * CurrentText. A failing step ends the chain. Read and Digits share Scale, whose powers of ten
 * come from tables built once on first use.
 */
#include "mpfr_model.h"

#include "exact.h"

#include <gmp.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace model {
namespace {

// MPFR's own exponent range, restored after every fitting.
class ExponentRange {
 public:
  // MPFR keeps its exponent range as global state, so the old limits are saved before the format's
  // replace them; operations outside Fit rely on the wide range.
  explicit ExponentRange(const Format& format) : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(format.emin);
    mpfr_set_emax(format.emax);
  }
  ~ExponentRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  ExponentRange(const ExponentRange&) = delete;
  ExponentRange& operator=(const ExponentRange&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

constexpr int kExtendedBias = rtl::kExtendedBias;

[[noreturn]] void Broken(const char* what) { throw std::logic_error(what); }

// Sets x to the power 10^k rounded to 64 bits.
Real PowerOfTen(unsigned long k) {
  // Exact up to 10^27, since 5^27 is below 2^64 and the factors of two go into the exponent; from
  // 10^28 on the value is rounded once.
  Real x(kExtended.precision);
  const int t = mpfr_ui_pow_ui(x.get(), 10, k, MPFR_RNDN);
  Fit(x.get(), t, kExtended);
  return x;
}

// A power from 10^0 to 10^5119 is a product of one entry from each table, as 5119 = 9 × 512 + 15 ×
// 32 + 31. Entry 0 of each is 1.
struct FactorTables {
  std::array<Real, 32> units;
  std::array<Real, 16> thirty_two;
  std::array<Real, 10> five_twelve;
  FactorTables() {
    for (unsigned long i = 0; i < 32; ++i) units[i] = PowerOfTen(i);
    for (unsigned long i = 0; i < 16; ++i) thirty_two[i] = PowerOfTen(32 * i);
    for (unsigned long i = 0; i < 10; ++i) five_twelve[i] = PowerOfTen(512 * i);
  }
};

const FactorTables& Tables() {
  static const FactorTables tables;
  return tables;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::int64_t kScaleLimit = 5120;
constexpr std::int64_t kExponentDigitLimit = 500;

std::string FixedText(bool negative, Decimal d) {
  // N × 10^(k-17) in hundredths is N × 10^(k-15); below k = 15 that drops digits, rounded
  // half-up: floor((2N + D) / 2D) with D = 10^(15-k).
  mpz_t q;
  mpz_t scale;
  mpz_init(q);
  mpz_import(q, 1, 1, sizeof d.n, 0, 0, &d.n);
  mpz_init(scale);
  if (d.k >= 15) {
    mpz_ui_pow_ui(scale, 10, static_cast<unsigned long>(d.k - 15));
    mpz_mul(q, q, scale);
  } else {
    // With N = 123500000000000000 and k = 0 (1.235), D is 10^15 and the quotient is floor(248 ×
    // 10^15 / (2 × 10^15)) = 124, shown as 1.24.
    mpz_ui_pow_ui(scale, 10, static_cast<unsigned long>(15 - d.k));
    mpz_mul_2exp(q, q, 1);
    mpz_add(q, q, scale);
    mpz_mul_2exp(scale, scale, 1);
    mpz_fdiv_q(q, q, scale);
  }
  std::string digits(mpz_sizeinbase(q, 10) + 2, '\0');
  mpz_get_str(digits.data(), 10, q);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clear(q);
  mpz_clear(scale);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  // The sign stays even when the digits round to zero, so a tiny negative value gives -0.00.
  std::string text = negative ? "-" : "";
  text += digits.substr(0, digits.size() - 2);
  text += '.';
  text += digits.substr(digits.size() - 2);
  return text;
}

std::string ExponentText(bool negative, Decimal d) {
  // N written with 19 digits: a leading one for 10^18, then 18 rounded half-up to two.
  constexpr std::uint64_t kE16 = 10'000'000'000'000'000ULL;
  constexpr std::uint64_t kE18 = 1'000'000'000'000'000'000ULL;
  std::uint64_t lead = d.n / kE18;
  std::uint64_t two = (d.n % kE18 + kE16 / 2) / kE16;  // 0..100
  // A carry out of the two digits: N = 995000000000000000 gives two = 100, which becomes lead 1
  // and two 0, so 9.95 × 10^k is written as 1.0 × 10^(k+1).
  lead += two / 100;
  two %= 100;
  int first;
  int second;
  int exponent;
  if (lead != 0) {
    first = static_cast<int>(lead);
    second = static_cast<int>(two / 10);
    exponent = d.k + 1;
  } else {
    first = static_cast<int>(two / 10);
    second = static_cast<int>(two % 10);
    exponent = d.k;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%c%d.%dE+%04d", negative ? '-' : ' ', first, second,
                exponent);
  return buffer;
}

}  // namespace

int Fit(mpfr_ptr x, int t, const Format& format) {
  ExponentRange range(format);
  // The range check comes first because mpfr_subnormalize expects an exponent already in range.
  // The ternary value tells it which way x was rounded before, so that a subnormal doesn't suffer
  // a double rounding.
  t = mpfr_check_range(x, t, MPFR_RNDN);
  return mpfr_subnormalize(x, t, MPFR_RNDN);
}

Real FromExtended(rtl::Extended x) {
  const auto [significand, sign_exponent] = x;
  const bool negative = (sign_exponent & 0x8000) != 0;
  const int biased = sign_exponent & 0x7FFF;
  Real v(kExtended.precision);
  if (biased == 0x7FFF) {
    // The shift drops the explicit integer bit; the 63 fraction bits alone tell infinity from NaN.
    if ((significand << 1) == 0) {
      mpfr_set_inf(v.get(), negative ? -1 : 1);
    } else {
      mpfr_set_nan(v.get());
    }
    return v;
  }
  if (significand == 0) {
    mpfr_set_zero(v.get(), negative ? -1 : 1);
    return v;
  }
  // Normal: significand × 2^(e − bias − 63); subnormal (e = 0): the exponent of e = 1.
  const long shift = (biased == 0 ? 1 : biased) - kExtendedBias - 63;
  mpfr_set_uj(v.get(), significand, MPFR_RNDN);
  mpfr_mul_2si(v.get(), v.get(), shift, MPFR_RNDN);
  if (negative) mpfr_neg(v.get(), v.get(), MPFR_RNDN);
  return v;
}

rtl::Extended ToExtended(mpfr_srcptr x) {
  if (mpfr_nan_p(x)) return {0xC000000000000000ULL, 0x7FFF};
  const bool negative = mpfr_signbit(x) != 0;
  if (mpfr_inf_p(x)) return negative ? rtl::kInfinity.Negated() : rtl::kInfinity;
  std::uint64_t significand = 0;
  int biased = 0;
  if (!mpfr_zero_p(x)) {
    const long e = mpfr_get_exp(x) - 1;  // 2^e <= |x| < 2^(e+1)
    biased = static_cast<int>(e + kExtendedBias);
    long shift = 63 - e;
    // Subnormals share one scale, under which the smallest becomes 1; normal values are scaled so
    // that their leading bit lands on bit 63.
    if (biased <= 0) {
      biased = 0;
      shift = kExtendedBias - 1 + 63;
    }
    if (biased >= 0x7FFF) Broken("beyond the extended range");
    Real m(kExtended.precision + 64);
    mpfr_abs(m.get(), x, MPFR_RNDN);
    mpfr_mul_2si(m.get(), m.get(), shift, MPFR_RNDN);
    // A bit below the format's last place shows up here as a fraction.
    if (!mpfr_integer_p(m.get()) || mpfr_cmp_ui(m.get(), 0) < 0 || mpfr_get_exp(m.get()) > 64) {
      Broken("not an extended value");
    }
    significand = mpfr_get_uj(m.get(), MPFR_RNDN);
  }
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased)};
}

Real FromDouble(double x) {
  Real v(kDouble.precision);
  mpfr_set_d(v.get(), x, MPFR_RNDN);  // exact
  return v;
}

double ToDouble(mpfr_srcptr x) {
  const double d = mpfr_get_d(x, MPFR_RNDN);
  if (mpfr_cmp_d(x, d) != 0 && !mpfr_nan_p(x)) Broken("not a double");
  return d;
}

const Real& Factor(int table, int index) {
  const auto i = static_cast<std::size_t>(index);
  switch (table) {
    case 0: return Tables().units.at(i);
    case 1: return Tables().thirty_two.at(i);
    default: return Tables().five_twelve.at(i);
  }
}

// Splits |p| into a unit, a thirty-two and a five-twelve part and applies them in that order, with
// up to three roundings. For p = -600 it divides by 10^24, then 10^64, then 10^512.
void Scale(Real& value, std::int64_t p, bool* overflowed) {
  if (p == 0) return;
  if (p >= kScaleLimit) {
    mpfr_set_inf(value.get(), 1);
    *overflowed = true;
    return;
  }
  // A long fraction can get here: 5120 fraction digits with no exponent give zero. The sign set
  // here is positive, and Read applies the typed one afterwards.
  if (p <= -kScaleLimit) {
    mpfr_set_zero(value.get(), 1);
    return;
  }
  const auto n = static_cast<std::size_t>(p < 0 ? -p : p);
  auto step = [&](const Real& factor) {
    const bool was_infinite = mpfr_inf_p(value.get()) != 0;
    const int t = p > 0 ? mpfr_mul(value.get(), value.get(), factor.get(), MPFR_RNDN)
                        : mpfr_div(value.get(), value.get(), factor.get(), MPFR_RNDN);
    Fit(value.get(), t, kExtended);
    if (!was_infinite && mpfr_inf_p(value.get())) *overflowed = true;
  };
  const auto& tables = Tables();
  step(tables.units[n % 32]);
  if ((n / 32) % 16 != 0) step(tables.thirty_two[(n / 32) % 16]);
  if (n / 512 != 0) step(tables.five_twelve[static_cast<std::size_t>(n / 512)]);
}

// Consumes the text from left to right and accepts it only if nothing is left over. Plain spaces
// may stand around the number, but not inside it, and tabs are refused.
std::optional<Parsed> Parse(std::string_view s, char separator) {
  Parsed parsed;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n && s[i] == ' ') ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) parsed.negative = s[i++] == '-';
  bool mantissa = false;
  while (i < n && IsDigit(s[i])) {
    parsed.digits += s[i++];
    mantissa = true;
  }
  if (i < n && s[i] == separator) {
    ++i;
    // A lone separator counts as a mantissa, so it passes with no digits and reads as zero.
    mantissa = true;
    while (i < n && IsDigit(s[i])) {
      parsed.digits += s[i++];
      ++parsed.fraction_digits;
    }
  }
  if (!mantissa) return std::nullopt;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    bool negative_exponent = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
    // No digit is required after the E, so 1e has exponent 0. 499 may still grow to 4999, but for
    // 5000 the loop stops at 500 and the leftover zero fails the final length test.
    while (i < n && IsDigit(s[i]) && parsed.exponent < kExponentDigitLimit) {
      parsed.exponent = parsed.exponent * 10 + (s[i++] - '0');
    }
    if (negative_exponent) parsed.exponent = -parsed.exponent;
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  return parsed;
}

std::optional<rtl::Extended> Read(std::string_view text, char separator) {
  const auto parsed = Parse(text, separator);
  if (!parsed) return std::nullopt;
  Real accumulator(kExtended.precision);
  mpfr_set_zero(accumulator.get(), 1);
  bool overflowed = false;
  // Up to 19 digits stay exact, as 10^19 is below 2^64; beyond that each multiplication and
  // addition may round, so the result depends on going digit by digit.
  for (char c : parsed->digits) {
    if (mpfr_inf_p(accumulator.get())) break;  // infinity times ten plus a digit stays infinity
    int t = mpfr_mul_ui(accumulator.get(), accumulator.get(), 10, MPFR_RNDN);
    Fit(accumulator.get(), t, kExtended);
    t = mpfr_add_ui(accumulator.get(), accumulator.get(), static_cast<unsigned long>(c - '0'),
                    MPFR_RNDN);
    Fit(accumulator.get(), t, kExtended);
    if (mpfr_inf_p(accumulator.get())) overflowed = true;
  }
  // For 12,5e3 with a comma as separator the digits give 125 and the power is 3 - 1 = 2, so 12500.
  Scale(accumulator, parsed->exponent - parsed->fraction_digits, &overflowed);
  if (parsed->negative) mpfr_neg(accumulator.get(), accumulator.get(), MPFR_RNDN);
  // An overflow among the digits fails the read even if a negative exponent would bring the value
  // back into range.
  if (overflowed || mpfr_inf_p(accumulator.get())) return std::nullopt;
  return ToExtended(accumulator.get());
}

std::optional<double> Store(rtl::Extended x) {
  const Real v = FromExtended(x);
  Real d(kDouble.precision);
  const int t = mpfr_set(d.get(), v.get(), MPFR_RNDN);
  Fit(d.get(), t, kDouble);
  // Only a finite value that became infinite fails; underflow to a subnormal or zero passes.
  if (mpfr_inf_p(d.get()) && !mpfr_inf_p(v.get())) return std::nullopt;
  return ToDouble(d.get());
}

Quotient Divide(double u, double r) {
  if (r == 0) return {u == 0 ? DivisionFailure::kInvalid : DivisionFailure::kZeroDivide, 0};
  Real q(kExtended.precision);
  const int t = mpfr_div(q.get(), FromDouble(u).get(), FromDouble(r).get(), MPFR_RNDN);
  Fit(q.get(), t, kExtended);
  return {DivisionFailure::kNone, ToExtended(q.get())};
}

double DirectDoubleQuotient(double u, double r) {
  Real q(kDouble.precision);
  const int t = mpfr_div(q.get(), FromDouble(u).get(), FromDouble(r).get(), MPFR_RNDN);
  Fit(q.get(), t, kDouble);
  return ToDouble(q.get());
}

Decimal Digits(rtl::Extended magnitude) {
  Real v = FromExtended(magnitude);
  int k = 0;
  if (mpfr_cmp_ui(v.get(), 10) >= 0) {
    // Each pass divides by 10^q, with q estimated from the binary exponent and not too large, so v
    // stays at least 1. The loop ends with v below 16, not 10: 1000 has e = 9 and q = 2, leaving v
    // = 10, k = 2 and N = 10^18.
    for (;;) {
      const long e = mpfr_get_exp(v.get()) - 1;
      const long q = e * 19728 / 65536;  // e >= 3: the quotient is the floor
      if (q == 0) break;
      bool overflowed = false;
      Scale(v, -q, &overflowed);
      k += static_cast<int>(q);
    }
  }
  Real x(kExtended.precision);
  const int t = mpfr_mul(x.get(), v.get(), Factor(0, 17).get(), MPFR_RNDN);
  Fit(x.get(), t, kExtended);
  mpfr_rint(x.get(), x.get(), MPFR_RNDN);  // to the nearest integer, ties to even
  return {static_cast<std::uint64_t>(mpfr_get_uj(x.get(), MPFR_RNDN)), k};
}

std::string CurrentText(bool negative, Decimal d) {
  std::string text = d.k > 35 ? ExponentText(negative, d) : FixedText(negative, d);
  while (text.size() < 4) text.insert(text.begin(), ' ');
  return text;
}

std::string FormatCurrent(rtl::Extended value) {
  const Real v = FromExtended(value);
  if (mpfr_nan_p(v.get())) return " Nan";
  if (mpfr_inf_p(v.get())) return mpfr_signbit(v.get()) ? "-Inf" : "+Inf";
  Real m(kExtended.precision);
  mpfr_abs(m.get(), v.get(), MPFR_RNDN);
  return CurrentText(mpfr_signbit(v.get()) != 0, Digits(ToExtended(m.get())));
}

std::string Command(std::string_view voltage, std::string_view resistance, char separator) {
  static const std::string kError = "Некорректные данные!";
  const auto u_read = Read(voltage, separator);
  if (!u_read) return kError;
  const auto u = Store(*u_read);
  if (!u) return kError;
  const auto r_read = Read(resistance, separator);
  if (!r_read) return kError;
  const auto r = Store(*r_read);
  if (!r) return kError;
  const Quotient q = Divide(*u, *r);
  if (q.failure != DivisionFailure::kNone) return kError;
  // This can fail after a successful division: 1e300 / 1e-300 fits the extended format but not a
  // double.
  const auto i = Store(q.value);
  if (!i) return kError;
  return FormatCurrent(*i);
}

}  // namespace model
