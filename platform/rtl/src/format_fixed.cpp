#include "rtl/format_fixed.h"

#include <algorithm>
#include <cstdint>

#include "rtl/power_of_ten.h"

namespace rtl {
namespace {

constexpr int kFixedExponentLimit = 35;  // k above this (magnitude 2^120 and up): exponent form
constexpr int kSignificantPlaces = 17;   // N = v × 10^17
constexpr std::uint64_t kTenTo16 = kIntegerPowersOfTen[16];
constexpr std::uint64_t kTenTo18 = kIntegerPowersOfTen[18];

void AppendDecimal(std::string& out, std::uint64_t n) {
  char digits[20];
  char* p = digits + sizeof digits;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(p, digits + sizeof digits);
}

// m's magnitude as v × 10^k with 1 <= v < 16 (or m itself, k = 0, when it is below 10):
// divide by 10^q, q = ⌊e·log10 2⌋ from the binary exponent e, until q is 0.
Extended Decompose(Extended m, int& k) {
  k = 0;
  if (KindOf(m) == Kind::kZero) return m;
  const int e = BinaryExponent(m);
  if (e < 3 || (e == 3 && m.significand < 0xA000000000000000ULL)) return m;  // below 10
  Extended v = m;
  for (;;) {
    const int q = (BinaryExponent(v) * 19728) >> 16;  // e >= 3 here, so the shift is the floor
    if (q == 0) break;
    v = ScaleByPowerOfTen(v, -q);
    k += q;
  }
  return v;
}

// The fixed form of N × 10^(k−17), rounded half-up to `decimals` places.
void AppendFixed(std::string& out, std::uint64_t n, int k, int decimals) {
  std::string digits;
  const int shift = k - kSignificantPlaces + decimals;  // N × 10^shift in units of the last place
  if (shift >= 0) {
    AppendDecimal(digits, n);
    if (n != 0) digits.append(static_cast<std::size_t>(shift), '0');
  } else {
    const std::uint64_t divisor = kIntegerPowersOfTen[static_cast<std::size_t>(-shift)];
    std::uint64_t quotient = n / divisor;
    const std::uint64_t remainder = n % divisor;
    if (remainder >= divisor - remainder) ++quotient;  // at least half: up
    AppendDecimal(digits, quotient);
  }
  const auto places = static_cast<std::size_t>(decimals);
  if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
  out.append(digits, 0, digits.size() - places);
  out.push_back('.');
  out.append(digits, digits.size() - places, places);
}

// The exponent form " d.dE+dddd" from N and k.
//
// Of the two roundings open here, this one rounds on N's 19-digit form: the 18 digits below
// the place of 10^18 are rounded half-up to their first two, a carry passing into the leading
// digit. A leading 1 is then shown with the first rounded digit and the exponent k + 1 (so a
// scaled value of 10.9 shows 1.0); a leading 0 shows the two rounded digits with exponent k.
void AppendExponent(std::string& out, std::uint64_t n, int k) {
  std::uint64_t lead = n / kTenTo18;
  const std::uint64_t rest = n % kTenTo18;
  std::uint64_t two = rest / kTenTo16;
  if (rest % kTenTo16 >= kTenTo16 / 2) ++two;
  if (two == 100) {
    two = 0;
    ++lead;
  }
  char first;
  char second;
  int exponent = k;
  if (lead != 0) {
    first = static_cast<char>('0' + lead);
    second = static_cast<char>('0' + two / 10);
    exponent = k + 1;
  } else {
    first = static_cast<char>('0' + two / 10);
    second = static_cast<char>('0' + two % 10);
  }
  out.push_back(first);
  out.push_back('.');
  out.push_back(second);
  out.append("E+");
  const std::string exp_digits = std::to_string(exponent);
  if (exp_digits.size() < 4) out.append(4 - exp_digits.size(), '0');
  out.append(exp_digits);
}

}  // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
  decimals = std::clamp(decimals, 1, 18);
  std::string out;
  switch (KindOf(value)) {
    case Kind::kNaN:
    case Kind::kUnsupported: out = "Nan"; break;
    case Kind::kInfinite: out = value.Negative() ? "-Inf" : "+Inf"; break;
    case Kind::kZero:
    case Kind::kFinite: {
      int k;
      const Extended v = Decompose(value.Magnitude(), k);
      const std::uint64_t n = RoundToInteger(Product(v, PowersOfTen().units[kSignificantPlaces]));
      if (k > kFixedExponentLimit) {
        out.push_back(value.Negative() ? '-' : ' ');
        AppendExponent(out, n, k);
      } else {
        if (value.Negative()) out.push_back('-');
        AppendFixed(out, n, k, decimals);
      }
      break;
    }
  }
  if (width > 0 && out.size() < static_cast<std::size_t>(width)) {
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  }
  return out;
}

}  // namespace rtl
