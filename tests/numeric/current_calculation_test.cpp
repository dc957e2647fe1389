// The calculate command from the two field texts to the result text.
#include "current_calculation.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "fake_fields.h"
#include "guards.h"
#include "rtl/format_settings.h"
#include "rtl/fpu.h"

namespace {

const std::string kError(ohm::kInvalidDataText);

// Each call builds its own form, so anything that passes from one run to the next must lie outside
// the form.
std::string RunCommand(const std::string& u, const std::string& r) {
  test::FakeFields form(u, r);
  ohm::CalculateCurrent(form);
  return form.Result();
}

struct CommandCase {
  const char* name;
  const char* voltage;  // "#" stands for the separator in force
  const char* resistance;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row is reported by its name and
// not as the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTable : public testing::TestWithParam<std::tuple<CommandCase, char>> {
 protected:
  // GoogleTest makes a new fixture for each test with the parameter already set, so this separator
  // is in force before the body starts and the guard outlives the body.
  const test::SeparatorGuard separator_{std::get<1>(GetParam())};
  static std::string WithSeparator(std::string text, char separator) {
    for (char& c : text) {
      if (c == '#') c = separator;
    }
    return text;
  }
};

TEST_P(CommandTable, ShowsTheCurrentOrTheErrorText) {
  const auto& [c, separator] = GetParam();
  EXPECT_EQ(RunCommand(WithSeparator(c.voltage, separator), WithSeparator(c.resistance, separator)),
            c.shown);
}

// Combine runs each situation under both separators. Several rows turn on where a value is
// narrowed to a double: 1e-400 becomes zero there, which gives 0.00 as a voltage but a zero
// divisor as a resistance, and 1e300 / 1e-300 is about 1e600, which an extended value holds and a
// double does not. A zero keeps its sign through the division, so -0 over 5 shows -0.00 and -0
// over -5 shows 0.00.
INSTANTIATE_TEST_SUITE_P(
    Situations, CommandTable,
    testing::Combine(
        testing::Values(
            CommandCase{"StartValues", "220", "100", "2.20"},
            CommandCase{"NegativeVoltage", "-220", "100", "-2.20"},
            CommandCase{"NegativeResistance", "220", "-100", "-2.20"},
            CommandCase{"BothNegative", "-220", "-100", "2.20"},
            CommandCase{"VoltageNotANumber", "abc", "100", kError},
            CommandCase{"VoltageEmpty", "", "100", kError},
            CommandCase{"VoltageBeyondTheExtendedRange", "1e5000", "100", kError},
            CommandCase{"ResistanceNotANumber", "220", "abc", kError},
            CommandCase{"ResistanceEmpty", "220", "", kError},
            CommandCase{"VoltageBeyondTheDoubleRange", "1e400", "100", kError},
            CommandCase{"ResistanceBeyondTheDoubleRange", "220", "1e400", kError},
            CommandCase{"VoltageUnderflowsToZero", "1e-400", "100", "0.00"},
            CommandCase{"ResistanceUnderflowsToZero", "220", "1e-400", kError},
            CommandCase{"ResistanceZero", "220", "0", kError},
            CommandCase{"ResistanceMinusZero", "220", "-0", kError},
            CommandCase{"ZeroOverZero", "0", "0", kError},
            CommandCase{"MinusZeroOverZero", "-0", "0", kError},
            CommandCase{"ZeroOverMinusZero", "0", "-0", kError},
            CommandCase{"BothUnderflowToZero", "1e-400", "1e-400", kError},
            CommandCase{"QuotientOverflowsOnStore", "1e300", "1e-300", kError},
            CommandCase{"QuotientUnderflows", "1e-300", "1e300", "0.00"},
            CommandCase{"QuotientUnderflowsNegative", "-1e-300", "1e300", "-0.00"},
            CommandCase{"ZeroOverFive", "0", "5", "0.00"},
            CommandCase{"MinusZeroOverFive", "-0", "5", "-0.00"},
            CommandCase{"ZeroOverMinusFive", "0", "-5", "-0.00"},
            CommandCase{"MinusZeroOverMinusFive", "-0", "-5", "0.00"},
            CommandCase{"Decimals", "12#5", "0#001", "12500.00"},
            CommandCase{"SeparatorAloneIsZero", "#", "5", "0.00"},
            CommandCase{"BlanksAround", "  220 ", " 100  ", "2.20"},
            CommandCase{"LargestFiniteDouble", "1#7976931348623158e308", "1", " 1.8E+0308"},
            CommandCase{"PastTheMidpointTo2To1024", "1#7976931348623159e308", "1", kError},
            CommandCase{"ExponentForm", "1e40", "1", " 1.0E+0040"},
            CommandCase{"LongFixedForm", "-1e36", "1",
                        "-1" + std::string(16, '0') + "42" + std::string(18, '0') + ".00"},
            CommandCase{"TwoTwentyOverSeven", "220", "7", "31.43"}),
        testing::Values(',', '.')),
    [](const testing::TestParamInfo<std::tuple<CommandCase, char>>& p) {
      // Test names must be unique and cannot contain a comma or a full stop, so the separator is
      // spelled out as a suffix.
      return std::string(std::get<0>(p.param).name) +
             (std::get<1>(p.param) == ',' ? "_Comma" : "_FullStop");
    });

// The result is always written with the full stop, whatever separator the input is read with.
TEST(Command, ResultsUseTheFullStopUnderTheCommaSeparator) {
  const test::SeparatorGuard comma(',');
  EXPECT_EQ(RunCommand("2,5", "1"), "2.50");
  EXPECT_EQ(RunCommand("2.5", "1"), kError);
}

// The form records each text it is given, so comparing the whole list shows that exactly two were
// written, with no partial result between them.
TEST(Command, EmptiesTheResultFirstThenShowsOneText) {
  test::FakeFields form("220", "100");
  ohm::CalculateCurrent(form);
  EXPECT_EQ(form.shown, (std::vector<std::string>{"", "2.20"}));
  test::FakeFields failing("220", "0");
  ohm::CalculateCurrent(failing);
  EXPECT_EQ(failing.shown, (std::vector<std::string>{"", kError}));
}

// The error text is the same whichever field fails, so the recorded reads are what shows the
// order. 1e400 is readable as an extended value and fails only when narrowed to a double, so that
// step too has to come before the resistance is read.
TEST(Command, AnUnusableVoltageFailsBeforeTheResistanceIsRead) {
  for (const char* voltage : {"abc", "1e400", "1e5000", ""}) {
    test::FakeFields form(voltage, "not a number either");
    ohm::CalculateCurrent(form);
    EXPECT_EQ(form.Result(), kError) << voltage;
    EXPECT_EQ(form.reads, std::vector<std::string>{"U"}) << voltage;
  }
}

// The first failure is a division by zero and the second an overflow, each followed by a good run
// that would show a leftover from it.
TEST(Command, AFailureLeavesNothingBehind) {
  test::FakeFields form("220", "0");
  ohm::CalculateCurrent(form);
  EXPECT_EQ(form.Result(), kError);
  EXPECT_EQ(RunCommand("220", "100"), "2.20");
  // A failure path that changed the floating-point settings without putting them back would show
  // here.
  EXPECT_EQ(rtl::Get8087CW(), rtl::kDefault8087CW);
  EXPECT_EQ(RunCommand("1e300", "1e-300"), kError);
  EXPECT_EQ(RunCommand("-220", "7"), "-31.43");
}

TEST(Command, PlatformFailuresEndInTheErrorTextToo) {
  test::FakeFields voltage_fails("220", "100");
  voltage_fails.fail_reading_voltage = true;
  ohm::CalculateCurrent(voltage_fails);
  EXPECT_EQ(voltage_fails.Result(), kError);

  test::FakeFields emptying_fails("220", "100");
  // The first write is the emptying one; its failure has to be caught like a failed calculation,
  // so that a second write carries the error text.
  emptying_fails.fail_first_result = true;
  ohm::CalculateCurrent(emptying_fails);
  EXPECT_EQ(emptying_fails.shown, (std::vector<std::string>{"(failed)", kError}));
  // Emptying comes before both reads, so when it fails neither field is read.
  EXPECT_TRUE(emptying_fails.reads.empty());
}

}  // namespace
