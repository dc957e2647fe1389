// Exact comparison of results and readable reports of the mismatches.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace compare {

// The sign, exponent and significand of an extended value, as stored (the sign of zero counts).
inline std::string Bits(long double x) {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::memcpy(&significand, &x, 8);
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, 2);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%La [%04x:%016llx]", x, sign_exponent,
                static_cast<unsigned long long>(significand));
  return buffer;
}

inline std::string Bits(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%a [%016llx]", x, static_cast<unsigned long long>(bits));
  return buffer;
}

template <typename T>
std::string Bits(const std::optional<T>& x) {
  return x ? Bits(*x) : std::string("failure");
}

inline bool Same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }
inline bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
template <typename T>
bool Same(const std::optional<T>& a, const std::optional<T>& b) {
  return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// A text as C source, so that blanks, bytes above 127 and NULs show; long texts are cut.
inline std::string Quoted(std::string_view text) {
  std::string out = "\"";
  const std::size_t shown = text.size() > 120 ? 100 : text.size();
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    }
  }
  out += '"';
  if (shown < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Prints how many inputs a test compared, in the test's output.
inline void Report(std::string_view what, std::size_t count) {
  std::printf("[ compared ] %zu %.*s\n", count, static_cast<int>(what.size()), what.data());
  std::fflush(stdout);
}

// Mismatches are reported up to this many per test; the rest would only repeat the cause.
inline constexpr int kReportedMismatches = 12;

}  // namespace compare
