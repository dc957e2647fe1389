// The stored layout's reader on any text: a tree or EReadError, never a crash or a sanitizer
// report; every object and property read names a line of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.h"
#include "vcl/classes.h"
#include "vcl/layout.h"

namespace {

void CheckLines(const vcl::LayoutObject& object, int lines, std::string_view input) {
  if (object.line < 1 || object.line > lines) fuzz::Broken("an object off the text", input);
  for (const vcl::LayoutProperty& property : object.properties) {
    if (property.value.line < object.line || property.value.line > lines) {
      fuzz::Broken("a property off its object's lines", input);
    }
  }
  for (const vcl::LayoutObject& child : object.children) CheckLines(child, lines, input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  try {
    const vcl::LayoutObject root = vcl::ParseLayout(input);
    CheckLines(root, static_cast<int>(std::count(input.begin(), input.end(), '\n')) + 1, input);
  } catch (const vcl::EReadError&) {
  }
  return 0;
}
