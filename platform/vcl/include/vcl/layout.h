// The stored layout of a form: a small text format, read once when the form is created.
//
//   object Form1: TForm1            an object: its name, its class, then its properties and
//     Left = 221                    the objects it holds, up to the matching "end"
//     Caption = 'Text ''quoted'''   a string: single quotes, a doubled quote stands for one;
//                                   UTF-8; strings may be joined with "+" across lines
//     Caption = #1054#1084          a character by its code (#1040 is "А"), alone or written
//                                   next to quoted parts: 'a'#33'b'
//     Font.Style = [fsBold]         a set of names; a property path may have dots
//     OldCreateOrder = False        a name (identifiers, True/False, colour names, handlers)
//     Font.Height = -11             an integer
//     object Edit1: TEdit ... end
//   end
//
// "//" starts a comment that runs to the end of the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

struct LayoutValue {
  enum class Kind { Integer, String, Name, Set };
  Kind kind = Kind::Integer;
  std::int64_t integer = 0;
  std::string text;              // String: the text; Name: the name
  std::vector<std::string> set;  // Set: its members
  int line = 0;
};

struct LayoutProperty {
  std::string name;
  LayoutValue value;
};

struct LayoutObject {
  std::string name;
  std::string class_name;
  std::vector<LayoutProperty> properties;
  std::vector<LayoutObject> children;
  int line = 0;
};

// Parses a whole layout; throws EReadError naming the line for anything it cannot read.
LayoutObject ParseLayout(std::string_view text);

// The stored layout resource with this name (":/TFORM1" for "TFORM1"), read whole; throws
// EResNotFound when there is none.
std::string LoadLayoutResource(std::string_view resource_name);

}  // namespace vcl
