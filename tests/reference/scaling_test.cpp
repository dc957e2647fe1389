// The 56 factors and the scaling by a power of ten against MPFR's own powers of ten.
#include <gtest/gtest.h>

#include "compare.h"
#include "exact.h"
#include "mpfr_model.h"
#include "rtl/power_of_ten.h"
#include "text_shapes.h"

namespace {

TEST(PowersOfTen, EachFactorIsThePowerCorrectlyRoundedTo64Bits) {
  const auto& tables = rtl::PowersOfTen();
  struct Table {
    const rtl::Extended* factors;
    int size;
    int step;
  };
  // Row t has to be the table that model::Factor knows as t, since the loop pairs them by
  // position; the step serves only the failure message. Entry i is 10^(i × step), so row 1, entry
  // 3 is 10^96.
  const Table all[] = {
      {tables.units, 32, 1}, {tables.thirty_two, 16, 32}, {tables.five_twelve, 10, 512}};
  std::size_t compared = 0;
  for (int t = 0; t < 3; ++t) {
    for (int i = 0; i < all[t].size; ++i) {
      const rtl::Extended expected = model::ToExtended(model::Factor(t, i).get());
      EXPECT_TRUE(exact::Same(all[t].factors[i], expected))
          << "10^" << i * all[t].step << ": " << exact::Bits(all[t].factors[i]) << " against "
          << exact::Bits(expected);
      // Reaches 32 + 16 + 10 = 58 for 56 distinct factors, because 10^0 stands in all three
      // tables.
      ++compared;
    }
  }
  compare::Report("table entries (the 56 factors, 10^0 in each table)", compared);
}

TEST(PowersOfTen, TheUnitsUpTo10To27AreExactAndNoFurther) {
  for (unsigned long i = 0; i < 32; ++i) {
    mpfr_t exact;
    mpfr_init2(exact, 128);
    mpfr_ui_pow_ui(exact, 10, i, MPFR_RNDN);  // 10^31 < 2^104: exact at 128 bits
    const bool same = mpfr_cmp(exact, model::Factor(0, static_cast<int>(i)).get()) == 0;
    // 10^i is 2^i × 5^i, so only 5^i needs significand bits: 5^27 takes 63 and fits in 64, while
    // 5^28 takes 66 and has to be rounded.
    EXPECT_EQ(same, i <= 27) << "10^" << i;
    mpfr_clear(exact);
  }
}

TEST(ScaleByPowerOfTen, MatchesTheStepsInMpfrOverTheWholeRange) {
  auto rng = shapes::Generator(1);
  const std::size_t count = shapes::Count(50'000);
  compare::CheckEach(count, [&](std::size_t) {
    const rtl::Extended x = shapes::AnyExtended(rng);
    // Every split of the exponent, the zero and infinite ends past ±5119 included.
    const auto p = static_cast<std::int64_t>(rng() % 10'401) - 5200;
    const rtl::Extended actual = rtl::ScaleByPowerOfTen(x, p);
    // Scaled in place by the model, then turned into an extended for the comparison. The overflow
    // it reports is not checked; only the resulting value counts.
    model::Real expected = model::FromExtended(x);
    bool overflowed = false;
    model::Scale(expected, p, &overflowed);
    const rtl::Extended e = model::ToExtended(expected.get());
    if (exact::Same(actual, e)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << exact::Bits(x) << " × 10^" << p << ": "
                                       << exact::Bits(actual) << ", MPFR " << exact::Bits(e);
  });
  compare::Report("scalings", count);
}

}  // namespace
