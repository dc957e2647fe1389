// The whole command from two field texts to the result text, against the MPFR model of every
// step, under both separators.
#include <gtest/gtest.h>

#include "compare.h"
#include "current_calculation.h"
#include "exact.h"
#include "fake_fields.h"
#include "guards.h"
#include "mpfr_model.h"
#include "rtl/format_settings.h"
#include "rtl/fpu.h"
#include "text_shapes.h"

namespace {

// Voltages and resistances: any text, often ordinary magnitudes on both sides so that the
// quotient spreads over the whole double range.
std::string AnyField(shapes::Rng& rng, char separator) {
  return rng() % 3 == 0 ? shapes::Magnitude(rng, separator) : shapes::AnyText(rng, separator);
}

TEST(CommandAgainstMpfr, EveryPairOfTextsShowsWhatTheStepsGive) {
  ASSERT_EQ(rtl::Get8087CW(), rtl::kDefault8087CW);
  auto rng = shapes::Generator(7);
  const std::size_t count = shapes::Count(30'000);
  std::size_t numbers = 0;
  compare::CheckEach(count, [&](std::size_t i) {
    const char separator = i % 2 == 0 ? ',' : '.';
    const test::SeparatorGuard guard(separator);
    test::FakeFields fields(AnyField(rng, separator), AnyField(rng, separator));
    ohm::CalculateCurrent(fields);
    const std::string expected =
        model::Command(fields.VoltageText(), fields.ResistanceText(), separator);
    if (expected != ohm::kInvalidDataText) ++numbers;
    if (fields.Result() == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << compare::Quoted(fields.VoltageText()) << " / "
           << compare::Quoted(fields.ResistanceText()) << " with '" << separator << "': \""
           << fields.Result() << "\", MPFR \"" << expected << "\"";
  });
  EXPECT_EQ(rtl::Get8087CW(), rtl::kDefault8087CW);
  compare::Report("pairs of texts", count);
  compare::Report("of them showing a current", numbers);
  EXPECT_GT(numbers, count / 10);
}

}  // namespace
