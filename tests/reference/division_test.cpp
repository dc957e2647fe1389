// The division at 64 bits and the second rounding on storing the quotient, against MPFR.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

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
  long double quotient = 0;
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

// Pairs of the shapes that matter: any two doubles; quotients steered to land beside 2^1024 or
// in the subnormal range; quotients whose 64-bit rounding lands on a double's midpoint (found
// with the unit itself, then judged by MPFR alone); zeros of both signs.
std::pair<double, double> AnyPair(shapes::Rng& rng) {
  const double u = shapes::AnyDouble(rng);
  const auto pick = rng() % 32;
  if (pick == 0) return {u, (rng() & 1) ? 0.0 : -0.0};
  if (pick == 1) return {(rng() & 1) ? 0.0 : -0.0, shapes::AnyDouble(rng)};
  if (pick <= 8 && u != 0) {
    // r = u / t for a target t near 2^1024 (overflow or not on the store) or in the subnormals.
    const double wiggle =
        std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng() % 4097) - 2048), -60);
    const long double t =
        pick <= 2 ? std::ldexp(1.0L + wiggle, 1024) * ((rng() & 1) ? 1 : -1)
                  : std::ldexp(1.0L + std::ldexp(static_cast<long double>(rng() % 1000), -10),
                               -static_cast<int>(1023 + rng() % 60));
    const double r = static_cast<double>(static_cast<long double>(u) / t);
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
      double a;
      double b;
      std::memcpy(&a, &ub, 8);
      std::memcpy(&b, &rb, 8);
      volatile long double q = static_cast<long double>(a) / static_cast<long double>(b);
      long double qq = q;
      std::uint64_t significand;
      std::memcpy(&significand, &qq, 8);
      if ((significand & 0x7FF) == 0x400) return {a, b};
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
    const double r = 1.0 - std::ldexp(1.0, -k);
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
