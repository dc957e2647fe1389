// The XSETTINGS reader on the bytes any X client can put in the settings manager's property:
// well-formed lists in either byte order, and lists cut short, overlong, or of an unknown type.

#include <QTest>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xsettings.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends `value` as `width` bytes in the list's byte order.
void Card(Bytes& out, std::uint32_t value, int width, bool msb_first) {
  for (int i = 0; i < width; ++i) {
    const int shift = 8 * (msb_first ? width - 1 - i : i);
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void Padded(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  while (out.size() % 4 != 0) out.push_back(0);
}

struct Setting {
  std::uint8_t type;  // 0 integer, 1 string, 2 colour
  std::string name;
  std::string text;  // a string's value
};

// A settings property: the header with `count` (the settings' number unless given), then each
// setting as the protocol lays it out.
Bytes List(const std::vector<Setting>& settings, bool msb_first = false,
           std::optional<std::uint32_t> count = std::nullopt) {
  Bytes out{static_cast<std::uint8_t>(msb_first ? 1 : 0), 0, 0, 0};
  Card(out, 7, 4, msb_first);  // serial
  Card(out, count.value_or(static_cast<std::uint32_t>(settings.size())), 4, msb_first);
  for (const Setting& setting : settings) {
    out.push_back(setting.type);
    out.push_back(0);
    Card(out, static_cast<std::uint32_t>(setting.name.size()), 2, msb_first);
    Padded(out, setting.name);
    Card(out, 1, 4, msb_first);  // last change serial
    if (setting.type == 0) Card(out, 42, 4, msb_first);
    if (setting.type == 2) Card(out, 0xffff, 4, msb_first), Card(out, 0xffff, 4, msb_first);
    if (setting.type == 1) {
      Card(out, static_cast<std::uint32_t>(setting.text.size()), 4, msb_first);
      Padded(out, setting.text);
    }
  }
  return out;
}

const Setting kTheme{1, "Net/ThemeName", "HighContrast"};

}  // namespace

Q_DECLARE_METATYPE(Bytes)

class XSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void read_data() {
    QTest::addColumn<Bytes>("bytes");
    QTest::addColumn<QString>("theme");  // null: none found
    const QString none;
    const QString high = QStringLiteral("HighContrast");
    QTest::newRow("least significant byte first") << List({kTheme}) << high;
    QTest::newRow("most significant byte first") << List({kTheme}, true) << high;
    QTest::newRow("after an integer and a colour")
        << List({{0, "Net/CursorBlinkTime", ""}, {2, "Gtk/Colour", ""}, kTheme}) << high;
    QTest::newRow("an empty string") << List({{1, "Net/ThemeName", ""}}) << QString("");
    QTest::newRow("another string only") << List({{1, "Gtk/FontName", "Sans 10"}}) << none;
    QTest::newRow("the name as an integer") << List({{0, "Net/ThemeName", ""}}) << none;
    QTest::newRow("a name that only starts alike")
        << List({{1, "Net/ThemeNameX", "HighContrast"}}) << none;
    QTest::newRow("no bytes") << Bytes{} << none;
    QTest::newRow("a header cut short") << Bytes(11, 0) << none;
    QTest::newRow("no settings") << List({}) << none;
    QTest::newRow("a count beyond the settings")
        << List({{1, "Gtk/FontName", "Sans"}}, false, 1000) << none;
    QTest::newRow("the largest count, no settings") << List({}, false, 0xffffffff) << none;
    QTest::newRow("an unknown type before it") << List({{3, "Odd", ""}, kTheme}) << none;
    Bytes cut_value = List({kTheme});
    cut_value.resize(cut_value.size() - 4);
    QTest::newRow("the value cut short") << cut_value << none;
    Bytes cut_name = List({kTheme});
    cut_name.resize(12 + 4 + 6);
    QTest::newRow("the name cut short") << cut_name << none;
    Bytes long_name = List({kTheme});
    long_name[12 + 2] = 0xff, long_name[12 + 3] = 0xff;  // name length 65535
    QTest::newRow("a name length past the end") << long_name << none;
    Bytes long_text = List({kTheme});
    long_text[12 + 4 + 16 + 4 + 3] = 0x7f;  // string length about 2^31
    QTest::newRow("a string length past the end") << long_text << none;
  }

  void read() {
    QFETCH(Bytes, bytes);
    QFETCH(QString, theme);
    const std::optional<std::string_view> text = vcl::x11::XSettingsString(bytes, "Net/ThemeName");
    QCOMPARE(text.has_value(), !theme.isNull());
    if (text) QCOMPARE(QString::fromUtf8(text->data(), qsizetype(text->size())), theme);
  }
};

QTEST_APPLESS_MAIN(XSettingsTest)

#include "xsettings_test.moc"
