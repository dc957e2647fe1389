#include "rtl/format_fixed.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "rtl/power_of_ten.h"

namespace rtl {
namespace {

constexpr int kFixedExponentLimit = 35;  // k above this (magnitude 2^120 and up): exponent form
constexpr int kSignificantPlaces = 17;   // N = v × 10^17
constexpr std::uint64_t kTenTo16 = kIntegerPowersOfTen[16];
constexpr Extended kTenTo17 = FromInteger(kIntegerPowersOfTen[kSignificantPlaces]);  // exact
constexpr std::uint64_t kTenTo18 = kIntegerPowersOfTen[18];

// `text` with blanks in front up to `width` characters.
std::string Padded(std::string text, int width) {
  if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// n / 10^j for j in 0..18, each by a constant divisor, which the compiler turns into a
// multiplication: a division by a divisor known only at run time takes several times as long.
template <std::size_t... J>
constexpr auto MakeDividers(std::index_sequence<J...>) {
  return std::array<std::uint64_t (*)(std::uint64_t), sizeof...(J)>{
      [](std::uint64_t n) { return n / kIntegerPowersOfTen[J]; }...};
}
constexpr auto kDividers = MakeDividers(std::make_index_sequence<kIntegerPowersOfTen.size()>());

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
    // One factor while q is below 32, as the scaling would divide by it.
    v = q < 32 ? Quotient(v, UnitDivisor(q)) : ScaleByPowerOfTen(v, -q);
    k += q;
  }
  return v;
}

// The fixed form of N × 10^(k−17), rounded half-up to `decimals` places, padded to `width`.
// Written straight into the text from its last digit back, so nothing is copied.
std::string FixedText(bool negative, std::uint64_t n, int k, int decimals, int width) {
  // N in units of the last place shown: its digits, then `zeros` zeros.
  const int shift = k - kSignificantPlaces + decimals;
  std::uint64_t units = n;
  std::size_t zeros = 0;
  if (shift >= 0) {
    if (n != 0) zeros = static_cast<std::size_t>(shift);
  } else {
    const auto j = static_cast<std::size_t>(-shift);
    const std::uint64_t divisor = kIntegerPowersOfTen[j];
    units = kDividers[j](n);
    const std::uint64_t remainder = n - units * divisor;
    if (remainder >= divisor - remainder) ++units;  // at least half: up
  }
  std::size_t digits = 1;
  while (digits < kIntegerPowersOfTen.size() && units >= kIntegerPowersOfTen[digits]) ++digits;
  const auto places = static_cast<std::size_t>(decimals);
  // At least one integer digit: zeros in front where the number has fewer digits than that.
  const std::size_t total = std::max(digits + zeros, places + 1);
  const std::size_t length = (negative ? 1 : 0) + total + 1;
  const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > length
                              ? static_cast<std::size_t>(width) - length
                              : 0;
  std::string text(pad + length, ' ');
  char* p = text.data() + text.size();
  std::size_t written = 0;
  const auto put = [&](char c) {
    if (written == places) *--p = '.';
    *--p = c;
    ++written;
  };
  for (std::size_t i = 0; i < zeros; ++i) put('0');
  // Two digits a step while there are more than two, halving the chain of divisions.
  for (; units >= 100; units /= 100) {
    const auto pair = static_cast<unsigned>(units % 100);
    put(static_cast<char>('0' + pair % 10));
    put(static_cast<char>('0' + pair / 10));
  }
  if (units >= 10) {
    put(static_cast<char>('0' + units % 10));
    units /= 10;
  }
  put(static_cast<char>('0' + units));
  while (written < total) put('0');
  if (negative) *--p = '-';
  return text;
}

// The exponent form " d.dE+dddd" from N and k.
//
// Of the two roundings open here, this one rounds on N's 19-digit form: the 18 digits below
// the place of 10^18 are rounded half-up to their first two, a carry passing into the leading
// digit. A leading 1 is then shown with the first rounded digit and the exponent k + 1 (so a
// scaled value of 10.9 shows 1.0); a leading 0 shows the two rounded digits with exponent k.
std::string ExponentText(bool negative, std::uint64_t n, int k) {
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
  // The exponent is 36 to 4933 here: four digits with leading zeros.
  char text[10] = {negative ? '-' : ' ', first, '.', second, 'E', '+'};
  for (int i = 9; i >= 6; --i) {
    text[i] = static_cast<char>('0' + exponent % 10);
    exponent /= 10;
  }
  return std::string(text, sizeof text);
}

}  // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
  decimals = std::clamp(decimals, 1, 18);
  switch (KindOf(value)) {
    case Kind::kNaN:
    case Kind::kUnsupported: return Padded("Nan", width);
    case Kind::kInfinite: return Padded(value.Negative() ? "-Inf" : "+Inf", width);
    case Kind::kZero:
    case Kind::kFinite: break;
  }
  int k;
  const Extended v = Decompose(value.Magnitude(), k);
  const std::uint64_t n = RoundToInteger(Product(v, kTenTo17));
  if (k > kFixedExponentLimit) return Padded(ExponentText(value.Negative(), n, k), width);
  return FixedText(value.Negative(), n, k, decimals, width);
}

}  // namespace rtl
