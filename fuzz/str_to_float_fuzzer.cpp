// The conversion of a typed number and the store to a double, on any bytes: no crash, no
// sanitizer report, the settings given back, and the same value or failure as the MPFR model.
// The first byte chooses the separator (the comma for ',' or an odd byte, else the full stop), the
// rest is the text.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz_checks.h"
#include "mpfr_model.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_float.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char separator = size != 0 && (data[0] == ',' || (data[0] & 1) != 0) ? ',' : '.';
  const std::string_view text = size != 0 ? input.substr(1) : input;

  const fuzz::Settings before;
  std::optional<rtl::Extended> value;
  try {
    value = rtl::StrToFloat(text, separator);
  } catch (const rtl::EConvertError&) {
  }
  if (!(fuzz::Settings() == before)) fuzz::Broken("the conversion changed the settings", input);
  if (value && rtl::KindOf(*value) != rtl::Kind::kFinite && rtl::KindOf(*value) != rtl::Kind::kZero)
    fuzz::Broken("a value that is not finite: " + exact::Bits(*value), input);

  const auto expected = model::Read(text, separator);
  if (value.has_value() != expected.has_value() || (value && !exact::Same(*value, *expected))) {
    fuzz::Broken("read " + (value ? exact::Bits(*value) : "failure") + ", MPFR " +
                     (expected ? exact::Bits(*expected) : "failure"),
                 input);
  }
  if (!value) return 0;

  std::optional<double> stored;
  try {
    stored = rtl::StoreDouble(*value);
  } catch (const rtl::EOverflow&) {
  }
  const auto expected_stored = model::Store(*expected);
  if (stored.has_value() != expected_stored.has_value() ||
      (stored && !exact::Same(*stored, *expected_stored))) {
    fuzz::Broken("stored " + (stored ? exact::Bits(*stored) : "overflow") + ", MPFR " +
                     (expected_stored ? exact::Bits(*expected_stored) : "overflow"),
                 input);
  }
  if (!(fuzz::Settings() == before)) fuzz::Broken("the store changed the settings", input);
  return 0;
}
