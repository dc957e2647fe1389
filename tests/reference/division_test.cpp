// The division at 64 bits and the second rounding on storing the quotient, against MPFR.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "compare.h"
#include "exact.h"
#include "mpfr_model.h"
#include "rtl/exceptions.h"
#include "rtl/fpu.h"
#include "text_shapes.h"

namespace {

using model::DivisionFailure;

struct Outcome {
  DivisionFailure failure = DivisionFailure::kNone;
  rtl::Extended quotient;
  std::optional<double> stored;  // nothing: the store overflowed
};

Outcome Divided(double u, double r) {
  Outcome o;
  try {
    o.quotient = rtl::Divide(u, r);
  } catch (const rtl::EInvalidOp&) {
    o.failure = DivisionFailure::kInvalid;
    return o;
  } catch (const rtl::EZeroDivide&) {
    o.failure = DivisionFailure::kZeroDivide;
    return o;
  }
  try {
    o.stored = rtl::StoreDouble(o.quotient);
  } catch (const rtl::EOverflow&) {
  }
  return o;
}

Outcome Expected(double u, double r) {
  Outcome o;
  const model::Quotient q = model::Divide(u, r);
  o.failure = q.failure;
  if (q.failure != DivisionFailure::kNone) return o;
  o.quotient = q.value;
  o.stored = model::Store(q.value);
  return o;
}

// The double nearest to u / t, rounded once (MPFR).
double NearestQuotient(double u, const model::Real& t) {
  model::Real q(model::kDouble.precision);
  const int ternary = mpfr_div(q.get(), model::FromDouble(u).get(), t.get(), MPFR_RNDN);
  model::Fit(q.get(), ternary, model::kDouble);
  return mpfr_get_d(q.get(), MPFR_RNDN);
}

// Pairs of the shapes that matter: any two doubles; quotients steered to land beside 2^1024 or
// in the subnormal range; quotients whose 64-bit rounding lands on a double's midpoint (found
// with the division under test, which is fast, then judged by MPFR alone); zeros of both signs.
std::pair<double, double> AnyPair(shapes::Rng& rng) {
  const double u = shapes::AnyDouble(rng);
  const auto pick = rng() % 32;
  if (pick == 0) return {u, (rng() & 1) ? 0.0 : -0.0};
  if (pick == 1) return {(rng() & 1) ? 0.0 : -0.0, shapes::AnyDouble(rng)};
  if (pick <= 8 && u != 0) {
    // r = u / t for a target t near 2^1024 (overflow or not on the store) or in the subnormals.
    model::Real t(80);
    if (pick <= 2) {
      mpfr_set_si(t.get(), static_cast<long>(rng() % 4097) - 2048, MPFR_RNDN);
      mpfr_mul_2si(t.get(), t.get(), -60, MPFR_RNDN);
      mpfr_add_ui(t.get(), t.get(), 1, MPFR_RNDN);
      mpfr_mul_2si(t.get(), t.get(), 1024, MPFR_RNDN);
      if (rng() & 1) mpfr_neg(t.get(), t.get(), MPFR_RNDN);
    } else {
      mpfr_set_ui(t.get(), static_cast<unsigned long>(rng() % 1000), MPFR_RNDN);
      mpfr_mul_2si(t.get(), t.get(), -10, MPFR_RNDN);
      mpfr_add_ui(t.get(), t.get(), 1, MPFR_RNDN);
      mpfr_mul_2si(t.get(), t.get(), -static_cast<long>(1023 + rng() % 60), MPFR_RNDN);
    }
    const double r = NearestQuotient(u, t);
    if (std::isfinite(r) && r != 0) return {u, r};
  }
  if (pick == 9) {
    // Normal operands whose 64-bit quotient has the bits 10000000000 below its double's last
    // place: a midpoint, where the two roundings can part from one correct rounding.
    for (;;) {
      std::uint64_t ub = rng() & 0x000FFFFFFFFFFFFFULL;
      std::uint64_t rb = rng() & 0x000FFFFFFFFFFFFFULL;
      ub |= static_cast<std::uint64_t>(900 + rng() % 250) << 52;
      rb |= static_cast<std::uint64_t>(900 + rng() % 250) << 52;
      const auto a = std::bit_cast<double>(ub);
      const auto b = std::bit_cast<double>(rb);
      if ((rtl::Divide(a, b).significand & 0x7FF) == 0x400) return {a, b};
    }
  }
  return {u, shapes::AnyDouble(rng)};
}

TEST(DivisionAgainstMpfr, QuotientAndStoreAreBothRoundingsToNearest) {
  auto rng = shapes::Generator(4);
  const std::size_t count = shapes::Count(200'000);
  std::size_t twice_rounded_differs = 0;
  std::size_t overflows = 0;
  std::size_t subnormal = 0;
  compare::CheckEach(count, [&](std::size_t) {
    const auto [u, r] = AnyPair(rng);
    const Outcome actual = Divided(u, r);
    const Outcome expected = Expected(u, r);
    const bool same =
        actual.failure == expected.failure && (expected.failure != DivisionFailure::kNone ||
                                               (exact::Same(actual.quotient, expected.quotient) &&
                                                exact::Same(actual.stored, expected.stored)));
    if (!same) {
      return testing::AssertionFailure()
             << exact::Bits(u) << " / " << exact::Bits(r) << ": failure "
             << static_cast<int>(actual.failure) << " quotient " << exact::Bits(actual.quotient)
             << " stored " << exact::Bits(actual.stored) << "; MPFR failure "
             << static_cast<int>(expected.failure) << " quotient " << exact::Bits(expected.quotient)
             << " stored " << exact::Bits(expected.stored);
    }
    if (expected.failure != DivisionFailure::kNone) return testing::AssertionSuccess();
    if (!expected.stored) {
      ++overflows;
      return testing::AssertionSuccess();
    }
    if (*expected.stored != 0 && std::fabs(*expected.stored) < DBL_MIN) ++subnormal;
    if (!exact::Same(*expected.stored, model::DirectDoubleQuotient(u, r))) ++twice_rounded_differs;
    return testing::AssertionSuccess();
  });
  compare::Report("divisions", count);
  compare::Report("of them overflowing on the store", overflows);
  compare::Report("of them stored as subnormal doubles", subnormal);
  compare::Report("of them where the two roundings differ from one rounding to a double",
                  twice_rounded_differs);
  // The quotient must really be rounded to 64 bits first: a division made in doubles would
  // have agreed with the single rounding everywhere.
  EXPECT_GT(twice_rounded_differs, 0U);
  EXPECT_GT(overflows, 0U);
  EXPECT_GT(subnormal, 0U);
}

// Just below and at the midpoint between the largest double and 2^1024.
TEST(DivisionAgainstMpfr, TheStoreOverflowsFromTheMidpointTo2To1024On) {
  const double largest = DBL_MAX;
  // largest / (1 - 2^-k): quotients a little above the largest double.
  std::size_t compared = 0;
  for (int k = 50; k <= 64; ++k) {
    // 1 - 2^-k, exact as a double up to k = 53 (whatever precision the compiler computes in).
    const double r = k <= 53 ? 1.0 - std::ldexp(1.0, -k) : 1.0;
    for (double u : {largest, -largest, std::nextafter(largest, 0.0)}) {
      const Outcome actual = Divided(u, r);
      const Outcome expected = Expected(u, r);
      EXPECT_TRUE(exact::Same(actual.stored, expected.stored))
          << exact::Bits(u) << " / " << exact::Bits(r) << ": " << exact::Bits(actual.stored)
          << ", MPFR " << exact::Bits(expected.stored);
      ++compared;
    }
  }
  compare::Report("divisions beside 2^1024", compared);
}

}  // namespace
