// Writing the current with two decimals: against the MPFR model of the digit steps, and against
// the exact decimal value of the number wherever that value is not next to a rounding tie.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "compare.h"
#include "exact.h"
#include "mpfr_model.h"
#include "rtl/format_fixed.h"
#include "text_shapes.h"

namespace {

// Values of every kind: any double, any extended value, the doubles nearest to ties x.xx5,
// neighbours of powers of ten and of 2^120, small integers.
rtl::Extended AnyValue(shapes::Rng& rng) {
  switch (rng() % 8) {
    case 0:
    case 1: return shapes::AnyDouble(rng);
    case 2:
    case 3: return shapes::AnyExtended(rng);
    case 4: {
      // The double nearest to a decimal tie: i.dd5 with up to 15 integer digits.
      model::Real x(53);
      const std::string text = std::to_string(rng() % 1'000'000'000'000'000ULL >> (rng() % 60)) +
                               "." + std::to_string(rng() % 10) + std::to_string(rng() % 10) + "5";
      mpfr_set_str(x.get(), text.c_str(), 10, MPFR_RNDN);
      const double d = model::ToDouble(x.get());
      return (rng() & 1) ? d : -d;
    }
    case 5: {
      // Beside 10^k for k = -3..40, a few units in the last place either way.
      model::Real x(53);
      mpfr_ui_pow_ui(x.get(), 10, static_cast<unsigned long>(rng() % 44), MPFR_RNDN);
      if (rng() & 1) mpfr_div_ui(x.get(), x.get(), 1000, MPFR_RNDN);
      double d = model::ToDouble(x.get());
      for (auto steps = rng() % 4; steps > 0; --steps)
        d = std::nextafter(d, (rng() & 1) ? 0.0 : DBL_MAX);
      return d;
    }
    case 6: {
      // 2^120 and its neighbours, two units in the last place either way.
      constexpr std::uint64_t kOne = 1ULL << 63;
      const rtl::Extended beside[] = {exact::Ext(~0ULL - 1, 120 - 64), exact::Ext(~0ULL, 120 - 64),
                                      exact::Ext(kOne, 120 - 63), exact::Ext(kOne + 1, 120 - 63),
                                      exact::Ext(kOne + 2, 120 - 63)};
      const rtl::Extended d = beside[rng() % 5];
      return (rng() & 1) ? d : d.Negated();
    }
    default: {
      // n / 2^k for |n| up to a million and k below 12.
      const auto n = static_cast<std::int64_t>(rng() % 2'000'001) - 1'000'000;
      const auto k = static_cast<int>(rng() % 12);
      if (n == 0) return {};
      return exact::Ext(static_cast<std::uint64_t>(n < 0 ? -n : n), -k, n < 0);
    }
  }
}

TEST(FormattingAgainstMpfr, TheDigitStepsGiveTheSameText) {
  auto rng = shapes::Generator(5);
  const std::size_t count = shapes::Count(100'000);
  compare::CheckEach(count, [&](std::size_t) {
    const rtl::Extended x = AnyValue(rng);
    const std::string actual = rtl::FormatFixed(x, 4, 2);
    const std::string expected = model::FormatCurrent(x);
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << exact::Bits(x) << ": \"" << actual << "\", MPFR \"" << expected << "\"";
  });
  compare::Report("values", count);
}

// The exact decimal value of x written with two decimals, rounded half-up: needs none of the
// formatting's own steps. Empty when x lies within the formatting's error of a tie without
// being one.
std::optional<std::string> ExactTwoDecimals(rtl::Extended x) {
  model::Real hundredfold(200);
  mpfr_mul_ui(hundredfold.get(), model::FromExtended(x.Magnitude()).get(), 100,
              MPFR_RNDN);  // exact
  model::Real fraction(200);
  mpfr_frac(fraction.get(), hundredfold.get(), MPFR_RNDN);
  mpfr_sub_d(fraction.get(), fraction.get(), 0.5, MPFR_RNDN);
  mpfr_abs(fraction.get(), fraction.get(), MPFR_RNDN);
  // The digits come from an integer of 18 digits after a few roundings to 64 bits: they are off
  // by less than 1e-16 absolute plus 1e-15 relative, in hundredths.
  model::Real margin(200);
  mpfr_mul_d(margin.get(), hundredfold.get(), 1e-15, MPFR_RNDN);
  mpfr_add_d(margin.get(), margin.get(), 1e-14, MPFR_RNDN);
  // An exact tie is shown as one, and rounds up: the integer N is then exact, its error being
  // under half a unit.
  if (!mpfr_zero_p(fraction.get()) && mpfr_cmp(fraction.get(), margin.get()) <= 0)
    return std::nullopt;
  model::Real rounded(200);
  mpfr_round(rounded.get(), hundredfold.get());
  char* s = nullptr;
  mpfr_asprintf(&s, "%.0Rf", rounded.get());
  std::string digits(s);
  mpfr_free_str(s);
  while (digits.size() < 3) digits.insert(0, "0");
  std::string text = x.Negative() ? "-" : "";
  text += digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
  return text;
}

// The exact value of the number a fixed text writes, against x: |text − x| / |x|.
double RelativeError(const std::string& text, rtl::Extended x) {
  model::Real written(256);
  mpfr_set_str(written.get(), text.c_str(), 10, MPFR_RNDN);
  model::Real exact = model::FromExtended(x);
  model::Real error(256);
  mpfr_sub(error.get(), written.get(), exact.get(), MPFR_RNDN);
  mpfr_div(error.get(), error.get(), exact.get(), MPFR_RNDN);
  return std::fabs(mpfr_get_d(error.get(), MPFR_RNDN));
}

TEST(FormattingAgainstTheExactValue, TwoDecimalsAreTheExactValueRoundedHalfUp) {
  auto rng = shapes::Generator(6);
  const std::size_t count = shapes::Count(100'000);
  std::size_t exact = 0;
  std::size_t near_ties = 0;
  std::size_t long_fixed = 0;
  std::size_t exponent_form = 0;
  compare::CheckEach(count, [&](std::size_t) {
    const rtl::Extended x = AnyValue(rng);
    const std::string text = rtl::FormatFixed(x, 4, 2);
    const model::Real m = model::FromExtended(x.Magnitude());
    if (mpfr_cmp_d(m.get(), 1e15) < 0) {
      // Every digit shown is a true digit of x.
      const auto expected = ExactTwoDecimals(x);
      if (!expected) {
        ++near_ties;
        return testing::AssertionSuccess();
      }
      ++exact;
      if (text == *expected) return testing::AssertionSuccess();
      return testing::AssertionFailure()
             << exact::Bits(x) << ": \"" << text << "\", exactly \"" << *expected << "\"";
    }
    if (mpfr_cmp_ui_2exp(m.get(), 1, 120) < 0) {
      // 18 or 19 significant digits, then zeros: within 1e-17 of x.
      ++long_fixed;
      const bool shape = text.size() >= 4 && text[text.size() - 3] == '.' &&
                         text.find_first_not_of("-0123456789.") == std::string::npos;
      const double error = RelativeError(text, x);
      if (shape && error <= 1e-17) return testing::AssertionSuccess();
      return testing::AssertionFailure()
             << exact::Bits(x) << ": \"" << text << "\" is off by " << error;
    }
    // " d.dE+dddd": two digits, off by under a tenth.
    ++exponent_form;
    const bool shape = text.size() == 10 && (text[0] == ' ' || text[0] == '-') && text[2] == '.' &&
                       text.compare(4, 2, "E+") == 0;
    std::string written = text;
    if (written[0] == ' ') written.erase(0, 1);
    const double error = shape ? RelativeError(written, x) : 1.0;
    if (shape && error < 0.1 && (text[0] == '-') == x.Negative()) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << exact::Bits(x) << ": \"" << text << "\" is off by " << error;
  });
  compare::Report("values against their exact decimal value", exact);
  compare::Report("values left out as next to a tie", near_ties);
  compare::Report("long fixed texts within 1e-17 of the value", long_fixed);
  compare::Report("exponent-form texts within a tenth of the value", exponent_form);
  EXPECT_GT(exact, count / 3);
}

}  // namespace
