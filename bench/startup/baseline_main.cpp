// The yardstick for the calculator's start: a bare Qt Widgets window with the same eight
// controls at the same places, in the same fonts and colours as the calculator draws them,
// built directly in code with plain toolkit calls: no layout data, no platform layer of ours.
// Whatever the calculator costs beyond this program is ours to explain.
//
// The families are the calculator's look-alikes, named directly: Liberation Sans for its
// stored "MS Sans Serif", PT Sans for "Trebuchet MS" (fonts-liberation, fonts-paratype). The
// calculator widens each label's look-alike to the label's stored width; here those faces are
// asked for with the stretch and letter spacing that it finds for them at 96 pixels per inch
// (spacing in the toolkit's steps of 1/64 percent), and the labels take its sizes.

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QWidget>

namespace {

QFont font_of(const QString& family, int pixels, bool italic = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(true);
  font.setItalic(italic);
  return font;
}

// A label's face: `font` drawn `stretch` percent wide, its advances `spacing` percent.
QFont widened(QFont font, int stretch, qreal spacing) {
  font.setStretch(stretch);
  font.setLetterSpacing(QFont::PercentageSpacing, spacing);
  return font;
}

void set_colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QLabel* add_label(QWidget* parent, const QRect& bounds, const QString& text, const QFont& font,
                  const QColor& colour) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  set_colour(label, QPalette::WindowText, colour);
  label->setGeometry(bounds);
  return label;
}

QLineEdit* add_edit(QWidget* parent, int left, int top, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setFont(font_of(QStringLiteral("Liberation Sans"), 19, /*italic=*/true));
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, QColor(255, 255, 0));
  palette.setColor(QPalette::Text, QColor(0, 128, 128));
  edit->setPalette(palette);
  edit->setGeometry(left, top, 137, 32);
  return edit;
}

QPushButton* add_button(QWidget* parent, int left, int top, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setFont(font_of(QStringLiteral("Liberation Sans"), 16));
  set_colour(button, QPalette::ButtonText, QColor(0, 128, 0));
  button->setGeometry(left, top, 97, 49);
  return button;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);

  QWidget window;
  window.setWindowTitle(
      QStringLiteral("Пример 1. Расчет силы тока на участке цепи по закону Ома."));
  // The window in the tooltip colour of the desktop's scheme, as the calculator's.
  set_colour(&window, QPalette::Window, QGuiApplication::palette().color(QPalette::ToolTipBase));
  window.setAutoFillBackground(true);
  window.move(221, 139);
  window.resize(503, 373);

  const QFont sans = font_of(QStringLiteral("Liberation Sans"), 19);
  const QFont humanist = font_of(QStringLiteral("PT Sans"), 19);
  const QColor maroon(128, 0, 0), fuchsia(255, 0, 255);
  add_label(&window, QRect(80, 40, 195, 21), QStringLiteral("Напряжение, U, (В):"),
            widened(sans, 107, 99.5), maroon);
  add_label(&window, QRect(80, 128, 245, 21), QStringLiteral("Сопротивление, R, (Ом):"),
            widened(sans, 106, 100.421875), maroon);
  add_label(&window, QRect(40, 216, 228, 24), QStringLiteral("Ответ: Сила тока, I (A) = "),
            widened(humanist, 114, 99.78125), fuchsia);
  add_label(&window, QRect(272, 216, 21, 24), QStringLiteral("..."),
            widened(humanist, 145, 99.921875), fuchsia);
  QLineEdit* first = add_edit(&window, 80, 72, QStringLiteral("220"));
  add_edit(&window, 80, 160, QStringLiteral("100"));
  add_button(&window, 88, 264, QStringLiteral("Расчет"));
  QPushButton* quit = add_button(&window, 208, 264, QStringLiteral("Выход"));
  QObject::connect(quit, &QPushButton::clicked, &window, &QWidget::close);

  first->setFocus();
  first->selectAll();
  window.show();
  // Active from the start, as the calculator asks for its window (the field's focus frame).
  window.activateWindow();
  return QApplication::exec();
}
