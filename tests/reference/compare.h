// Readable reports of the mismatches (the values themselves compare with exact.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace compare {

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

// Checks inputs 0 to count - 1 in turn: `check(i)` gives testing::AssertionSuccess() for an input
// that matches, and testing::AssertionFailure() << what to report for one that does not. Each
// mismatch fails the test; after kReportedMismatches of them the run stops. Returns how many
// inputs were compared and how many of them did not match.
struct Tally {
  std::size_t compared = 0;
  int mismatches = 0;
};
template <class Check>
Tally CheckEach(std::size_t count, Check&& check) {
  Tally tally;
  for (; tally.compared < count && tally.mismatches < kReportedMismatches; ++tally.compared) {
    const testing::AssertionResult result = check(tally.compared);
    if (!result) {
      ++tally.mismatches;
      ADD_FAILURE() << result.message();
    }
  }
  return tally;
}

inline void Report(std::string_view what, Tally tally) {
  std::printf("[ compared ] %zu %.*s, mismatches: %d\n", tally.compared,
              static_cast<int>(what.size()), what.data(), tally.mismatches);
  std::fflush(stdout);
}

// A control word or flags in hexadecimal.
inline std::string Hex16(unsigned bits) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%#06x", bits);
  return buffer;
}

}  // namespace compare
