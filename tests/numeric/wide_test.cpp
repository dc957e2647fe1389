// The double-width steps of the extended arithmetic: the 32-bit halves that 32-bit processors
// take against the compiler's unsigned __int128 where this machine has it, and both against
// identities that need neither, over the edges and random operands.
#include "wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using rtl::wide::U128;

// a × b + c as two words, from 32-bit pieces summed column by column with their carries: a third
// way, slow and plain, to check the other two against.
U128 ByColumns(std::uint64_t a, std::uint64_t b, std::uint64_t c = 0) {
  const std::uint64_t x[2] = {a & 0xFFFFFFFF, a >> 32};
  const std::uint64_t y[2] = {b & 0xFFFFFFFF, b >> 32};
  std::uint64_t column[4] = {c & 0xFFFFFFFF, c >> 32, 0, 0};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      const std::uint64_t p = x[i] * y[j];
      column[i + j] += p & 0xFFFFFFFF;
      column[i + j + 1] += p >> 32;
    }
  }
  for (int k = 0; k < 3; ++k) {
    column[k + 1] += column[k] >> 32;
    column[k] &= 0xFFFFFFFF;
  }
  return {column[3] << 32 | column[2], column[1] << 32 | column[0]};
}

std::vector<std::uint64_t> Operands() {
  std::vector<std::uint64_t> v = {0,
                                  1,
                                  2,
                                  3,
                                  10,
                                  0xFFFFFFFF,
                                  0x100000000,
                                  0x7FFFFFFFFFFFFFFF,
                                  0x8000000000000000,
                                  0x8000000000000001,
                                  0xFFFFFFFF00000000,
                                  0xFFFFFFFFFFFFFFFE,
                                  0xFFFFFFFFFFFFFFFF};
  std::mt19937_64 rng(25);
  for (int i = 0; i < 2000; ++i) v.push_back(rng() >> (rng() % 64));
  return v;
}

TEST(Wide, ProductsInHalvesAreExact) {
  const auto operands = Operands();
  std::size_t compared = 0;
  for (std::size_t i = 0; i < operands.size(); ++i) {
    for (std::size_t j = i; j < operands.size(); j += 1 + j / 8) {
      const std::uint64_t a = operands[i];
      const std::uint64_t b = operands[j];
      const U128 halves = rtl::wide::MultiplyInHalves(a, b);
      ASSERT_EQ(halves, ByColumns(a, b)) << a << " × " << b;
      ASSERT_EQ(rtl::wide::Multiply(a, b), halves) << a << " × " << b;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10'000U);
}

// Every division is checked by multiplying back: q × d + r is the numerator and r < d.
TEST(Wide, QuotientsInHalvesAndByTheReciprocalAreExact) {
  std::mt19937_64 rng(28);
  const auto operands = Operands();
  std::size_t compared = 0;
  for (const std::uint64_t raw_d : operands) {
    const std::uint64_t d = raw_d | 1ULL << 63;  // the divisors are normalised significands
    const std::uint64_t reciprocal = rtl::wide::Reciprocal(d);
    for (int k = 0; k < 40; ++k) {
      // The numerator's high word below d: from 0 up to d - 1 itself.
      const std::uint64_t hi = k == 0 ? d - 1 : k == 1 ? 0 : rng() % d;
      const std::uint64_t lo = k == 2 ? ~0ULL : rng();
      std::uint64_t r_halves = 0;
      std::uint64_t r_native = 0;
      std::uint64_t r_reciprocal = 0;
      const std::uint64_t q = rtl::wide::DivideInHalves(hi, lo, d, &r_halves);
      ASSERT_LT(r_halves, d);
      ASSERT_EQ(ByColumns(q, d, r_halves), (U128{hi, lo})) << hi << ":" << lo << " / " << d;
      ASSERT_EQ(rtl::wide::Divide(hi, lo, d, &r_native), q);
      ASSERT_EQ(r_native, r_halves);
      ASSERT_EQ(rtl::wide::DivideByReciprocal(hi, lo, d, reciprocal, &r_reciprocal), q);
      ASSERT_EQ(r_reciprocal, r_halves);
      ++compared;
    }
  }
  EXPECT_GT(compared, 50'000U);
  std::printf("[ compared ] %zu divisions, halves against %s\n", compared,
              rtl::wide::kNativeWide ? "unsigned __int128" : "themselves (no __int128 here)");
}

}  // namespace
