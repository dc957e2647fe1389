// Texts of any size and content: the answer the reading rules give, no crash, no hang.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "current_calculation.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_float.h"

namespace {

constexpr std::size_t kMillion = 1'000'000;

using rtl::StrToFloat;

TEST(BadInput, AMillionDigitsOverflowAndFail) {
  EXPECT_THROW(StrToFloat(std::string(kMillion, '7'), '.'), rtl::EConvertError);
}

TEST(BadInput, AMillionZerosReadAsZero) {
  EXPECT_EQ(StrToFloat(std::string(kMillion, '0'), '.'), 0.0L);
  EXPECT_EQ(StrToFloat("0." + std::string(kMillion, '0') + "1", '.'), 0.0L);
  EXPECT_EQ(StrToFloat(std::string(kMillion, '0') + "42", '.'), 42.0L);
}

TEST(BadInput, AMillionBlanks) {
  EXPECT_THROW(StrToFloat(std::string(kMillion, ' '), '.'), rtl::EConvertError);
  EXPECT_EQ(StrToFloat(std::string(kMillion, ' ') + "5" + std::string(kMillion, ' '), '.'), 5.0L);
}

TEST(BadInput, AMillionExponentDigitsStopAtTheLimit) {
  EXPECT_THROW(StrToFloat("1e" + std::string(kMillion, '1'), '.'), rtl::EConvertError);
  EXPECT_EQ(StrToFloat("1e" + std::string(kMillion, '0') + "2", '.'), 100.0L);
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
  EXPECT_THROW(StrToFloat(std::string("2\0" "20", 4), '.'), rtl::EConvertError);
  EXPECT_THROW(StrToFloat(std::string(1, '\0'), '.'), rtl::EConvertError);
}

// Random texts from an alphabet that the reading rules care about: every one either reads as a
// value or fails with EConvertError, and the command shows a number text or the error text.
TEST(BadInput, RandomTextsGiveAValueOrAConversionFailure) {
  static const char kAlphabet[] = "0123456789 +-.,eE\t\xA0\x80x";
  std::mt19937_64 random(20261222);
  int values = 0;
  int failures = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    try {
      const long double v = StrToFloat(text, random() % 2 ? ',' : '.');
      EXPECT_FALSE(std::isnan(v)) << text;
      ++values;
    } catch (const rtl::EConvertError&) {
      ++failures;
    }
  }
  EXPECT_GT(values, 100);
  EXPECT_GT(failures, 100);
}

class Fields : public ohm::CurrentCalculationView {
 public:
  Fields(std::string u, std::string r) : u_(std::move(u)), r_(std::move(r)) {}
  std::string VoltageText() const override { return u_; }
  std::string ResistanceText() const override { return r_; }
  void SetResultText(std::string_view text) override { result = text; }
  std::string result;

 private:
  std::string u_, r_;
};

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
    Fields fields(row.u, row.r);
    ohm::CalculateCurrent(fields);
    EXPECT_EQ(fields.result, row.shown);
  }
}

}  // namespace
