// Texts of any size and content: the answer the reading rules give, no crash, no hang.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "current_calculation.h"
#include "exact.h"
#include "fake_fields.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "rtl/str_to_float.h"

namespace {

constexpr std::size_t kMillion = 1'000'000;

using rtl::StrToFloat;

TEST(BadInput, AMillionDigitsOverflowAndFail) {
  EXPECT_THROW(StrToFloat(std::string(kMillion, '7'), '.'), rtl::EConvertError);
}

TEST(BadInput, AMillionZerosReadAsZero) {
  EXPECT_EQ(StrToFloat(std::string(kMillion, '0'), '.'), rtl::Extended(0.0));
  EXPECT_EQ(StrToFloat("0." + std::string(kMillion, '0') + "1", '.'), rtl::Extended(0.0));
  EXPECT_EQ(StrToFloat(std::string(kMillion, '0') + "42", '.'), rtl::Extended(42.0));
}

TEST(BadInput, AMillionBlanks) {
  EXPECT_THROW(StrToFloat(std::string(kMillion, ' '), '.'), rtl::EConvertError);
  EXPECT_EQ(StrToFloat(std::string(kMillion, ' ') + "5" + std::string(kMillion, ' '), '.'),
            rtl::Extended(5.0));
}

TEST(BadInput, AMillionExponentDigitsStopAtTheLimit) {
  EXPECT_THROW(StrToFloat("1e" + std::string(kMillion, '1'), '.'), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("1e" + std::string(kMillion, '0') + "2", '.'), rtl::Extended(100.0));
}

TEST(BadInput, EveryByteAbove127FailsAloneAndAroundADigit) {
  for (int b = 128; b < 256; ++b) {
    const std::string c(1, static_cast<char>(b));
    EXPECT_THROW(StrToFloat(c, '.'), rtl::EConvertError) << b;
    EXPECT_THROW(StrToFloat(c + "5", '.'), rtl::EConvertError) << b;
    EXPECT_THROW(StrToFloat("5" + c, '.'), rtl::EConvertError) << b;
  }
}

TEST(BadInput, EmbeddedNulFails) {
  EXPECT_THROW(StrToFloat(std::string("2\0"
                                      "20",
                                      4),
                          '.'),
               rtl::EConvertError);
  EXPECT_THROW(StrToFloat(std::string(1, '\0'), '.'), rtl::EConvertError);
}

// The text with the comma and the full stop exchanged.
std::string SwapSeparators(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
    else if (c == '.') c = ',';
  }
  return text;
}

// Random texts from an alphabet that the reading rules care about: every one either reads as a
// finite value, negative exactly when its first character after the blanks is a minus, or fails
// with EConvertError; and the separator counts only by its role, so the text with the comma and
// the full stop exchanged, read with the other separator, gives the same bits or fails too.
TEST(BadInput, RandomTextsGiveAValueOrAConversionFailure) {
  static const char kAlphabet[] = "0123456789 +-.,eE\t\xA0\x80x";
  std::mt19937_64 random(20261222);
  int values = 0;
  int failures = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text(static_cast<std::size_t>(random() % 24), ' ');
    for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    const char separator = random() % 2 ? ',' : '.';
    const char other = separator == ',' ? '.' : ',';
    std::optional<rtl::Extended> read, swapped;
    try {
      read = StrToFloat(text, separator);
    } catch (const rtl::EConvertError&) {
    }
    try {
      swapped = StrToFloat(SwapSeparators(text), other);
    } catch (const rtl::EConvertError&) {
    }
    EXPECT_TRUE(exact::Same(read, swapped)) << '"' << text << "\" with '" << separator << "'";
    if (!read) {
      ++failures;
      continue;
    }
    ++values;
    EXPECT_TRUE(rtl::KindOf(*read) == rtl::Kind::kZero || rtl::KindOf(*read) == rtl::Kind::kFinite)
        << text;
    const std::size_t first = text.find_first_not_of(' ');
    EXPECT_EQ(read->Negative(), first != std::string::npos && text[first] == '-') << text;
  }
  EXPECT_GT(values, 100);
  EXPECT_GT(failures, 100);
}

TEST(BadInput, TheCommandAnswersHugeFieldsWithTheErrorTextOrANumber) {
  const std::string digits(kMillion, '9');
  const std::string blanks(kMillion, ' ');
  struct Row {
    std::string u, r, shown;
  };
  const std::string error(ohm::kInvalidDataText);
  for (const Row& row : {Row{digits, "1", error}, Row{"1", digits, error}, Row{blanks, "1", error},
                         Row{blanks + "220", "100" + blanks, "2.20"},
                         Row{"0." + std::string(kMillion, '0') + "1", "1", "0.00"}}) {
    test::FakeFields fields(row.u, row.r);
    ohm::CalculateCurrent(fields);
    EXPECT_EQ(fields.Result(), row.shown);
  }
}

}  // namespace
