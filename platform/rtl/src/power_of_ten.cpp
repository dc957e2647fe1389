/*
 * Multiplies or divides extended values by powers of ten, using tables of factors rather than
 * repeated steps of ten. An exponent is split over three tables, in steps of 1, 32 and 512, so at
 * most three roundings separate a value from its scaled result. Negative powers divide by the
 * positive factor, with reciprocals computed at compile time. Small integers take a shorter way
 * that rounds at most once and falls back to the general scaling outside its range. Everything
 * here is constant data, so calls share no changing state.
 */
#include "rtl/power_of_ten.h"

#include <array>
#include <bit>

#include "wide.h"

namespace rtl {
namespace {

// Each factor's bits: the extended value nearest to the power of ten (scaling_test.cpp computes
// them afresh with MPFR). Up to 10^27 the powers fit in 64 bits and are exact.
constexpr PowerOfTenTables kTables = {
    {
        {0x8000000000000000ULL, 0x3FFF},  // 10^0
        {0xA000000000000000ULL, 0x4002},  // 10^1
        {0xC800000000000000ULL, 0x4005},  // 10^2
        {0xFA00000000000000ULL, 0x4008},  // 10^3
        {0x9C40000000000000ULL, 0x400C},  // 10^4
        {0xC350000000000000ULL, 0x400F},  // 10^5
        {0xF424000000000000ULL, 0x4012},  // 10^6
        {0x9896800000000000ULL, 0x4016},  // 10^7
        {0xBEBC200000000000ULL, 0x4019},  // 10^8
        {0xEE6B280000000000ULL, 0x401C},  // 10^9
        {0x9502F90000000000ULL, 0x4020},  // 10^10
        {0xBA43B74000000000ULL, 0x4023},  // 10^11
        {0xE8D4A51000000000ULL, 0x4026},  // 10^12
        {0x9184E72A00000000ULL, 0x402A},  // 10^13
        {0xB5E620F480000000ULL, 0x402D},  // 10^14
        {0xE35FA931A0000000ULL, 0x4030},  // 10^15
        {0x8E1BC9BF04000000ULL, 0x4034},  // 10^16
        {0xB1A2BC2EC5000000ULL, 0x4037},  // 10^17
        {0xDE0B6B3A76400000ULL, 0x403A},  // 10^18
        {0x8AC7230489E80000ULL, 0x403E},  // 10^19
        {0xAD78EBC5AC620000ULL, 0x4041},  // 10^20
        {0xD8D726B7177A8000ULL, 0x4044},  // 10^21
        {0x878678326EAC9000ULL, 0x4048},  // 10^22
        {0xA968163F0A57B400ULL, 0x404B},  // 10^23
        {0xD3C21BCECCEDA100ULL, 0x404E},  // 10^24
        {0x84595161401484A0ULL, 0x4052},  // 10^25
        {0xA56FA5B99019A5C8ULL, 0x4055},  // 10^26
        {0xCECB8F27F4200F3AULL, 0x4058},  // 10^27
        {0x813F3978F8940984ULL, 0x405C},  // 10^28
        {0xA18F07D736B90BE5ULL, 0x405F},  // 10^29
        {0xC9F2C9CD04674EDFULL, 0x4062},  // 10^30
        {0xFC6F7C4045812296ULL, 0x4065},  // 10^31
    },
    {
        {0x8000000000000000ULL, 0x3FFF},  // 10^0
        {0x9DC5ADA82B70B59EULL, 0x4069},  // 10^32
        {0xC2781F49FFCFA6D5ULL, 0x40D3},  // 10^64
        {0xEFB3AB16C59B14A3ULL, 0x413D},  // 10^96
        {0x93BA47C980E98CE0ULL, 0x41A8},  // 10^128
        {0xB616A12B7FE617AAULL, 0x4212},  // 10^160
        {0xE070F78D3927556BULL, 0x427C},  // 10^192
        {0x8A5296FFE33CC930ULL, 0x42E7},  // 10^224
        {0xAA7EEBFB9DF9DE8EULL, 0x4351},  // 10^256
        {0xD226FC195C6A2F8CULL, 0x43BB},  // 10^288
        {0x81842F29F2CCE376ULL, 0x4426},  // 10^320
        {0x9FA42700DB900AD2ULL, 0x4490},  // 10^352
        {0xC4C5E310AEF8AA17ULL, 0x44FA},  // 10^384
        {0xF28A9C07E9B09C59ULL, 0x4564},  // 10^416
        {0x957A4AE1EBF7F3D4ULL, 0x45CF},  // 10^448
        {0xB83ED8DC0795A262ULL, 0x4639},  // 10^480
    },
    {
        {0x8000000000000000ULL, 0x3FFF},  // 10^0
        {0xE319A0AEA60E91C7ULL, 0x46A3},  // 10^512
        {0xC976758681750C17ULL, 0x4D48},  // 10^1024
        {0xB2B8353B3993A7E4ULL, 0x53ED},  // 10^1536
        {0x9E8B3B5DC53D5DE5ULL, 0x5A92},  // 10^2048
        {0x8CA554C020A1F0A6ULL, 0x6137},  // 10^2560
        {0xF9895D25D88B5A8BULL, 0x67DB},  // 10^3072
        {0xDD5DC8A2BF27F3F8ULL, 0x6E80},  // 10^3584
        {0xC46052028A20979BULL, 0x7525},  // 10^4096
        {0xAE3511626ED559F0ULL, 0x7BCA},  // 10^4608
    },
};

// One past the largest exponent the tables can compose: 4608 + 480 + 31 = 5119. Keeping below it
// holds the last table's index to 9.
constexpr std::int64_t kScaleLimit = 5120;

// The factors as divisors, each with its significand's reciprocal worked out at compile time.
template <std::size_t N>
constexpr std::array<Divisor, N> Divisors(const Extended (&factors)[N]) {
  std::array<Divisor, N> divisors{};
  for (std::size_t i = 0; i < N; ++i) {
    // The reciprocal needs a significand with its top bit set, which every table entry has.
    divisors[i] = {factors[i], wide::Reciprocal(factors[i].significand)};
  }
  return divisors;
}
constexpr auto kUnitDivisors = Divisors(kTables.units);
constexpr auto kThirtyTwoDivisors = Divisors(kTables.thirty_two);
constexpr auto kFiveTwelveDivisors = Divisors(kTables.five_twelve);

}  // namespace

const PowerOfTenTables& PowersOfTen() { return kTables; }

// The exponent must be 0 to 31; it is not checked here, and a negative one would become a huge
// index.
const Divisor& UnitDivisor(int exponent) {
  return kUnitDivisors[static_cast<std::size_t>(exponent)];
}

// For p = 1234 the indexes are a = 18, b = 6 and c = 2, so the factors are 10^18, 10^192 and
// 10^1024. Each step rounds, so another order of factors could change the last bit.
Extended ScaleByPowerOfTen(Extended value, std::int64_t p) {
  if (p == 0) return value;
  if (p >= kScaleLimit) return kInfinity;
  if (p <= -kScaleLimit) return {};
  const auto n = static_cast<std::size_t>(p < 0 ? -p : p);
  const std::size_t a = n % 32;
  const std::size_t b = (n / 32) % 16;
  const std::size_t c = n / 512;
  if (p > 0) {
    value = Product(value, kTables.units[a]);
    if (b != 0) value = Product(value, kTables.thirty_two[b]);
    if (c != 0) value = Product(value, kTables.five_twelve[c]);
  } else {
    value = Quotient(value, kUnitDivisors[a]);
    if (b != 0) value = Quotient(value, kThirtyTwoDivisors[b]);
    if (c != 0) value = Quotient(value, kFiveTwelveDivisors[c]);
  }
  return value;
}

Extended ScaleInteger(std::uint64_t n, std::int64_t p) {
  // Up to 10^27 the divisors are exact, which the single rounding below relies on. Zero must leave
  // here, since normalising it would shift by 64.
  if (n == 0 || p == 0 || p < -27 || p > 18) return ScaleByPowerOfTen(FromInteger(n), p);
  if (p > 0) {
    // The largest integer that 10^p times still fits in 64 bits, for each p.
    static constexpr auto kFits = [] {
      std::array<std::uint64_t, kIntegerPowersOfTen.size()> fits{};
      // For 10^18 the limit is 18: 18 × 10^18 fits in 64 bits, 19 × 10^18 does not.
      for (std::size_t i = 0; i < fits.size(); ++i) fits[i] = ~0ULL / kIntegerPowersOfTen[i];
      return fits;
    }();
    const auto i = static_cast<std::size_t>(p);
    if (n <= kFits[i]) return FromInteger(n * kIntegerPowersOfTen[i]);  // exact: nothing to round
    return ScaleByPowerOfTen(FromInteger(n), p);
  }
  // n / 10^-p, 10^-p exact: the one division of the general way, rounded to 64 bits, to
  // nearest, and nothing that could overflow or underflow.
  const Divisor& d = kUnitDivisors[static_cast<std::size_t>(-p)];
  const int zeros = std::countl_zero(n);
  std::uint64_t hi = n << zeros;
  std::uint64_t lo = 0;
  // The final 1 is taken off because a numerator significand below the divisor's gives a quotient
  // between one half and one.
  int exponent = 63 - zeros - (d.value.BiasedExponent() - kExtendedBias) - 1;
  // The division needs hi below the divisor, or the quotient would not fit in 64 bits. Halving the
  // numerator ensures that, and its lowest bit must move into lo before hi is shifted.
  if (hi >= d.value.significand) {
    lo = hi << 63;
    hi >>= 1;
    ++exponent;
  }
  std::uint64_t remainder;
  std::uint64_t q = wide::DivideByReciprocal(hi, lo, d.value.significand, d.reciprocal, &remainder);
  // Comparing the remainder with what is left of the divisor avoids doubling it, which could
  // overflow. For 1 / 10 the quotient ends in CC with remainder 2^63 against 2^61, so it rounds up
  // to end in CD.
  const std::uint64_t other = d.value.significand - remainder;
  if (remainder > other || (remainder == other && (q & 1) != 0)) {
    // A carry out of all 64 bits leaves zero, so the significand becomes 2^63 with the exponent
    // one higher.
    if (++q == 0) {
      q = 1ULL << 63;
      ++exponent;
    }
  }
  return {q, static_cast<std::uint16_t>(exponent + kExtendedBias)};
}

}  // namespace rtl
