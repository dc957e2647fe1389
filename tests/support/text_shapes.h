// Deterministic random inputs of the shapes where conversion, division and formatting go wrong:
// short decimals, ties, long digit strings, the edges of the extended and double ranges,
// decimal texts right beside a binary midpoint, and text that is no number at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "rtl/extended.h"

namespace shapes {

using Rng = std::mt19937_64;

// Every generator starts from a fixed value per test, so a failure comes back on every run.
Rng Generator(std::uint64_t test_number);

// How many inputs a test compares: `base`, or a hundred times as many when OHM_LONG_RUN=1.
std::size_t Count(std::size_t base);

// A typed number D × 10^s written out with `separator`, in a random one of its many spellings
// (integer and fraction split, exponent with or without sign and leading zeros, blanks around).
// `plain` is the same number spelled for the C library ('.' separator, no blanks, an exponent
// always followed by digits).
struct Spelling {
  std::string text;
  std::string plain;
};
Spelling Spell(Rng& rng, bool negative, const std::string& digits, std::int64_t scale,
               char separator);

// At most 19 significant digits and a scale of magnitude at most 27: the conversion then makes
// a single rounding, so its result is the correctly rounded one.
Spelling ExactlyReadable(Rng& rng, char separator);

// Any of the shapes below, by weight.
std::string AnyText(Rng& rng, char separator);

std::string ShortDecimal(Rng& rng, char separator);
std::string Tie(Rng& rng, char separator);                 // x.xx5 and its close neighbours
std::string LongDigits(Rng& rng, char separator);          // 20 to 400 digits, rarely thousands
std::string NearExtendedLimits(Rng& rng, char separator);  // around 1.19e4932 and 3.6e-4951
std::string NearDoubleLimits(Rng& rng, char separator);    // DBL_MAX, 2^1024, DBL_MIN, subnormals
std::string NearBinaryMidpoint(Rng& rng, char separator);  // beside halfway between two values
std::string Magnitude(Rng& rng, char separator);           // about 10^e, e in [-340, 340]
std::string EdgeForm(Rng& rng, char separator);            // "1e", lone separator, 1e5000, ...
std::string Garbage(Rng& rng, char separator);             // bytes of every kind, mutations

// Doubles for the division: every magnitude, subnormals, the ends of the range.
double AnyDouble(Rng& rng);

// Extended values with random bits over the whole finite range.
rtl::Extended AnyExtended(Rng& rng);

}  // namespace shapes
