// KDE Plasma's formats file (plasma-localerc) on any bytes, as the user's configuration folder
// may hold them: the locale name read is a piece of the text, and its separator, as GNOME's
// setting's value would give it too, one printable character that is neither a digit nor a
// letter.
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "locale_separator.h"
#include "plasma_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string name =
      regional::NumericLocaleInPlasmaConfig(QByteArrayView(data, static_cast<qsizetype>(size)));
  if (input.find(name) == std::string_view::npos) fuzz::Broken("a name not in the text", input);
  // The whole input as a locale name too: what GNOME's region setting may hold.
  for (const std::string_view locale : {std::string_view(name), input}) {
    const char separator = regional::SeparatorOfLocale(locale);
    const bool letter_or_digit = (separator >= '0' && separator <= '9') ||
                                 (separator >= 'A' && separator <= 'Z') ||
                                 (separator >= 'a' && separator <= 'z');
    if (separator < 0x21 || separator > 0x7e || letter_or_digit) {
      fuzz::Broken("the separator " + std::to_string(static_cast<int>(separator)), input);
    }
  }
  return 0;
}
