// Reading a typed number against the C library where the conversion is exact, and against the
// MPFR model of every step everywhere else; the store to a double with it.
#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>
#include <cstdlib>

#include "compare.h"
#include "exact.h"
#include "mpfr_model.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "rtl/str_to_float.h"
#include "text_shapes.h"
#include "x87.h"

namespace {

std::optional<rtl::Extended> Convert(std::string_view text, char separator) {
  try {
    return rtl::StrToFloat(text, separator);
  } catch (const rtl::EConvertError&) {
    return std::nullopt;
  }
}

std::optional<double> StoreToDouble(rtl::Extended x) {
  try {
    return rtl::StoreDouble(x);
  } catch (const rtl::EOverflow&) {
    return std::nullopt;
  }
}

// The double nearest to the exact decimal value of a text that reads, rounded once (infinite past
// the double range): what a single rounding would store.
double RoundedOnce(std::string_view text, char separator) {
  const auto parsed = model::Parse(text, separator);
  const std::string decimal = (parsed->digits.empty() ? "0" : parsed->digits) + "e" +
                              std::to_string(parsed->exponent - parsed->fraction_digits);
  model::Real x(model::kDouble.precision);
  const int t = mpfr_set_str(x.get(), decimal.c_str(), 10, MPFR_RNDN);
  model::Fit(x.get(), t, model::kDouble);
  if (parsed->negative) mpfr_neg(x.get(), x.get(), MPFR_RNDN);
  return mpfr_get_d(x.get(), MPFR_RNDN);
}

class CLocale {
 public:
  CLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {}
  ~CLocale() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;
  locale_t get() const { return locale_; }

 private:
  locale_t locale_;
};

// The correctly rounded extended value of a plain decimal text: the C library's reading where
// its long double is the x87 format, MPFR's elsewhere (binary128 on arm64, riscv64, s390x; the
// double on armhf).
class CorrectlyRounded {
 public:
  static constexpr const char* kName = x87::kHaveX87 ? "the C library's strtold_l" : "MPFR";
  std::optional<rtl::Extended> Read(const std::string& plain) const {
#ifdef OHM_X87_ORACLE
    char* end = nullptr;
    const long double x = strtold_l(plain.c_str(), &end, locale_.get());
    if (end != plain.c_str() + plain.size()) return std::nullopt;
    return x87::FromLongDouble(x);
#else
    model::Real x(model::kExtended.precision);
    const char* end = nullptr;
    const int t = mpfr_strtofr(x.get(), plain.c_str(), const_cast<char**>(&end), 10, MPFR_RNDN);
    if (end != plain.c_str() + plain.size()) return std::nullopt;
    model::Fit(x.get(), t, model::kExtended);
    return model::ToExtended(x.get());
#endif
  }
  bool Ready() const { return locale_.get() != static_cast<locale_t>(nullptr); }

 private:
  CLocale locale_;
};

// With at most 19 digits the accumulator is exact, and a scale of at most 27 multiplies or
// divides it by one exact factor: one rounding, so the result is the correctly rounded value
// that the C library's reading gives too.
TEST(ReadingAgainstTheCLibrary, ShortTextsGiveTheCorrectlyRoundedValue) {
  const CorrectlyRounded reference;
  ASSERT_TRUE(reference.Ready()) << "the C library's \"C\" locale is missing";
  auto rng = shapes::Generator(2);
  const std::size_t count = shapes::Count(100'000);
  compare::CheckEach(count, [&](std::size_t i) {
    const char separator = i % 2 == 0 ? '.' : ',';
    const shapes::Spelling s = shapes::ExactlyReadable(rng, separator);
    const auto expected = reference.Read(s.plain);
    if (!expected) {
      return testing::AssertionFailure()
             << CorrectlyRounded::kName << " stopped early in " << s.plain;
    }
    const auto actual = Convert(s.text, separator);
    const auto modelled = model::Read(s.text, separator);
    if (exact::Same(actual, expected) && exact::Same(modelled, expected)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << compare::Quoted(s.text) << ": " << exact::Bits(actual) << ", "
           << CorrectlyRounded::kName << " " << exact::Bits(expected) << ", MPFR model "
           << exact::Bits(modelled);
  });
  compare::Report(std::string("texts with ") + CorrectlyRounded::kName, count);
}

TEST(ReadingAgainstMpfr, EveryShapeReadsAndStoresAsTheStepsGive) {
  auto rng = shapes::Generator(3);
  const std::size_t count = shapes::Count(60'000);
  std::size_t read = 0;
  std::size_t stored = 0;
  std::size_t twice_rounded_differs = 0;
  compare::CheckEach(count, [&](std::size_t i) {
    const char separator = i % 2 == 0 ? ',' : '.';
    const std::string text = shapes::AnyText(rng, separator);
    const auto actual = Convert(text, separator);
    const auto expected = model::Read(text, separator);
    if (!exact::Same(actual, expected)) {
      return testing::AssertionFailure()
             << compare::Quoted(text) << " with '" << separator << "': " << exact::Bits(actual)
             << ", MPFR " << exact::Bits(expected);
    }
    if (!actual) return testing::AssertionSuccess();
    ++read;
    const auto actual_double = StoreToDouble(*actual);
    const auto expected_double = model::Store(*expected);
    if (!exact::Same(actual_double, expected_double)) {
      return testing::AssertionFailure()
             << compare::Quoted(text) << " stored: " << exact::Bits(actual_double) << ", MPFR "
             << exact::Bits(expected_double);
    }
    if (!expected_double) return testing::AssertionSuccess();
    ++stored;
    if (!exact::Same(*expected_double, RoundedOnce(text, separator))) ++twice_rounded_differs;
    return testing::AssertionSuccess();
  });
  compare::Report("texts with the MPFR model", count);
  compare::Report("of them read as numbers", read);
  compare::Report("of them stored as doubles", stored);
  compare::Report("of them stored one unit away from the decimal value's nearest double",
                  twice_rounded_differs);
  EXPECT_GT(read, count / 4) << "the shapes should mostly be numbers";
  // The shapes reach the texts where the two roundings part from a single one.
  EXPECT_GT(twice_rounded_differs, 0U);
}

}  // namespace
