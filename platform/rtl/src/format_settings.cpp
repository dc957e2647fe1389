#include "rtl/format_settings.h"

#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#include <utility>

namespace rtl {
namespace {

// The decimal separator of the process locale, as the environment names it (LC_ALL, then
// LC_NUMERIC, then LANG), from the C library's locale data; nothing when the locale is not
// installed. Only the data is read: the C library's own number reading is never used.
std::optional<std::string> ProcessLocaleSeparator() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return std::string(".");  // the POSIX locale
  locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return std::nullopt;
  std::string separator = nl_langinfo_l(RADIXCHAR, locale);
  freelocale(locale);
  return separator;
}

DecimalSeparatorSource& Source() {
  static DecimalSeparatorSource source = ProcessLocaleSeparator;
  return source;
}

}  // namespace

FormatSettings& CurrentFormatSettings() {
  static FormatSettings settings;
  return settings;
}

void SetDecimalSeparatorSource(DecimalSeparatorSource source) {
  Source() = source ? std::move(source) : DecimalSeparatorSource(ProcessLocaleSeparator);
}

char DecimalSeparatorFromSetting(const std::optional<std::string>& setting) {
  if (setting && setting->size() == 1) return (*setting)[0];
  return '.';
}

void LoadFormatSettings() {
  CurrentFormatSettings().DecimalSeparator = DecimalSeparatorFromSetting(Source()());
}

}  // namespace rtl
