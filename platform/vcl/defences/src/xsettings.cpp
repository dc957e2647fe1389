#include "xsettings.h"

#include <cstddef>

namespace vcl::x11 {

std::optional<std::string_view> XSettingsString(std::span<const std::uint8_t> data,
                                                std::string_view name) {
  // The header: the byte order (1: most significant byte first), three unused bytes, the serial
  // and the number of settings, each four bytes.
  const std::size_t size = data.size();
  if (size < 12) return std::nullopt;
  const bool msb_first = data[0] == 1;
  auto card = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint8_t byte = data[at + static_cast<std::size_t>(msb_first ? i : bytes - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  };
  auto padded = [](std::size_t length) { return (length + 3) & ~std::size_t{3}; };
  const std::uint32_t count = card(8, 4);
  std::size_t at = 12;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each setting: its type, an unused byte, the name's length, the name padded to four bytes,
    // the serial of its last change, then its value.
    if (size - at < 8) return std::nullopt;
    const std::uint8_t type = data[at];
    const std::size_t name_length = card(at + 2, 2);
    if (size - at - 4 < padded(name_length) + 4) return std::nullopt;
    const std::string_view setting(reinterpret_cast<const char*>(data.data() + at + 4),
                                   name_length);
    at += 4 + padded(name_length) + 4;
    std::size_t value_size = 0;
    if (type == 0) {
      value_size = 4;  // an integer
    } else if (type == 2) {
      value_size = 8;  // a colour: four 16-bit channels
    } else if (type == 1) {
      // A string: its length, then its bytes padded to four.
      if (size - at < 4) return std::nullopt;
      const std::size_t length = card(at, 4);
      if (size - at - 4 < padded(length)) return std::nullopt;
      if (setting == name) {
        return std::string_view(reinterpret_cast<const char*>(data.data() + at + 4), length);
      }
      value_size = 4 + padded(length);
    } else {
      return std::nullopt;
    }
    if (size - at < value_size) return std::nullopt;
    at += value_size;
  }
  return std::nullopt;
}

}  // namespace vcl::x11
