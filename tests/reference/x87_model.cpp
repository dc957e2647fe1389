/*
 * Computes a current from two texts with x87 operations, as a reference result. Each text is
 * accumulated digit by digit, scaled by a power of ten and stored to a double; the two doubles are
 * divided, and the quotient is stored again before it is formatted. Exception flags are gathered
 * along the way, and a failed step becomes an empty optional that ends in the error text.
 */
#include "x87_model.h"

#include "mpfr_model.h"
#include "x87.h"

#ifdef OHM_X87_ORACLE

namespace x87model {
namespace {

constexpr std::uint16_t kConversion = 0x133F;
// Unlike 0x133F, which masks all six exceptions, this leaves invalid operation, division by zero
// and overflow unmasked.
constexpr std::uint16_t kProgram = 0x1332;
constexpr std::uint16_t kOverflowFlag = 0x08;

// clang-format off
constexpr long double kUnits[32] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L,
    1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L,
    1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L};
constexpr long double kThirtyTwo[16] = {
    1e0L, 1e32L, 1e64L, 1e96L, 1e128L, 1e160L, 1e192L, 1e224L, 1e256L, 1e288L, 1e320L, 1e352L,
    1e384L, 1e416L, 1e448L, 1e480L};
constexpr long double kFiveTwelve[10] = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L};
// clang-format on

int ExponentOf(rtl::Extended x) {
  const int biased = x.BiasedExponent();
  int e = (biased == 0 ? 1 : biased) - rtl::kExtendedBias;
  // Needs a nonzero significand, or the shift would never end; the caller passes only values that
  // started at 10 or more.
  for (std::uint64_t s = x.significand; (s >> 63) == 0; s <<= 1) --e;
  return e;
}

}  // namespace

const Factors& PowersOfTen() {
  static const Factors factors = [] {
    Factors f;
    for (int i = 0; i < 32; ++i) f.units[i] = x87::FromLongDouble(kUnits[i]);
    for (int i = 0; i < 16; ++i) f.thirty_two[i] = x87::FromLongDouble(kThirtyTwo[i]);
    for (int i = 0; i < 10; ++i) f.five_twelve[i] = x87::FromLongDouble(kFiveTwelve[i]);
    return f;
  }();
  return factors;
}

rtl::Extended Scale(rtl::Extended value, std::int64_t p, std::uint16_t* flags) {
  if (p == 0) return value;
  // Past ±5119 the result ignores the value, even a zero, and leaves the flags alone, so Read
  // returns this infinity instead of failing.
  if (p >= 5120) return rtl::kInfinity;
  if (p <= -5120) return {};
  const auto n = static_cast<std::size_t>(p < 0 ? -p : p);
  const Factors& f = PowersOfTen();
  const auto step = [&](rtl::Extended factor) {
    const auto r =
        p > 0 ? x87::Multiply(value, factor, kConversion) : x87::Divide(value, factor, kConversion);
    *flags |= r.flags;
    value = r.value;
  };
  // Splits n over the three tables: 1000 is 8 + 480 + 512, so p = -1000 divides by 10^8, 10^480
  // and 10^512. The order matters because each step rounds.
  step(f.units[n % 32]);
  if ((n / 32) % 16 != 0) step(f.thirty_two[(n / 32) % 16]);
  if (n / 512 != 0) step(f.five_twelve[n / 512]);
  return value;
}

std::optional<rtl::Extended> Read(std::string_view text, char separator) {
  const auto parsed = model::Parse(text, separator);
  if (!parsed) return std::nullopt;
  std::uint16_t flags = 0;
  rtl::Extended a;
  for (const char c : parsed->digits) {
    const auto r = x87::TimesTenPlus(a, static_cast<unsigned>(c - '0'), kConversion);
    flags |= r.flags;
    a = r.value;
  }
  rtl::Extended value = Scale(a, parsed->exponent - parsed->fraction_digits, &flags);
  if (parsed->negative) value = value.Negated();
  // The flags are sticky, so an overflow among the digits still fails the text after a negative
  // exponent has scaled it.
  if ((flags & kOverflowFlag) != 0) return std::nullopt;
  return value;
}

std::optional<double> Store(rtl::Extended x) {
  const auto r = x87::StoreDouble(x, kProgram);
  if ((r.flags & kOverflowFlag) != 0) return std::nullopt;
  return r.value;
}

std::string FormatCurrent(rtl::Extended value) {
  switch (rtl::KindOf(value)) {
    case rtl::Kind::kNaN:
    case rtl::Kind::kUnsupported: return " Nan";
    case rtl::Kind::kInfinite: return value.Negative() ? "-Inf" : "+Inf";
    default: break;
  }
  rtl::Extended v = value.Magnitude();
  int k = 0;
  if (x87::ToLongDouble(v) >= 10.0L) {
    std::uint16_t flags = 0;
    for (;;) {
      // 19728 / 65536 is about log10(2), so q estimates the decimal exponent, never too high. For
      // 1000, ExponentOf gives 9 and q is 2; the remaining 10 gives 0 and ends the loop with k =
      // 2.
      const int q = (ExponentOf(v) * 19728) >> 16;
      if (q == 0) break;
      v = Scale(v, -q, &flags);
      k += q;
    }
  }
  const auto scaled = x87::Multiply(v, PowersOfTen().units[17], kConversion);
  const auto n = x87::RoundToInteger(scaled.value, kConversion);
  return model::CurrentText(value.Negative(),
                            {static_cast<std::uint64_t>(x87::ToLongDouble(n.value)), k});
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
  // Invalid operation and division by zero, unmasked in 0x1332, fail the division.
  const auto q = x87::DivideDoubles(*u, *r, kProgram);
  if ((q.flags & 0x05) != 0) return kError;
  // The quotient can fit an extended yet overflow here: 1e300 / 1e-300 gives the error text.
  const auto i = Store(q.value);
  if (!i) return kError;
  return FormatCurrent(*i);
}

}  // namespace x87model

#endif  // OHM_X87_ORACLE
