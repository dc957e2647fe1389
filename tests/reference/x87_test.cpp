// The numeric core against the x87 unit itself, bit for bit: each operation over many inputs of
// every shape under every setting that it is used with, then whole readings, formattings and
// commands against the same steps evaluated on the unit (x87_model.h). x86 only; elsewhere the
// MPFR tests are the reference.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "compare.h"
#include "current_calculation.h"
#include "exact.h"
#include "fake_fields.h"
#include "guards.h"
#include "mpfr_model.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "rtl/format_fixed.h"
#include "rtl/fpu.h"
#include "rtl/power_of_ten.h"
#include "rtl/str_to_float.h"
#include "text_shapes.h"
#include "x87.h"
#include "x87_model.h"

namespace {

#define SKIP_WITHOUT_X87()                                                                 \
  if (!x87::kHaveX87)                                                                      \
  GTEST_SKIP() << "NO X87 UNIT ON THIS PROCESSOR: the unit-as-oracle comparison does not " \
                  "run here; the MPFR reference tests stand in for it"

#ifdef OHM_X87_ORACLE

using rtl::Extended;
using rtl::Kind;

constexpr std::uint16_t kInvalidFlag = 0x01;
constexpr std::uint16_t kZeroDivideFlag = 0x04;
constexpr std::uint16_t kOverflowFlag = 0x08;
constexpr std::uint16_t kConversion = 0x133F;

std::uint64_t Below(shapes::Rng& rng, std::uint64_t n) { return rng() % n; }

// Extended operands of every shape: random bits over the whole range and in the middle of it,
// subnormals, values beside the largest and the smallest, few-bit significands (which make
// ties), zeros, infinities, NaNs quiet and signalling, and encodings the unit rejects.
Extended AnyOperand(shapes::Rng& rng) {
  const std::uint64_t bits = rng();
  const auto sign = static_cast<std::uint16_t>(rng() & 0x8000);
  switch (Below(rng, 16)) {
    case 0: return {bits >> Below(rng, 64), sign};  // subnormal or zero
    case 1: return {bits | 1ULL << 63, static_cast<std::uint16_t>(sign | (0x7FFE - Below(rng, 3)))};
    case 2: return {bits | 1ULL << 63, static_cast<std::uint16_t>(sign | (1 + Below(rng, 3)))};
    case 3: {
      // A significand of a few bits: 1, 3, 5, ... 2^k - 1 and the like.
      const std::uint64_t few = (rng() & ((1ULL << Below(rng, 12)) - 1)) | 1;
      return exact::Ext(few, static_cast<int>(Below(rng, 200)) - 100, sign != 0);
    }
    case 4: return {0, sign};
    case 5: return {1ULL << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    case 6: return {bits | 3ULL << 62, static_cast<std::uint16_t>(sign | 0x7FFF)};  // quiet NaN
    case 7: {
      std::uint64_t s = (bits | 1ULL << 63) & ~(1ULL << 62);
      if (s == 1ULL << 63) s |= 1;
      return {s, static_cast<std::uint16_t>(sign | 0x7FFF)};  // signalling NaN
    }
    case 8: {
      // Unnormals and pseudo-infinities / NaNs: the leading bit clear with a nonzero exponent.
      const auto biased = Below(rng, 2) != 0 ? 0x7FFF : 1 + Below(rng, 0x7FFE);
      return {bits & ~(1ULL << 63), static_cast<std::uint16_t>(sign | biased)};
    }
    default: return shapes::AnyExtended(rng);
  }
}

// Doubles of every shape for the division, NaNs and infinities among them.
double AnyDoubleOperand(shapes::Rng& rng) {
  switch (Below(rng, 12)) {
    case 0: return Below(rng, 2) != 0 ? 0.0 : -0.0;
    case 1: return Below(rng, 2) != 0 ? HUGE_VAL : -HUGE_VAL;
    case 2: return std::bit_cast<double>(0x7FF8000000000000ULL | (rng() >> 13) | (rng() & 1) << 63);
    case 3: return std::bit_cast<double>(0x7FF0000000000001ULL | (rng() >> 14) | (rng() & 1) << 63);
    default: return shapes::AnyDouble(rng);
  }
}

// Whether the unit's flags and the core's agree on the conditions that can raise.
bool SameConditions(std::uint16_t unit_flags, std::uint16_t core_flags, std::uint16_t which) {
  return (unit_flags & which) == (core_flags & which);
}

bool IsSignallingNaN(Extended x) {
  return rtl::KindOf(x) == Kind::kNaN && (x.significand & (1ULL << 62)) == 0;
}

// The conditions an operation on a and b meets, as the core sees them from its operands and
// result: an invalid operand or operation, or a finite result of finite operands turned infinite.
std::uint16_t CoreFlags(Extended a, Extended b, Extended result, bool division) {
  const Kind ka = rtl::KindOf(a);
  const Kind kb = rtl::KindOf(b);
  std::uint16_t flags = 0;
  const bool unsupported = ka == Kind::kUnsupported || kb == Kind::kUnsupported;
  if (unsupported || IsSignallingNaN(a) || IsSignallingNaN(b)) flags |= kInvalidFlag;
  if (ka == Kind::kNaN || kb == Kind::kNaN || unsupported) return flags;
  if (division ? (ka == kb && (ka == Kind::kZero || ka == Kind::kInfinite))
               : ((ka == Kind::kZero && kb == Kind::kInfinite) ||
                  (ka == Kind::kInfinite && kb == Kind::kZero))) {
    flags |= kInvalidFlag;
  }
  if (division && kb == Kind::kZero && ka == Kind::kFinite) flags |= kZeroDivideFlag;
  if (ka == Kind::kFinite && kb == Kind::kFinite && rtl::KindOf(result) == Kind::kInfinite) {
    flags |= kOverflowFlag;
  }
  return flags;
}

testing::AssertionResult SameOperation(const char* what, Extended a, Extended b, Extended core,
                                       x87::Outcome<Extended> unit, bool division) {
  const std::uint16_t core_flags = CoreFlags(a, b, core, division);
  const auto raising = static_cast<std::uint16_t>(kInvalidFlag | kZeroDivideFlag | kOverflowFlag);
  if (core == unit.value && SameConditions(unit.flags, core_flags, raising)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << exact::Bits(a) << " " << what << " " << exact::Bits(b) << ": core " << exact::Bits(core)
         << " flags " << compare::Hex16(core_flags) << ", unit " << exact::Bits(unit.value)
         << " flags " << compare::Hex16(unit.flags & raising);
}

// The settings the division and the store are used with: every precision and rounding control,
// with the exceptions all masked and as the program leaves them.
std::uint16_t AnySettings(shapes::Rng& rng) {
  const auto precision = static_cast<std::uint16_t>(Below(rng, 4) << 8);
  const auto rounding = static_cast<std::uint16_t>(Below(rng, 4) << 10);
  const std::uint16_t masks = Below(rng, 2) != 0 ? 0x3F : 0x32;
  return static_cast<std::uint16_t>(0x1000 | precision | rounding | masks | 0x40);
}

#endif  // OHM_X87_ORACLE

TEST(CoreAgainstTheUnit, LoadsOfIntegersAndDoublesAreExact) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(101);
  const std::size_t count = shapes::Count(20'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const std::uint64_t n = rng() >> Below(rng, 64);
    const Extended unit_n = x87::LoadInteger(n, kConversion);
    if (rtl::FromInteger(n) != unit_n) {
      return testing::AssertionFailure() << n << ": core " << exact::Bits(rtl::FromInteger(n))
                                         << ", unit " << exact::Bits(unit_n);
    }
    const double d = i % 7 == 0 ? AnyDoubleOperand(rng) : shapes::AnyDouble(rng);
    if (d != d) return testing::AssertionSuccess();  // the unit quiets a NaN as it loads it
    const auto unit_d = x87::LoadDouble(d, kConversion);
    if (Extended(d) == unit_d.value) return testing::AssertionSuccess();
    return testing::AssertionFailure() << exact::Bits(d) << ": core " << exact::Bits(Extended(d))
                                       << ", unit " << exact::Bits(unit_d.value);
  });
  compare::Report("integers and doubles loaded", tally);
#endif
}

TEST(CoreAgainstTheUnit, ProductsAndQuotientsUnderTheConversionsSettings) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(102);
  const std::size_t count = shapes::Count(100'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t) {
    const Extended a = AnyOperand(rng);
    const Extended b = AnyOperand(rng);
    auto result =
        SameOperation("×", a, b, rtl::Product(a, b), x87::Multiply(a, b, kConversion), false);
    if (!result) return result;
    return SameOperation("/", a, b, rtl::Quotient(a, b), x87::Divide(a, b, kConversion), true);
  });
  compare::Report("pairs multiplied and divided", tally);
#endif
}

TEST(CoreAgainstTheUnit, ScalingByEveryPowerOfTenDeepIntoTheSubnormals) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  // The compiler's literals and the core's bit patterns are the same 56 factors.
  const auto& core = rtl::PowersOfTen();
  const auto& unit = x87model::PowersOfTen();
  for (int i = 0; i < 32; ++i) EXPECT_EQ(core.units[i], unit.units[i]) << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(core.thirty_two[i], unit.thirty_two[i]) << i;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(core.five_twelve[i], unit.five_twelve[i]) << i;
  auto rng = shapes::Generator(103);
  const std::size_t count = shapes::Count(50'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const Extended x = i % 4 == 0 ? AnyOperand(rng) : shapes::AnyExtended(rng);
    // Every split of the exponent, down to 1e-4950 and past, and the ends past ±5119.
    const std::int64_t p = i % 3 == 0 ? -static_cast<std::int64_t>(4900 + Below(rng, 300))
                                      : static_cast<std::int64_t>(Below(rng, 10'401)) - 5200;
    std::uint16_t flags = 0;
    const Extended expected = x87model::Scale(x, p, &flags);
    const Extended actual = rtl::ScaleByPowerOfTen(x, p);
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << exact::Bits(x) << " × 10^" << p << ": core "
                                       << exact::Bits(actual) << ", unit " << exact::Bits(expected);
  });
  compare::Report("scalings", tally);
#endif
}

TEST(CoreAgainstTheUnit, TheAccumulatorDigitByDigit) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(104);
  const std::size_t count = shapes::Count(3'000);
  std::size_t digits = 0;
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    // Mostly up to 60 digits (the 19th and 20th digit pass 2^64), now and then thousands of
    // nines or random digits, which overflow the extended range.
    const auto n =
        static_cast<std::size_t>(i % 100 == 0 ? 4900 + Below(rng, 100) : 1 + Below(rng, 60));
    const char fill = i % 200 == 0 ? '9' : 0;
    rtl::DigitAccumulator core;
    Extended unit;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = fill != 0 ? fill : static_cast<char>('0' + Below(rng, 10));
      core.Append(&c, &c + 1);
      unit = x87::TimesTenPlus(unit, static_cast<unsigned>(c - '0'), kConversion).value;
      ++digits;
      if (core.Value() != unit) {
        return testing::AssertionFailure()
               << "digit " << k + 1 << " of " << n << ": core " << exact::Bits(core.Value())
               << ", unit " << exact::Bits(unit);
      }
    }
    return testing::AssertionSuccess();
  });
  compare::Report("strings of 1 to 5000 digits, each digit compared", tally);
  compare::Report("digits appended", digits);
#endif
}

TEST(CoreAgainstTheUnit, RoundingToAnIntegerTiesToEven) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(105);
  const std::size_t count = shapes::Count(50'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    // Below 2^63, every exponent from 2^-4 on; a third of them exact halves (n + 1/2).
    Extended x;
    if (i % 3 == 0) {
      const std::uint64_t n = rng() >> Below(rng, 64);
      x = exact::Ext(n * 2 + 1, -1);
      if (n >= 1ULL << 62) x = exact::Ext(3, -2);
    } else {
      x = {rng() | 1ULL << 63, static_cast<std::uint16_t>(rtl::kExtendedBias - 4 + Below(rng, 67))};
    }
    const auto unit = x87::RoundToInteger(x, kConversion);
    const Extended core = rtl::FromInteger(rtl::RoundToInteger(x));
    if (core == unit.value) return testing::AssertionSuccess();
    return testing::AssertionFailure() << exact::Bits(x) << ": core " << exact::Bits(core)
                                       << ", unit " << exact::Bits(unit.value);
  });
  compare::Report("values rounded to an integer", tally);
#endif
}

TEST(CoreAgainstTheUnit, TheDivisionOfDoublesUnderEveryPrecisionAndRounding) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  test::Fpu8087CWGuard guard;
  auto rng = shapes::Generator(106);
  const std::size_t count = shapes::Count(100'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const std::uint16_t cw = AnySettings(rng);
    double u = AnyDoubleOperand(rng);
    double r = AnyDoubleOperand(rng);
    if (i % 5 == 0) {
      // An exact tie at 24 bits: u = r × m, m a 25-bit odd integer, r of up to 28 bits.
      const std::uint64_t m = (rng() >> 39) | 1 << 24 | 1;
      const std::uint64_t rs = (rng() >> 36) | 1;
      r = std::ldexp(static_cast<double>(rs), static_cast<int>(Below(rng, 40)) - 20);
      u = std::ldexp(static_cast<double>(m * rs), static_cast<int>(Below(rng, 40)) - 20);
    }
    const auto unit = x87::DivideDoubles(u, r, cw);
    rtl::Set8087CW(cw);
    std::uint16_t raised = 0;
    Extended core;
    try {
      core = rtl::Divide(u, r);
    } catch (const rtl::EInvalidOp&) {
      raised = kInvalidFlag;
    } catch (const rtl::EZeroDivide&) {
      raised = kZeroDivideFlag;
    }
    // What the unit would have trapped on under cw: its first unmasked condition.
    const auto unmasked = static_cast<std::uint16_t>(unit.flags & ~cw & 0x05);
    const std::uint16_t trapped = (unmasked & kInvalidFlag) != 0 ? kInvalidFlag : unmasked;
    if (raised == trapped && (raised != 0 || core == unit.value)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << exact::Bits(u) << " / " << exact::Bits(r) << " under " << compare::Hex16(cw)
           << ": core " << exact::Bits(core) << " raised " << compare::Hex16(raised) << ", unit "
           << exact::Bits(unit.value) << " flags " << compare::Hex16(unit.flags);
  });
  compare::Report("divisions of doubles under every precision and rounding", tally);
#endif
}

#ifdef OHM_X87_ORACLE
// Extended values for the store: of every shape, and beside what the store rounds at: the ties
// and near-ties of 53 bits, the subnormal doubles' spacing, and the overflow edge around 2^1024.
Extended AnyStored(shapes::Rng& rng) {
  const bool negative = Below(rng, 2) != 0;
  const std::uint64_t bits = rng() | 1ULL << 63;
  switch (Below(rng, 6)) {
    case 0: {
      // The 11 bits below a double's last place: the tie, or one unit of 64 bits beside it.
      const std::uint64_t low = 0x400 + Below(rng, 3) - 1;
      const int e = static_cast<int>(Below(rng, 2100)) - 1050;
      return exact::Ext((bits & ~0x7FFULL) | low, e, negative);
    }
    case 1: {
      // Subnormal doubles: k/2 units of 2^-1074, k odd (ties) or not, plus or minus a hair.
      const std::uint64_t k = rng() >> Below(rng, 64) | 1;
      Extended x = exact::Ext(k, -1075, negative);
      x.significand += Below(rng, 3) - 1;
      return x;
    }
    case 2: {
      // Around 2^1024 and the largest double.
      const std::uint64_t near = ~0ULL - Below(rng, 1ULL << 12);
      return Below(rng, 2) != 0
                 ? exact::Ext(near, 1024 - 64, negative)
                 : exact::Ext((1ULL << 63) + Below(rng, 1ULL << 12), 1024 - 63, negative);
    }
    default: return AnyOperand(rng);
  }
}
#endif

TEST(CoreAgainstTheUnit, TheStoreToADoubleUnderEveryRounding) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  test::Fpu8087CWGuard guard;
  auto rng = shapes::Generator(107);
  const std::size_t count = shapes::Count(100'000);
  std::size_t overflows = 0;
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t) {
    const std::uint16_t cw = AnySettings(rng);
    const Extended x = AnyStored(rng);
    const auto unit = x87::StoreDouble(x, cw);
    if (unit.flags & kOverflowFlag) ++overflows;
    rtl::Set8087CW(cw);
    std::uint16_t raised = 0;
    double core = 0;
    try {
      core = rtl::StoreDouble(x);
    } catch (const rtl::EInvalidOp&) {
      raised = kInvalidFlag;
    } catch (const rtl::EOverflow&) {
      raised = kOverflowFlag;
    }
    const auto unmasked = static_cast<std::uint16_t>(unit.flags & ~cw & 0x09);
    const std::uint16_t trapped = (unmasked & kInvalidFlag) != 0 ? kInvalidFlag : unmasked;
    if (raised == trapped && (raised != 0 || exact::Same(core, unit.value))) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << exact::Bits(x) << " under " << compare::Hex16(cw) << ": core " << exact::Bits(core)
           << " raised " << compare::Hex16(raised) << ", unit " << exact::Bits(unit.value)
           << " flags " << compare::Hex16(unit.flags);
  });
  compare::Report("stores under every rounding", tally);
  compare::Report("of them overflowing on the unit", overflows);
  EXPECT_GT(overflows, count / 50);
#endif
}

TEST(CoreAgainstTheUnit, ReadingEveryShapeOfText) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(108);
  const std::size_t count = shapes::Count(20'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const char separator = i % 2 == 0 ? ',' : '.';
    const std::string text = shapes::AnyText(rng, separator);
    std::optional<Extended> actual;
    try {
      actual = rtl::StrToFloat(text, separator);
    } catch (const rtl::EConvertError&) {
    }
    const auto expected = x87model::Read(text, separator);
    if (!exact::Same(actual, expected)) {
      return testing::AssertionFailure()
             << compare::Quoted(text) << ": core " << exact::Bits(actual) << ", unit "
             << exact::Bits(expected);
    }
    if (!actual) return testing::AssertionSuccess();
    std::optional<double> stored;
    try {
      stored = rtl::StoreDouble(*actual);
    } catch (const rtl::EOverflow&) {
    }
    const auto unit_stored = x87model::Store(*expected);
    if (exact::Same(stored, unit_stored)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << compare::Quoted(text) << " stored: core " << exact::Bits(stored) << ", unit "
           << exact::Bits(unit_stored);
  });
  compare::Report("texts read and stored", tally);
#endif
}

TEST(CoreAgainstTheUnit, FormattingEveryShapeOfValue) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(109);
  const std::size_t count = shapes::Count(30'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const Extended x = i % 2 == 0 ? Extended(shapes::AnyDouble(rng)) : shapes::AnyExtended(rng);
    const std::string actual = rtl::FormatFixed(x, 4, 2);
    const std::string expected = x87model::FormatCurrent(x);
    if (actual == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << exact::Bits(x) << ": core \"" << actual << "\", unit \"" << expected << "\"";
  });
  compare::Report("values formatted", tally);
#endif
}

TEST(CoreAgainstTheUnit, TheWholeCommand) {
  SKIP_WITHOUT_X87();
#ifdef OHM_X87_ORACLE
  auto rng = shapes::Generator(110);
  const std::size_t count = shapes::Count(20'000);
  const compare::Tally tally = compare::CheckEach(count, [&](std::size_t i) {
    const char separator = i % 2 == 0 ? ',' : '.';
    const test::SeparatorGuard guard(separator);
    const auto field = [&] {
      return rng() % 3 == 0 ? shapes::Magnitude(rng, separator) : shapes::AnyText(rng, separator);
    };
    test::FakeFields fields(field(), field());
    ohm::CalculateCurrent(fields);
    const std::string expected =
        x87model::Command(fields.VoltageText(), fields.ResistanceText(), separator);
    if (fields.Result() == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << compare::Quoted(fields.VoltageText()) << " / "
                                       << compare::Quoted(fields.ResistanceText()) << ": core \""
                                       << fields.Result() << "\", unit \"" << expected << "\"";
  });
  compare::Report("pairs of texts through the command", tally);
#endif
}

}  // namespace
