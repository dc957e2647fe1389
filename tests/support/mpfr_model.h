// An independent model of the calculator's arithmetic in MPFR: the 80-bit extended format and the
// double emulated at their precisions and exponent ranges (subnormals included), and on them the
// reading of a typed number, the store to a double, the division and the fixed formatting, each
// rebuilt step by step from the rules the calculator follows. Nothing here uses the x87 unit or
// the code under test, only its value type (rtl::Extended, bits and nothing else).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// mpfr.h declares its uintmax_t functions (mpfr_set_uj, mpfr_get_uj) when asked to: they carry a
// 64-bit significand whatever the width of long.
#define MPFR_USE_INTMAX_T 1
#include <mpfr.h>

#include "rtl/extended.h"

namespace model {

// A binary format: significand bits and MPFR's exponent range (significand in [0.5, 1)), emin
// being the exponent of the smallest subnormal so that mpfr_subnormalize gives it one bit.
struct Format {
  mpfr_prec_t precision;
  mpfr_exp_t emin;
  mpfr_exp_t emax;
};
inline constexpr Format kExtended{64, -16444, 16384};
inline constexpr Format kDouble{53, -1073, 1024};

// One MPFR number that frees itself.
class Real {
 public:
  explicit Real(mpfr_prec_t precision = kExtended.precision) { mpfr_init2(v_, precision); }
  ~Real() { mpfr_clear(v_); }
  Real(const Real& other) : Real(mpfr_get_prec(other.v_)) { mpfr_set(v_, other.v_, MPFR_RNDN); }
  Real& operator=(const Real& other) {
    if (this != &other) {
      mpfr_set_prec(v_, mpfr_get_prec(other.v_));
      mpfr_set(v_, other.v_, MPFR_RNDN);
    }
    return *this;
  }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }

 private:
  mpfr_t v_;
};

// Brings x, the correctly rounded result of one operation at the format's precision (ternary t)
// computed with MPFR's wide exponent range, into the format: infinity past the largest finite
// value, a subnormal (rounded once, from the exact result) or a zero below the normal range.
// Returns the new ternary value.
int Fit(mpfr_ptr x, int t, const Format& format);

// Exact conversions between MPFR and the machine formats, through their bits.
Real FromExtended(rtl::Extended x);
rtl::Extended ToExtended(mpfr_srcptr x);  // x must be representable in the extended format
Real FromDouble(double x);
double ToDouble(mpfr_srcptr x);  // x must be representable as a double

// The 56 factors: 10^0..10^31, 10^0, 10^32..10^480, 10^0, 10^512..10^4608, each the
// correctly rounded 64-bit value of the exact power, computed here by MPFR.
const Real& Factor(int table, int index);  // table 0: units, 1: thirty-twos, 2: five-twelves

// value × 10^p (p >= 0) or value / 10^-p, in the extended format, each step rounded and fitted.
// Sets *overflowed when a step leaves a finite value infinite.
void Scale(Real& value, std::int64_t p, bool* overflowed);

// The accepted form of a typed number: the parts of a text that fits it.
struct Parsed {
  bool negative = false;
  std::string digits;  // integer and fraction digits, in order
  std::int64_t fraction_digits = 0;
  std::int64_t exponent = 0;  // with its sign
};
std::optional<Parsed> Parse(std::string_view text, char separator);

// The value of a typed number in the extended format, or nothing when the conversion fails.
std::optional<rtl::Extended> Read(std::string_view text, char separator);

// The store of an extended value to a double; nothing on an overflow.
std::optional<double> Store(rtl::Extended x);

// What the division of two doubles gives: the extended quotient, or which failure.
enum class DivisionFailure { kNone, kInvalid, kZeroDivide };
struct Quotient {
  DivisionFailure failure = DivisionFailure::kNone;
  rtl::Extended value;
};
Quotient Divide(double u, double r);

// u / r correctly rounded to a double in one step (what a plain double division gives), for
// telling where the two roundings differ from it.
double DirectDoubleQuotient(double u, double r);

// The text of an extended value written with two decimals and a width of four.
std::string FormatCurrent(rtl::Extended value);

// The digits N and the decimal exponent k the formatting takes for a finite magnitude.
struct Decimal {
  std::uint64_t n;
  int k;
};
Decimal Digits(rtl::Extended magnitude);

// The text the formatting writes from a sign and those digits, with a width of four.
std::string CurrentText(bool negative, Decimal d);

// The whole command from two field texts: the shown text, the error text included.
std::string Command(std::string_view voltage, std::string_view resistance, char separator);

}  // namespace model
