// The XSETTINGS reader on any bytes, as any X client can write them into the settings
// manager's property: no crash, no sanitizer report, and a text found lies inside the bytes,
// right after its four-byte length.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_checks.h"
#include "xsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto text = vcl::x11::XSettingsString(std::span(data, size), "Net/ThemeName");
  if (!text) return 0;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text->data());
  if (begin < data + 12 + 4 || begin + text->size() > data + size) {
    fuzz::Broken("a text outside the bytes", input);
  }
  const bool msb_first = data[0] == 1;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length = (length << 8) | begin[msb_first ? i - 4 : -1 - i];
  }
  if (length != text->size()) fuzz::Broken("a text of another length than written", input);
  return 0;
}
