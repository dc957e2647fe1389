// Reading typed numbers: the accepted form, the value built from it, and the settings it runs
// under.
#include "rtl/str_to_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "exact.h"
#include "guards.h"
#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "str_to_float_paths.h"

namespace {

using rtl::Extended;
using rtl::StrToFloat;

struct ReadCase {
  const char* name;
  std::string text;
  char separator;
  std::optional<Extended> value;  // nothing: the text fails
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadingTable : public testing::TestWithParam<ReadCase> {};

void ExpectTheValueOrFailure(const ReadCase& c) {
  if (!c.value) {
    EXPECT_THROW(StrToFloat(c.text, c.separator), rtl::EConvertError) << '"' << c.text << '"';
    return;
  }
  Extended got = 0;
  ASSERT_NO_THROW(got = StrToFloat(c.text, c.separator)) << '"' << c.text << '"';
  EXPECT_EQ(exact::BitsOf(got), exact::BitsOf(*c.value))
      << '"' << c.text << "\" gave " << exact::Hex(got) << ", expected " << exact::Hex(*c.value);
}

TEST_P(ReadingTable, GivesTheValueOrFails) { ExpectTheValueOrFailure(GetParam()); }

// Every row again with the digits never gathered exactly: the accumulator in the unit from the
// first digit on must build the same value.
TEST_P(ReadingTable, TheRoundingPathAloneGivesTheSame) {
  struct ExactGatheringOff {
    ExactGatheringOff() { rtl::SetExactGathering(false); }
    ~ExactGatheringOff() { rtl::SetExactGathering(true); }
  } off;
  ExpectTheValueOrFailure(GetParam());
}

constexpr auto kFails = std::nullopt;

// Each row runs once with the comma and once with the full stop as separator, the text's "#"
// standing for the separator in force.
const ReadCase kBothSeparators[] = {
    {"Empty", "", 0, kFails},
    {"BlanksOnly", "   ", 0, kFails},
    {"LonePlus", "+", 0, kFails},
    {"LoneMinus", "-", 0, kFails},
    {"BlankAfterSign", "- 5", 0, kFails},
    {"SignTwice", "--5", 0, kFails},
    {"PlusMinus", "+-5", 0, kFails},
    {"SignAfterDigits", "5-", 0, kFails},
    {"SeparatorAlone", "#", 0, 0.0L},
    {"MinusSeparator", "-#", 0, -0.0L},
    {"TrailingSeparator", "5#", 0, 5.0L},
    {"LeadingSeparator", "#5", 0, 0.5L},
    {"TwoAndAHalf", "2#5", 0, 2.5L},
    {"SecondSeparator", "1#2#3", 0, kFails},
    {"Plus", "+5", 0, 5.0L},
    {"Minus", "-5", 0, -5.0L},
    {"MinusZero", "-0", 0, -0.0L},
    {"MinusZeroExponent", "-0e5", 0, -0.0L},
    {"SurroundingBlanks", "   12  ", 0, 12.0L},
    {"LeadingTab", "\t12", 0, kFails},
    {"TrailingTab", "12\t", 0, kFails},
    {"LeadingNewline", "\n12", 0, kFails},
    {"TrailingNewline", "12\n", 0, kFails},
    {"NonBreakingSpaceLatin1",
     "\xA0"
     "12",
     0, kFails},
    {"NonBreakingSpaceUtf8", "12\xC2\xA0", 0, kFails},
    {"BlankInside", "1 2", 0, kFails},
    {"BlankBeforeExponent", "1 e5", 0, kFails},
    {"BlankAfterExponentLetter", "1e 5", 0, kFails},
    {"ExponentLetterAlone", "1e", 0, 1.0L},
    {"ExponentLetterPlus", "1e+", 0, 1.0L},
    {"ExponentLetterMinus", "1E-", 0, 1.0L},
    {"ExponentWithoutMantissa", "e5", 0, kFails},
    {"SeparatorThenExponent", "#e5", 0, 0.0L},
    {"CapitalExponent", "25E-1", 0, 2.5L},
    {"ExponentLeadingZeros", "1e0000000000000000000000000001", 0, 10.0L},
    {"ExponentSignTwice", "1e+-5", 0, kFails},
    {"FractionalExponent", "1e5#5", 0, kFails},
    {"CyrillicExponentLetter",
     "1\xD0\x95"
     "5",
     0, kFails},
    {"Infinity", "inf", 0, kFails},
    {"NotANumber", "nan", 0, kFails},
    {"Hexadecimal", "0x10", 0, kFails},
    {"FullwidthDigit", "\xEF\xBC\x91", 0, kFails},
    {"EmbeddedNul",
     std::string("1\0"
                 "2",
                 3),
     0, kFails},
    {"TrailingNul", std::string("12\0", 3), 0, kFails},
    {"ExponentAtItsLimit", "1e5000", 0, kFails},
    {"ExponentAtItsLimitLeadingZero", "1e05000", 0, kFails},
    {"ExponentPastTheRange", "1e4999", 0, kFails},
    {"ExponentBelowTheRange", "1e-4999", 0, 0.0L},
    {"NegativeBelowTheRange", "-1e-4999", 0, -0.0L},
    {"JustPastTheExtendedRange", "1e4933", 0, kFails},
    {"NinesPastTheExtendedRange", "9e4932", 0, kFails},
    // 2^64 + 1 needs 65 bits: the accumulator rounds it to even, 2^64.
    {"AccumulatorTieToEven", "18446744073709551617", 0, 0x1p64L},
    {"AccumulatorExact", "18446744073709551615", 0, 18446744073709551615.0L},
    {"ThousandsSeparatorBlank", "1 000", 0, kFails},
};

std::vector<ReadCase> WithBothSeparators() {
  std::vector<ReadCase> cases;
  for (const char separator : {',', '.'}) {
    for (ReadCase c : kBothSeparators) {
      for (char& ch : c.text) {
        if (ch == '#') ch = separator;
      }
      c.separator = separator;
      cases.push_back(c);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, ReadingTable, testing::ValuesIn(WithBothSeparators()),
                         [](const testing::TestParamInfo<ReadCase>& p) {
                           return std::string(p.param.name) +
                                  (p.param.separator == ',' ? "_Comma" : "_FullStop");
                         });

// Only the separator in force separates the fraction.
INSTANTIATE_TEST_SUITE_P(
    OneSeparator, ReadingTable,
    testing::Values(ReadCase{"CommaUnderComma", "2,5", ',', 2.5L},
                    ReadCase{"FullStopUnderComma", "2.5", ',', kFails},
                    ReadCase{"FullStopUnderFullStop", "2.5", '.', 2.5L},
                    ReadCase{"CommaUnderFullStop", "2,5", '.', kFails},
                    ReadCase{"ThousandsGroupingUnderComma", "1.000,5", ',', kFails},
                    ReadCase{"ThousandsGroupingUnderFullStop", "1,000.5", '.', kFails}),
    [](const testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(Reading, ExtremesInsideTheRangeAreAccepted) {
  // Ten to the 499th and 4932nd are read within the extended range; each comes to within a
  // unit or two in the last place of the power (the scaling rounds at each of its factors).
  for (const auto& [text, expected] : {std::pair{"1e0499", 1e499L}, std::pair{"1e4932", 1e4932L},
                                       std::pair{"1e-4900", 1e-4900L}}) {
    const Extended got = StrToFloat(text, '.');
    EXPECT_TRUE(std::isfinite(got)) << text;
    EXPECT_NEAR(static_cast<double>(got / expected), 1.0, 1e-17) << text << ": " << exact::Hex(got);
  }
}

TEST(Reading, ManyFractionDigitsScaleToZeroUnlessTheDigitsOverflowed) {
  // 5120 digits after the separator give a scale of -5120 or below: the value becomes zero...
  EXPECT_EQ(exact::BitsOf(StrToFloat("0." + std::string(5119, '0') + "5", '.')),
            exact::BitsOf(0.0L));
  EXPECT_EQ(exact::BitsOf(StrToFloat("-0." + std::string(6000, '0') + "7", '.')),
            exact::BitsOf(-0.0L));
  // ...unless gathering the digits overflowed the extended range: then the text fails.
  EXPECT_THROW(StrToFloat("0." + std::string(5120, '1'), '.'), rtl::EConvertError);
  // An exponent brings the same fraction digits back into range (a scale of 4999 - 5120).
  const rtl::Extended scaled_back = StrToFloat("0." + std::string(5119, '0') + "5e4999", '.');
  EXPECT_NEAR(static_cast<double>(scaled_back / 5e-121L), 1.0, 1e-17) << exact::Hex(scaled_back);
}

TEST(Reading, OverflowWhileGatheringFailsEvenWhenTheScaleWouldBringItBack) {
  // 4940 digits overflow the accumulator; the exponent of -4000 would bring the value into range.
  EXPECT_THROW(StrToFloat(std::string(4940, '9') + "e-4000", '.'), rtl::EConvertError);
  // 4930 digits do not overflow, and the same scale gives a finite value.
  EXPECT_TRUE(std::isfinite(StrToFloat(std::string(4930, '9') + "e-4000", '.')));
}

// A change of the separator (the user's regional settings changed) takes effect at the next
// conversion that reads it; one given explicitly is unaffected.
TEST(Reading, UsesTheSeparatorOfTheFormatSettingsInForceAtEachCall) {
  const test::SeparatorGuard guard(',');
  EXPECT_EQ(StrToFloat("2,5"), 2.5L);
  EXPECT_THROW(StrToFloat("2.5"), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("0.25", '.'), 0.25L);
  rtl::CurrentFormatSettings().DecimalSeparator = '.';
  EXPECT_EQ(StrToFloat("2.5"), 2.5L);
  EXPECT_THROW(StrToFloat("2,5"), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("0,25", ','), 0.25L);
}

TEST(Reading, RunsAtFullPrecisionWhateverTheCallerLoadedAndGivesItBack) {
  test::Fpu8087CWGuard guard;
  // 53-bit precision and rounding towards zero: the conversion must not compute under them.
  constexpr std::uint16_t kForeign = 0x0E7F;
  test::LoadHardwareCW(kForeign);
  const Extended got = StrToFloat("18446744073709551615", '.');
  EXPECT_EQ(rtl::ReadHardwareCW(), kForeign);
  test::LoadHardwareCW(0x037F);
  EXPECT_EQ(got, 18446744073709551615.0L) << exact::Hex(got);
}

TEST(Reading, GivesTheCallerSettingsBackOnFailureToo) {
  test::Fpu8087CWGuard guard;
  constexpr std::uint16_t kForeign = 0x027F;
  test::LoadHardwareCW(kForeign);
  EXPECT_THROW(StrToFloat("junk", '.'), rtl::EConvertError);
  EXPECT_THROW(StrToFloat("1e4999", '.'), rtl::EConvertError);
  EXPECT_EQ(rtl::ReadHardwareCW(), kForeign);
}

// A first load left pending runs before the separator is first read, by a conversion or by
// anyone else, and only then.
TEST(FormatSettings, APendingLoadRunsOnceBeforeTheFirstRead) {
  test::SeparatorGuard guard;
  rtl::CurrentFormatSettings().DecimalSeparator = '.';
  int loads = 0;
  rtl::SetPendingLoad([&] {
    ++loads;
    rtl::CurrentFormatSettings().DecimalSeparator = ',';
  });
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(StrToFloat("0,25"), 0.25L);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(rtl::DecimalSeparator(), ',');
  EXPECT_EQ(loads, 1);
  // Withdrawn before anyone read: it never runs.
  rtl::SetPendingLoad([&] { ++loads; });
  rtl::SetPendingLoad(nullptr);
  EXPECT_EQ(rtl::DecimalSeparator(), ',');
  EXPECT_EQ(loads, 1);
}

TEST(FormatSettings, TheFullStopUntilTheDesktopLayerSetsOne) {
  // rtl reads no locale itself (the desktop layer sets the user's separator): whatever the
  // process environment names, the separator is the full stop until then.
  const test::SeparatorGuard guard;
  const test::EnvironmentGuard environment{"LC_ALL", "LC_NUMERIC", "LANG"};
  for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8", "C"}) {
    setenv("LC_ALL", locale, 1);
    setenv("LC_NUMERIC", locale, 1);
    setenv("LANG", locale, 1);
    EXPECT_EQ(rtl::DecimalSeparator(), '.') << locale;
    EXPECT_EQ(StrToFloat("0.25"), 0.25L) << locale;
  }
}

}  // namespace
