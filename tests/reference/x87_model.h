// The calculator's numeric steps evaluated on the x87 unit itself (x86 only): the same algorithm
// as the numeric core, each operation an x87 instruction under the control word the steps are
// defined by, and the failures read from the unit's own exception flags. The oracle that the
// core's integer arithmetic must equal bit for bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtl/extended.h"

namespace x87model {

// The 56 factors as the compiler reads the literals 1e0L .. 1e4608L, bits only.
struct Factors {
  rtl::Extended units[32];
  rtl::Extended thirty_two[16];
  rtl::Extended five_twelve[10];
};
const Factors& PowersOfTen();

// value × 10^p, each step an fmul or fdiv under 0x133F; `flags` collects the unit's flags.
rtl::Extended Scale(rtl::Extended value, std::int64_t p, std::uint16_t* flags);

// A typed number read: the accumulator and the scaling on the unit, failing when its sticky
// overflow flag is set at the end; nothing when the text fails.
std::optional<rtl::Extended> Read(std::string_view text, char separator);

// The store to a double under the program's settings 0x1332: nothing when it overflowed.
std::optional<double> Store(rtl::Extended x);

// The text of a value written with two decimals and a width of four.
std::string FormatCurrent(rtl::Extended value);

// The whole command from two field texts.
std::string Command(std::string_view voltage, std::string_view resistance, char separator);

}  // namespace x87model
