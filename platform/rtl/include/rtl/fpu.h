// The floating-point settings and the few operations whose rounding and failures they govern.
//
// Numbers are computed in the x87 unit's 80-bit extended format (rtl/extended.h), in integer
// arithmetic, so that every processor gives the bits the unit gives. The program's settings are
// an x87 control word, 0x1332 by default, read as the unit reads it:
//
//   bits 0-5   exception masks  IM DM ZM OM UM PM   (0x1332: invalid, zero-divide and overflow
//                                                     unmasked; denormal, underflow, inexact
//                                                     masked)
//   bits 8-9   precision         00 = 24-bit significand, 10 = 53, 11 = 64; the reserved 01
//                                computes with 64 bits, as the unit does
//   bits 10-11 rounding          00 = to nearest, ties to even; 01 = down; 10 = up; 11 = toward
//                                zero
//
// An unmasked condition among invalid operation, division by zero and overflow raises the
// matching EMathError before anything is stored; masked, the unit's quiet answer comes back
// (a NaN, an infinity, or the largest finite value where the rounding points away from
// infinity). Underflow, denormal operands and inexact results are quiet under any settings.
#pragma once

#include <cstdint>

#include "rtl/extended.h"

namespace rtl {

inline constexpr std::uint16_t kDefault8087CW = 0x1332;
// Every exception masked, 64-bit significand, rounding to nearest: the settings the conversion
// and the formatting run under, whatever the program's are.
inline constexpr std::uint16_t kAllMasked8087CW = 0x133F;

// Exception bits of the control word's masks: the conditions that can fail an operation, and
// all six.
inline constexpr std::uint16_t kFpuInvalid = 0x01;
inline constexpr std::uint16_t kFpuZeroDivide = 0x04;
inline constexpr std::uint16_t kFpuOverflow = 0x08;
inline constexpr std::uint16_t kFpuAllExceptions = 0x3F;

// The program's floating-point settings (the control word above). The start-up default is
// kDefault8087CW.
void Set8087CW(std::uint16_t control_word);
std::uint16_t Get8087CW();

// The precision and rounding that a control word sets for arithmetic.
RoundingSettings RoundingOf(std::uint16_t control_word);

// Stores an extended value as a double under the program's settings: rounded once to 53 bits
// (a subnormal double at its own spacing) by the rounding in force. A rounded magnitude beyond
// the largest double overflows (EOverflow while unmasked; else an infinity, or the largest
// double when the rounding is toward zero or away from the value's infinity); below the
// doubles' range a subnormal or a zero of the value's sign, quietly. A signalling NaN or an
// encoding the unit rejects is an invalid operation (EInvalidOp while unmasked, else a NaN).
double StoreDouble(Extended value);

// u / r at the precision and rounding of the program's settings, as an extended value: zero
// over zero and infinity over infinity are invalid operations, nonzero finite over zero a
// division by zero (EInvalidOp, EZeroDivide while unmasked), as is a signalling NaN operand.
// The quotient of two finite doubles can neither overflow nor underflow in the extended range.
Extended Divide(double u, double r);

}  // namespace rtl
