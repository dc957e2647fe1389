// The whole command on any two texts: no crash, no sanitizer report, the settings unchanged,
// and a result that is the error text or a number in one of its written forms, the same text
// as the MPFR model's. Byte 0 chooses the separator (the comma
// for ',' or an odd byte, else the full stop), bytes 1-2 the voltage's length, the rest
// holds the voltage and then the resistance.
#include <cstddef>
#include <cstdint>
#include <string>

#include "current_calculation.h"
#include "fake_fields.h"
#include "fuzz_checks.h"
#include "mpfr_model.h"
#include "rtl/format_settings.h"

namespace {

bool Digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// "-"? digits "." two digits, at least four characters; or " d.dE+dddd" / "-d.dE+dddd".
bool IsNumberText(std::string_view s) {
  if (s.size() == 10 && (s[0] == ' ' || s[0] == '-') && Digits(s.substr(1, 1)) && s[2] == '.' &&
      Digits(s.substr(3, 1)) && s.substr(4, 2) == "E+" && Digits(s.substr(6, 4))) {
    return true;
  }
  std::string_view unsigned_part = s;
  if (!unsigned_part.empty() && unsigned_part[0] == '-') unsigned_part.remove_prefix(1);
  const auto point = unsigned_part.find('.');
  return s.size() >= 4 && s.size() <= 41 && point != std::string_view::npos &&
         Digits(unsigned_part.substr(0, point)) && unsigned_part.size() == point + 3 &&
         Digits(unsigned_part.substr(point + 1)) && (point == 1 || unsigned_part[0] != '0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size < 3) return 0;
  const char separator = data[0] == ',' || (data[0] & 1) != 0 ? ',' : '.';
  const std::string_view texts = input.substr(3);
  const std::size_t split =
      (static_cast<std::size_t>(data[1]) | static_cast<std::size_t>(data[2]) << 8) %
      (texts.size() + 1);
  test::FakeFields fields(std::string(texts.substr(0, split)), std::string(texts.substr(split)));

  rtl::CurrentFormatSettings().DecimalSeparator = separator;
  const fuzz::Settings before;
  ohm::CalculateCurrent(fields);
  if (!(fuzz::Settings() == before)) fuzz::Broken("the command changed the settings", input);

  const std::string& result = fields.Result();
  if (result != ohm::kInvalidDataText && !IsNumberText(result)) {
    fuzz::Broken("the command showed \"" + result + "\"", input);
  }
  const std::string expected =
      model::Command(texts.substr(0, split), texts.substr(split), separator);
  if (result != expected) {
    fuzz::Broken("the command showed \"" + result + "\", MPFR \"" + expected + "\"", input);
  }
  return 0;
}
