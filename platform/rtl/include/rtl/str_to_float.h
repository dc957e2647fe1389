// Reading a typed number.
#pragma once

#include <string_view>

#include "rtl/extended.h"

namespace rtl {

// Converts a text to an extended value, or raises EConvertError.
//
// Accepted form, read left to right, nothing else skipped or accepted:
//   blanks (code 32)*  [+|-]  digits*  [separator digits*]  [(E|e) [+|-] digits*]  blanks*  end
// where the mantissa (digits and separator) takes at least one character, the separator is the
// one character of the format settings in force, and exponent digits are taken only while the
// exponent read so far is below 500 (so 5000 and beyond leave a digit over, and fail).
//
// The value is built digit by digit in an accumulator (times ten, plus the digit, each rounded
// to 64 bits), scaled by ten to the exponent minus the count of fraction digits, then negated
// for a minus sign. It fails if any of that overflowed the extended range; underflow is quiet.
// It computes under settings of its own (every exception masked, 64 bits, to nearest), whatever
// the program's floating-point settings are, and leaves those as they were.
Extended StrToFloat(std::string_view text);

// The same with an explicit separator.
Extended StrToFloat(std::string_view text, char decimal_separator);

}  // namespace rtl
