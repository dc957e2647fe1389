// Exact views of floating-point values: their stored bits, compared and printed, for the tests,
// the fuzz targets and the reference model alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace exact {

// The 80 stored bits of an extended value: the significand (explicit leading bit) and the sign
// with the biased exponent.
struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator==(const ExtendedBits&) const = default;
};

inline ExtendedBits BitsOf(long double x) {
  ExtendedBits bits{};
  std::memcpy(&bits.significand, &x, 8);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  return bits;
}

inline std::uint64_t BitsOf(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// The extended value with these stored bits (the padding after them zero).
inline long double FromBits(ExtendedBits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.sign_exponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The same value in the same encoding: the sign of zero counts, NaNs compare by their bits.
inline bool Same(long double a, long double b) { return BitsOf(a) == BitsOf(b); }
inline bool Same(double a, double b) { return BitsOf(a) == BitsOf(b); }
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// A value in hexadecimal ("0x8p-3").
inline std::string Hex(long double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%La", x);
  return buffer;
}

inline std::string Hex(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a", x);
  return buffer;
}

// A value in hexadecimal with its stored bits: "0x8p-3 [3ffc:8000000000000000]".
inline std::string Bits(long double x) {
  const ExtendedBits bits = BitsOf(x);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%La [%04x:%016llx]", x, bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return buffer;
}

inline std::string Bits(double x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a [%016llx]", x,
                static_cast<unsigned long long>(BitsOf(x)));
  return buffer;
}

template <typename T>
std::string Bits(const std::optional<T>& x) {
  return x ? Bits(*x) : std::string("failure");
}

}  // namespace exact
