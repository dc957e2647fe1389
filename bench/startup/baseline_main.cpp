// The yardstick for the calculator's start: a bare Qt Widgets window with the same eight plain
// controls at the same places, built directly in code, with no fonts, colours, layout data or
// platform layer of ours. Whatever the calculator costs beyond this program is ours to explain.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace {

QLabel* add_label(QWidget* parent, int left, int top, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

QLineEdit* add_edit(QWidget* parent, int left, int top, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setGeometry(left, top, 137, 32);
  return edit;
}

QPushButton* add_button(QWidget* parent, int left, int top, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(left, top, 97, 49);
  return button;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);

  QWidget window;
  window.setWindowTitle(
      QStringLiteral("Пример 1. Расчет силы тока на участке цепи по закону Ома."));
  window.move(221, 139);
  window.resize(503, 373);

  add_label(&window, 80, 40, QStringLiteral("Напряжение, U, (В):"));
  add_label(&window, 80, 128, QStringLiteral("Сопротивление, R, (Ом):"));
  add_label(&window, 40, 216, QStringLiteral("Ответ: Сила тока, I (A) = "));
  add_label(&window, 272, 216, QStringLiteral("..."));
  QLineEdit* first = add_edit(&window, 80, 72, QStringLiteral("220"));
  add_edit(&window, 80, 160, QStringLiteral("100"));
  add_button(&window, 88, 264, QStringLiteral("Расчет"));
  QPushButton* quit = add_button(&window, 208, 264, QStringLiteral("Выход"));
  QObject::connect(quit, &QPushButton::clicked, &window, &QWidget::close);

  first->setFocus();
  first->selectAll();
  window.show();
  return QApplication::exec();
}
