/*
 * Turns layout text, nested blocks of the form "object Name: Class ... end", into a tree of
 * LayoutObject, and fetches such text from the Qt resources. The parser makes one forward pass by
 * recursive descent: ParseObject calls itself for nested blocks, and ParseValue picks a value's
 * kind by its first character. Its methods share a cursor and a line counter, and the first error
 * ends the parse.
 */
#include "vcl/layout.h"

#include <QFile>
#include <QString>

#include <cctype>
#include <limits>

#include "text.h"
#include "vcl/classes.h"

namespace vcl {
namespace {

// Only views the caller's text, which must outlive the parser; Name and the string methods return
// copies.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  LayoutObject ParseRoot() {
    SkipBlanks();
    LayoutObject root = ParseObject();
    SkipBlanks();
    if (pos_ != text_.size()) Fail("text after the last \"end\"");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    RaiseReadError("Error reading layout, line " + std::to_string(line_) + ": " + what);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Gives '\0' at the end, which starts no token, so callers can test the next character without a
  // bounds check.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

  // The one place that counts lines: names, numbers and strings never run across a line break. A
  // "//" comment stops before its break, which the next turn counts.
  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (!AtEnd() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  static bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
  }
  static bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
  }

  std::string Name(bool dotted) {
    SkipBlanks();
    if (!IsNameStart(Peek())) Fail("a name was expected");
    const std::size_t start = pos_;
    while (!AtEnd() && (IsNameChar(Peek()) || (dotted && Peek() == '.'))) ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  void Expect(char c) {
    SkipBlanks();
    if (Peek() != c) Fail(std::string("\"") + c + "\" was expected");
    ++pos_;
  }

  LayoutObject ParseObject() {
    LayoutObject object;
    // Blanks must be skipped before the call, or this would be the line of the blanks and not of
    // "object".
    object.line = line_;
    if (Name(false) != "object") Fail("\"object\" was expected");
    object.name = Name(false);
    Expect(':');
    object.class_name = Name(false);
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("\"end\" is missing for " + object.name);
      // A nested "object" is put back, so that the recursive call reads the keyword itself and
      // records its line. That call also takes the nested "end", so the next "end" seen here
      // closes this object.
      const std::size_t mark = pos_;
      const int mark_line = line_;
      const std::string word = Name(true);
      if (word == "end") return object;
      if (word == "object") {
        pos_ = mark;
        line_ = mark_line;
        object.children.push_back(ParseObject());
        continue;
      }
      LayoutProperty property;
      property.name = word;
      Expect('=');
      property.value = ParseValue();
      object.properties.push_back(std::move(property));
    }
  }

  LayoutValue ParseValue() {
    SkipBlanks();
    LayoutValue value;
    value.line = line_;
    const char c = Peek();
    if (c == '\'' || c == '#') {
      value.kind = LayoutValue::Kind::String;
      value.text = ParseStringParts();
      // Long strings may be split into parts joined by "+".
      for (;;) {
        SkipBlanks();
        if (Peek() != '+') break;
        ++pos_;
        SkipBlanks();
        if (Peek() != '\'' && Peek() != '#') Fail("a string was expected after \"+\"");
        value.text += ParseStringParts();
      }
    } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) != 0) {
      value.kind = LayoutValue::Kind::Integer;
      value.integer = ParseInteger();
    } else if (c == '[') {
      value.kind = LayoutValue::Kind::Set;
      ++pos_;
      SkipBlanks();
      // The empty set is handled first, as the loop needs a name after "[" and after each comma:
      // "[a,]" fails.
      if (Peek() == ']') {
        ++pos_;
        return value;
      }
      for (;;) {
        value.set.push_back(Name(false));
        SkipBlanks();
        if (Peek() == ']') {
          ++pos_;
          break;
        }
        Expect(',');
      }
    } else if (IsNameStart(c)) {
      value.kind = LayoutValue::Kind::Name;
      value.text = Name(true);
    } else {
      Fail("a value was expected");
    }
    return value;
  }

  // Quoted runs and character codes (#0, #1072) written one after another form one string.
  std::string ParseStringParts() {
    // No blanks are skipped between parts: 'a'#10'b' is one string, while 'a' 'b' ends after the
    // first.
    std::string result;
    for (;;) {
      if (Peek() == '\'') {
        result += ParseString();
      } else if (Peek() == '#') {
        ++pos_;
        // Checked here because ParseInteger would also take a sign, as in "#-5".
        if (std::isdigit(static_cast<unsigned char>(Peek())) == 0)
          Fail("a character code was expected");
        const std::int64_t code = ParseInteger();
        if (code > 0x10FFFF) Fail("the character code is out of range");
        const auto ucs4 = static_cast<char32_t>(code);
        // Stored as UTF-8, so #1072 adds two bytes.
        result += QString::fromUcs4(&ucs4, 1).toStdString();
      } else {
        return result;
      }
    }
  }

  std::string ParseString() {
    ++pos_;  // the opening quote
    std::string result;
    for (;;) {
      // Tested before the break is taken, so the error names the string's own line.
      if (AtEnd() || Peek() == '\n') Fail("the string is not closed");
      const char c = text_[pos_++];
      if (c != '\'') {
        result += c;
      } else if (Peek() == '\'') {
        // A doubled quote stands for one: 'it''s' gives it's.
        result += '\'';
        ++pos_;
      } else {
        return result;
      }
    }
  }

  std::int64_t ParseInteger() {
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      ++pos_;
    }
    if (std::isdigit(static_cast<unsigned char>(Peek())) == 0) Fail("a number was expected");
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    while (std::isdigit(static_cast<unsigned char>(Peek())) != 0) {
      magnitude = magnitude * 10 + (text_[pos_++] - '0');
      // One above the limit is let through for -2147483648; the check below refuses it without a
      // minus. Testing after each digit keeps the 64-bit sum from overflowing.
      if (magnitude > kLimit + 1) Fail("the number is out of range");
    }
    if (!negative && magnitude > kLimit) Fail("the number is out of range");
    // Refuses digits that run into a name, such as "12px".
    if (IsNameChar(Peek())) Fail("a number was expected");
    return negative ? -magnitude : magnitude;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

LayoutObject ParseLayout(std::string_view text) { return Parser(text).ParseRoot(); }

// Not inlined, so that the return address is the form's code that asked for the layout: the
// start-up error box shows it for a missing one.
__attribute__((noinline)) std::string LoadLayoutResource(std::string_view resource_name) {
  QFile file(QStringLiteral(":/") + FromUtf8(resource_name));
  if (!file.open(QIODevice::ReadOnly)) {
    throw EResNotFound("Resource " + std::string(resource_name) + " not found",
                       __builtin_extract_return_addr(__builtin_return_address(0)));
  }
  // The bytes are returned undecoded, with their explicit size, so a zero byte does not cut the
  // text short.
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace vcl
