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

// The text as it is written: at most 57 characters (a sign, 37 integer digits with up to 18
// decimals, the point), so it is built in place and copied once.
class Text {
 public:
  void Put(char c) { chars_[size_++] = c; }
  void Put(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) chars_[size_++] = p[i];
  }
  void Repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) chars_[size_++] = c;
  }
  // The text, blanks in front up to `width` characters.
  std::string Padded(int width) const {
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > size_
                                ? static_cast<std::size_t>(width) - size_
                                : 0;
    std::string out;
    out.reserve(pad + size_);
    out.append(pad, ' ');
    out.append(chars_, size_);
    return out;
  }

 private:
  char chars_[64];
  std::size_t size_ = 0;
};

// n's decimal digits, written to the end of `digits`; returns where they start.
char* Decimal(std::uint64_t n, char* end) {
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return end;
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
void AppendFixed(Text& out, std::uint64_t n, int k, int decimals) {
  // N in units of the last place shown: its digits, then `zeros` zeros.
  const int shift = k - kSignificantPlaces + decimals;
  std::uint64_t units = n;
  std::size_t zeros = 0;
  if (shift >= 0) {
    if (n != 0) zeros = static_cast<std::size_t>(shift);
  } else {
    const std::uint64_t divisor = kIntegerPowersOfTen[static_cast<std::size_t>(-shift)];
    units = n / divisor;
    const std::uint64_t remainder = n % divisor;
    if (remainder >= divisor - remainder) ++units;  // at least half: up
  }
  char buffer[20];
  char* const end = buffer + sizeof buffer;
  const char* const first = Decimal(units, end);
  const auto places = static_cast<std::size_t>(decimals);
  const std::size_t written = static_cast<std::size_t>(end - first) + zeros;
  // At least one integer digit: zeros in front where the number has fewer digits than that.
  const std::size_t leading = written < places + 1 ? places + 1 - written : 0;
  const std::size_t integer_digits = leading + written - places;
  // The digits in order are `leading` zeros, first..end, `zeros` zeros; the point goes after
  // integer_digits of them.
  char all[64];
  std::size_t size = 0;
  for (std::size_t i = 0; i < leading; ++i) all[size++] = '0';
  for (const char* p = first; p != end; ++p) all[size++] = *p;
  for (std::size_t i = 0; i < zeros; ++i) all[size++] = '0';
  out.Put(all, integer_digits);
  out.Put('.');
  out.Put(all + integer_digits, places);
}

// The exponent form " d.dE+dddd" from N and k.
//
// Of the two roundings open here, this one rounds on N's 19-digit form: the 18 digits below
// the place of 10^18 are rounded half-up to their first two, a carry passing into the leading
// digit. A leading 1 is then shown with the first rounded digit and the exponent k + 1 (so a
// scaled value of 10.9 shows 1.0); a leading 0 shows the two rounded digits with exponent k.
void AppendExponent(Text& out, std::uint64_t n, int k) {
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
  out.Put(first);
  out.Put('.');
  out.Put(second);
  out.Put("E+", 2);
  // The exponent is 36 to 4933 here: four digits with leading zeros, those of 1dddd.
  char digits[5];
  Decimal(static_cast<std::uint64_t>(exponent) + 10000, digits + sizeof digits);
  out.Put(digits + 1, 4);
}

}  // namespace

std::string FormatFixed(Extended value, int width, int decimals) {
  decimals = std::clamp(decimals, 1, 18);
  Text out;
  switch (KindOf(value)) {
    case Kind::kNaN:
    case Kind::kUnsupported: out.Put("Nan", 3); break;
    case Kind::kInfinite: out.Put(value.Negative() ? "-Inf" : "+Inf", 4); break;
    case Kind::kZero:
    case Kind::kFinite: {
      int k;
      const Extended v = Decompose(value.Magnitude(), k);
      const std::uint64_t n = RoundToInteger(Product(v, PowersOfTen().units[kSignificantPlaces]));
      if (k > kFixedExponentLimit) {
        out.Put(value.Negative() ? '-' : ' ');
        AppendExponent(out, n, k);
      } else {
        if (value.Negative()) out.Put('-');
        AppendFixed(out, n, k, decimals);
      }
      break;
    }
  }
  return out.Padded(width);
}

}  // namespace rtl
