// The main window as the user meets it: its layout, start state, keyboard, the calculate
// command wired to "Расчет", the result line with its scroll bar, closing, and start-up
// failures. Runs on the offscreen platform (no window manager, so no frame).
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegion>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "box_watch.h"
#include "guards.h"
#include "qt_wait.h"
#include "rtl/format_settings.h"
#include "vcl/application.h"
#include "vcl/layout.h"

namespace {

// The caret's flash time (0: a steady caret) for as long as the scope lasts.
[[nodiscard]] auto FlashTimeSet(int flash_time) {
  const int was = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(flash_time);
  return qScopeGuard([was] { QApplication::setCursorFlashTime(was); });
}

// The separator that typed numbers are read with, pinned for a test. The desktop's first read,
// if still to come, runs first (the first input that comes to the application runs it, as a
// key or a click before the window is drawn does), so that it cannot undo the pin.
void PinSeparator(const char* setting) {
  QKeyEvent first_input(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QCoreApplication::sendEvent(qApp, &first_input);
  rtl::CurrentFormatSettings().DecimalSeparator = setting[0];
}

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What of a widget has been drawn while it lives.
class PaintedRegion final : public QObject {
 public:
  explicit PaintedRegion(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
  const QRegion& value() const { return region_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::Paint) {
      region_ += static_cast<QPaintEvent*>(event)->region();
    }
    return false;
  }

 private:
  QWidget* widget_;
  QRegion region_;
};

// The application's title for this executable: its file name (the first character as it is,
// the rest in lower case).
const QString kTitle = QStringLiteral("window_test");

// Holds key events as the toolkit's accessibility bridge does while a client listens on the
// accessibility bus: each spontaneous one is taken off the object it came to and, once the
// registry answers (Answer), posted to that object again, or dropped when a listener consumed it.
class HoldingBridge final : public QObject {
 public:
  HoldingBridge() { qApp->installEventFilter(this); }
  ~HoldingBridge() override { qApp->removeEventFilter(this); }
  HoldingBridge(const HoldingBridge&) = delete;
  HoldingBridge& operator=(const HoldingBridge&) = delete;

  void Answer(bool consumed) {
    for (auto& [target, key] : held_) {
      if (!consumed && target) QCoreApplication::postEvent(target, key.release());
    }
    held_.clear();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!event->spontaneous()) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    held_.emplace_back(watched, static_cast<QKeyEvent*>(event)->clone());
    return true;
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QKeyEvent>>> held_;
};

// Opens the context menu of `edit` as a user does (the menu key, or a right click) and runs
// `with` on the menu shown, which is closed after it; whether a menu was shown.
bool WithContextMenu(QLineEdit* edit, const std::function<void(QMenu&)>& with,
                     QContextMenuEvent::Reason reason = QContextMenuEvent::Keyboard) {
  bool shown = false;
  QTimer::singleShot(0, [&shown, &with] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    shown = true;
    with(*menu);
    menu->close();
  });
  QContextMenuEvent event(reason, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(edit, &event);
  return shown;
}

// Triggers the item of a context menu that the layer names `name` (as Qt 6.8 and later name
// the standard menu's items); whether the menu had it.
bool Choose(QMenu& menu, const QString& name) {
  for (QAction* action : menu.actions()) {
    if (action->objectName() != name) continue;
    action->trigger();
    return true;
  }
  return false;
}

// The length from which a field draws its text itself, the toolkit laying out none of it.
constexpr int kLongText = 1 << 14;
// A text with words, punctuation, a combining accent and a character beyond 16 bits, wider
// than the field.
QString Words() {
  QString words;
  while (words.size() < 400)
    words += QString::fromUtf8("Напряжение 220,5 В; ток — 1,25 А. Зна\u0301к \U0001F600 ");
  return words;
}

// Where the caret and the selection are, and the text's start and length.
struct FieldState {
  int caret, start, length;
  QString head;
  qsizetype size;
  bool operator==(const FieldState&) const = default;
};
FieldState StateOf(const QLineEdit* edit, qsizetype tail) {
  return {edit->cursorPosition(), edit->selectionStart(), edit->selectionLength(),
          edit->text().left(300), edit->text().size() - tail};
}

// Whether the out-of-memory test is the only one this process runs.
bool out_of_memory_alone = false;

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  TForm1* form_ = nullptr;

  QWidget* Window() const { return form_->Widget(); }
  // The form's window scrolls its client area.
  QScrollArea* ScrollArea() const { return qobject_cast<QScrollArea*>(form_->Widget()); }
  QLineEdit* Edit(vcl::TEdit* edit) const { return static_cast<QLineEdit*>(edit->Widget()); }
  QWidget* Focused() const { return QApplication::focusWidget(); }
  vcl::TControl* Control(const QString& name) const {
    return dynamic_cast<vcl::TControl*>(form_->FindComponent(name.toStdString()));
  }
  void Calculate(const char* u, const char* r) {
    form_->Edit1->SetText(u);
    form_->Edit2->SetText(r);
    QTest::mouseClick(form_->Button1->Widget(), Qt::LeftButton);
  }
  // What a label shows.
  static QString Shown(const vcl::TLabel* label) {
    return qobject_cast<QLabel*>(label->Widget())->text();
  }
  QString Result() const { return Shown(form_->Label4); }

 private Q_SLOTS:
  void init() {
    QLocale::setDefault(QLocale::c());
    // The desktop's own source of the separator stays in place for the test of its reload.
    if (qstrcmp(QTest::currentTestFunction(), "desktopSeparatorReload") != 0) PinSeparator(".");
    vcl::Application->CreateForm(form_);
    Form1 = form_;
    form_->Show();
    QVERIFY(QTest::qWaitForWindowActive(Window()));
  }

  void cleanup() {
    delete form_;
    form_ = nullptr;
    Form1 = nullptr;
  }

  // --- the layout -------------------------------------------------------------------------

  void windowBounds() {
    QCOMPARE(Q(form_->Name()), QStringLiteral("Form1"));
    QCOMPARE(form_->Widget()->window()->windowTitle(),
             QStringLiteral("Пример 1. Расчет силы тока на участке цепи по закону Ома."));
    // No window manager here: the frame is the client area, at the stored outer bounds.
    QCOMPARE(Window()->frameGeometry(), QRect(221, 139, 503, 373));
    QCOMPARE(Window()->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::ToolTipBase));
    QCOMPARE(form_->ClientWidget()->palette().color(QPalette::Window),
             QApplication::palette().color(QPalette::ToolTipBase));
    QVERIFY(!Window()->isMaximized());
    QCOMPARE(ScrollArea()->focusPolicy(), Qt::NoFocus);
    // A title with the system menu, the close box and both size boxes; scroll bars as needed.
    const Qt::WindowFlags frame = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                                  Qt::WindowMaximizeButtonHint;
    QCOMPARE(Window()->windowFlags() & frame, frame);
    QCOMPARE(ScrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QCOMPARE(ScrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  }

  // Under a window manager the stored bounds are the outer frame, caption bar and borders
  // included, and the window class is the application's title.
  void frameOnX11() {
    if (!qEnvironmentVariableIsSet("OHM_EXPECT_WINDOW_MANAGER")) {
      QSKIP("needs an X11 window manager (the window_x11_frame run starts one)");
    }
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // A manager that tells its frame only after the map (openbox on a loaded machine) has the
    // window put right then: a round trip through the manager.
    OHM_TRY_VERIFY(Window()->windowHandle()->frameMargins() != QMargins(), 30000);
    OHM_TRY_COMPARE(Window()->frameGeometry(), QRect(221, 139, 503, 373), 30000);
    const QMargins frame = Window()->windowHandle()->frameMargins();
    QCOMPARE(Window()->geometry(),
             QRect(221 + frame.left(), 139 + frame.top(), 503 - frame.left() - frame.right(),
                   373 - frame.top() - frame.bottom()));
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window()->winId()),
                                          QStringLiteral("WM_CLASS")});
    QVERIFY2(xprop.waitForFinished(10000), "xprop did not run");
    QCOMPARE(QString::fromUtf8(xprop.readAllStandardOutput()).trimmed(),
             QStringLiteral("WM_CLASS(STRING) = \"%1\", \"%1\"").arg(kTitle));
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(Window()->winId()),
                 QStringLiteral("_NET_WM_ICON_NAME"), QStringLiteral("_NET_WM_NAME")});
    QVERIFY2(xprop.waitForFinished(10000), "xprop did not run");
    const QString names = QString::fromUtf8(xprop.readAllStandardOutput());
    QVERIFY2(names.contains(QStringLiteral("_NET_WM_ICON_NAME(UTF8_STRING) = \"%1\"").arg(kTitle)),
             qPrintable(names));
    QVERIFY2(names.contains(QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"")
                                .arg(form_->Widget()->window()->windowTitle())),
             qPrintable(names));
    // The application icon, for the caption bar and the task list.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window()->winId()),
                                          QStringLiteral("_NET_WM_ICON")});
    QVERIFY2(xprop.waitForFinished(10000), "xprop did not run");
    const QString icon = QString::fromUtf8(xprop.readAllStandardOutput());
    QVERIFY2(icon.contains(QStringLiteral("Icon (32 x 32)")), qPrintable(icon.left(200)));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QPoint>("position");
    // A label's stored width and an entry field's stored height are its text's in the stored
    // family: where a look-alike draws it, the control keeps them.
    QTest::addColumn<int>("storedWidth");   // -1: follows the text
    QTest::addColumn<int>("storedHeight");  // -1: follows the font
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("lookAlike");  // what draws the family where it is missing
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QColor>("textColor");
    QTest::addColumn<int>("tabOrder");
    const QColor maroon(128, 0, 0), fuchsia(255, 0, 255), teal(0, 128, 128), green(0, 128, 0);
    const QString ms = QStringLiteral("MS Sans Serif"), tr = QStringLiteral("Trebuchet MS");
    const QString liberation = QStringLiteral("Liberation Sans"), pt = QStringLiteral("PT Sans");
    QTest::newRow("Label1") << "Label1"
                            << "TLabel" << QPoint(80, 40) << 195 << -1
                            << QStringLiteral("Напряжение, U, (В):") << ms << liberation << 19
                            << true << false << maroon << -1;
    QTest::newRow("Label2") << "Label2"
                            << "TLabel" << QPoint(80, 128) << 245 << -1
                            << QStringLiteral("Сопротивление, R, (Ом):") << ms << liberation << 19
                            << true << false << maroon << -1;
    QTest::newRow("Label3") << "Label3"
                            << "TLabel" << QPoint(40, 216) << 228 << -1
                            << QStringLiteral("Ответ: Сила тока, I (A) = ") << tr << pt << 19
                            << true << false << fuchsia << -1;
    QTest::newRow("Label4") << "Label4"
                            << "TLabel" << QPoint(272, 216) << 21 << -1 << QStringLiteral("...")
                            << tr << pt << 19 << true << false << fuchsia << -1;
    QTest::newRow("Edit1") << "Edit1"
                           << "TEdit" << QPoint(80, 72) << 137 << 32 << QStringLiteral("220") << ms
                           << liberation << 19 << true << true << teal << 0;
    QTest::newRow("Edit2") << "Edit2"
                           << "TEdit" << QPoint(80, 160) << 137 << 32 << QStringLiteral("100") << ms
                           << liberation << 19 << true << true << teal << 1;
    QTest::newRow("Button1") << "Button1"
                             << "TButton" << QPoint(88, 264) << 97 << 49 << QStringLiteral("Расчет")
                             << ms << liberation << 16 << true << false << green << 2;
    QTest::newRow("Button2") << "Button2"
                             << "TButton" << QPoint(208, 264) << 97 << 49 << QStringLiteral("Выход")
                             << ms << liberation << 16 << true << false << green << 3;
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QPoint, position);
    QFETCH(int, storedWidth);
    QFETCH(int, storedHeight);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(QString, lookAlike);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(QColor, textColor);
    QFETCH(int, tabOrder);

    vcl::TControl* control = Control(name);
    QVERIFY(control != nullptr);
    QWidget* widget = control->Widget();
    // The layout's class is the kind of control on the screen.
    const char* kind = className == QLatin1String("TLabel")  ? "QLabel"
                       : className == QLatin1String("TEdit") ? "QLineEdit"
                                                             : "QPushButton";
    QVERIFY2(widget->inherits(kind), kind);
    QCOMPARE(widget->parentWidget(), form_->ClientWidget());
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());
    QCOMPARE(widget->pos(), position);
    qInfo("%s: %dx%d in %s", qPrintable(name), widget->width(), widget->height(),
          qPrintable(QFontInfo(widget->font()).family()));

    const QFont font = widget->font();
    // Asked for by name: the stored family is the font's last, after the look-alike (if any)
    // that draws it.
    QCOMPARE(font.families().constLast(), family);
    const bool drawn_by_look_alike = !vcl::FamilyInstalled(family);
    if (drawn_by_look_alike) {
      // The runs with a font configuration of their own say what draws every control there.
      const QString expected = qEnvironmentVariableIsSet("OHM_EXPECT_DRAWN_IN")
                                   ? qEnvironmentVariable("OHM_EXPECT_DRAWN_IN")
                                   : lookAlike;
      QCOMPARE(QFontInfo(font).family(), expected);
    }
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    const QFontMetrics metrics(font);

    QString shown;
    QPalette::ColorRole role = QPalette::WindowText;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      shown = label->text();
      // AutoSize: one line, as wide as the text and as high as the font's line; the stored
      // caption as wide as in the stored family.
      QCOMPARE(widget->size(), QSize(metrics.horizontalAdvance(text), metrics.height()));
      if (drawn_by_look_alike) QCOMPARE(widget->width(), storedWidth);
      QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
      QCOMPARE(label->palette().color(QPalette::Window),
               QApplication::palette().color(QPalette::ToolTipBase));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      shown = edit->text();
      role = QPalette::Text;
      // AutoSize: the font's line height and eight thin borders, where a look-alike draws
      // the family the stored family's line height.
      QCOMPARE(widget->size(),
               QSize(storedWidth, drawn_by_look_alike ? storedHeight : metrics.height() + 8));
      QCOMPARE(edit->palette().color(QPalette::Base), QColor(255, 255, 0));
      QCOMPARE(edit->displayText(), text);  // shown as it stands
      // Screen readers name the field by its caption.
      QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name),
               Shown(tabOrder == 0 ? form_->Label1 : form_->Label2));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      shown = button->text();
      role = QPalette::ButtonText;
      QCOMPARE(widget->size(), QSize(storedWidth, storedHeight));
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    } else {
      QFAIL("unexpected widget class");
    }
    QCOMPARE(shown, text);
    QCOMPARE(widget->palette().color(role), textColor);
    QCOMPARE(control->TabOrder(), tabOrder);
  }

  // The text shows whole in a font that has Cyrillic, whatever draws the requested family.
  void fontsCoverCyrillic() {
    for (vcl::TLabel* label : {form_->Label1, form_->Label2, form_->Label3, form_->Label4}) {
      const QFontMetrics metrics(label->Widget()->font());
      const QString text = Shown(label);
      qInfo("%s: \"%s\" drawn in %s", label->Name().c_str(), label->Font().Name.c_str(),
            qPrintable(QFontInfo(label->Widget()->font()).family()));
      for (const QChar c : text) QVERIFY2(metrics.inFont(c), qPrintable(text));
      QVERIFY(label->Left() + label->Width() <= form_->ClientWidget()->width());
    }
  }

  // The result stands the designed 4 pixels right of its caption, and a result is drawn like
  // the caption, which is in the same font.
  void resultBesideItsCaption() {
    if (vcl::FamilyInstalled(Q(form_->Label3->Font().Name))) {
      QSKIP("the stored family is installed: its own metrics apply, nothing is fitted");
    }
    const QWidget* caption = form_->Label3->Widget();
    QWidget* result = form_->Label4->Widget();
    QCOMPARE(caption->x() + caption->width(), 268);
    QCOMPARE(result->x() - (caption->x() + caption->width()), 4);
    Calculate("220", "7");
    QCOMPARE(Result(), QStringLiteral("31.43"));
    QCOMPARE(result->font(), caption->font());
    QCOMPARE(result->width(), QFontMetrics(caption->font()).horizontalAdvance(Result()));
    // The error text too: drawn whole in the caption's fit, inside the window.
    Calculate("1", "0");
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    QCOMPARE(result->font(), caption->font());
    QCOMPARE(result->width(), QFontMetrics(caption->font()).horizontalAdvance(Result()));
    QCOMPARE(result->x() - (caption->x() + caption->width()), 4);
    QVERIFY2(
        result->x() + result->width() <= form_->ClientWidget()->width(),
        qPrintable(QStringLiteral("%1 px wide from %2").arg(result->width()).arg(result->x())));
  }

  void scaledLayout() {
    // At 96 logical pixels per inch the layout shows as stored; at other settings (QT_FONT_DPI)
    // the window's bounds, the controls' positions and sizes grow together: by the pixels per
    // inch where a look-alike draws the form font, else with its measured height.
    const int ppi = form_->ClientWidget()->logicalDpiY();
    // The runs on a high-DPI X server say what the window must see there.
    if (qEnvironmentVariableIsSet("OHM_EXPECT_PPI")) {
      QCOMPARE(ppi, qEnvironmentVariableIntValue("OHM_EXPECT_PPI"));
    }
    if (qEnvironmentVariableIsSet("OHM_EXPECT_PIXEL_RATIO")) {
      QCOMPARE(Window()->devicePixelRatioF(),
               qEnvironmentVariable("OHM_EXPECT_PIXEL_RATIO").toDouble());
    }
    qInfo("%d logical pixels per inch: Button2 at %d,%d, %dx%d", ppi, form_->Button2->Left(),
          form_->Button2->Top(), form_->Button2->Width(), form_->Button2->Height());
    const QPoint button2 = form_->Button2->Widget()->pos();
    if (ppi == 96) {
      QCOMPARE(button2, QPoint(208, 264));
      return;
    }
    const double ratio = ppi / 96.0;
    QVERIFY2(std::abs(button2.x() - 208 * ratio) <= 208 * ratio * 0.12,
             qPrintable(QString::number(button2.x())));
    QVERIFY(std::abs(button2.y() - 264 * ratio) <= 264 * ratio * 0.12);
    const double width_ratio = form_->Button2->Width() / 97.0;
    QVERIFY(std::abs(button2.x() / 208.0 - width_ratio) < 0.03);
    // The captions keep their designed proportions too, and the result its place beside its
    // caption.
    const QRect label3 = form_->Label3->Widget()->geometry();
    qInfo("Label3 %d px wide, Label4 %d px right of it", label3.width(),
          form_->Label4->Widget()->x() - label3.x() - label3.width());
    if (!vcl::FamilyInstalled(Q(form_->Label3->Font().Name))) {
      QVERIFY2(std::abs(label3.width() / 228.0 - width_ratio) < 0.03,
               qPrintable(QString::number(label3.width())));
    }
    QVERIFY(form_->Label4->Widget()->x() >= label3.x() + label3.width());
    QVERIFY(form_->Edit1->Widget()->font().pixelSize() > 19);
    // The window's outer bounds scale with the controls (no window manager frames it here).
    const QRect frame = Window()->frameGeometry();
    qInfo("window at %d,%d, %dx%d", frame.x(), frame.y(), frame.width(), frame.height());
    if (vcl::FamilyInstalled(Q(form_->Font().Name))) {
      QVERIFY(std::abs(frame.width() / 503.0 - width_ratio) < 0.03);
      QVERIFY(std::abs(frame.x() / 221.0 - width_ratio) < 0.03);
      return;
    }
    // Each edge as the toolkit's own scaling of the same screen puts it, to the pixel.
    auto scaled = [ppi](int left, int top, int width, int height) {
      return QRect(
          QPoint(vcl::MulDiv(left, ppi, 96), vcl::MulDiv(top, ppi, 96)),
          QPoint(vcl::MulDiv(left + width, ppi, 96) - 1, vcl::MulDiv(top + height, ppi, 96) - 1));
    };
    QCOMPARE(frame, scaled(221, 139, 503, 373));
    QCOMPARE(form_->Button2->Widget()->geometry(), scaled(208, 264, 97, 49));
    // A field's height follows its font, whose pixel size is whole (28.5 comes to 29 at 144).
    const QRect edit1 = form_->Edit1->Widget()->geometry();
    QCOMPARE(edit1.adjusted(0, 0, 0, scaled(80, 72, 137, 32).height() - edit1.height()),
             scaled(80, 72, 137, 32));
    QVERIFY2(std::abs(edit1.height() - scaled(80, 72, 137, 32).height()) <= 1,
             qPrintable(QString::number(edit1.height())));
  }

  // --- start state and keyboard -------------------------------------------------------------

  void startState() {
    QCOMPARE(Focused(), form_->Edit1->Widget());
    QCOMPARE(Edit(form_->Edit1)->selectedText(), QStringLiteral("220"));
    QCOMPARE(Q(form_->Edit2->Text()), QStringLiteral("100"));
    QCOMPARE(Result(), QStringLiteral("..."));
    // The first key typed replaces the selected start value.
    QTest::keyClicks(Focused(), "5");
    QCOMPARE(Q(form_->Edit1->Text()), QStringLiteral("5"));
  }

  // Tab and Shift+Tab go round the fields and buttons, past the labels, each field selected
  // whole; a click on a label leaves the focus where it is.
  void tabOrder() {
    const QList<QWidget*> order = {form_->Edit1->Widget(), form_->Edit2->Widget(),
                                   form_->Button1->Widget(), form_->Button2->Widget()};
    for (vcl::TLabel* label : {form_->Label1, form_->Label2, form_->Label3, form_->Label4}) {
      QTest::mouseClick(label->Widget(), Qt::LeftButton);
      QCOMPARE(Focused(), order[0]);
    }
    for (int step = 1; step <= 8; ++step) {
      QTest::keyClick(Focused(), Qt::Key_Tab);
      QCOMPARE(Focused(), order[step % 4]);
      if (auto* edit = qobject_cast<QLineEdit*>(Focused()))
        QCOMPARE(edit->selectedText(), edit->text());
    }
    for (int step = 7; step >= 0; --step) {
      QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(Focused(), order[step % 4]);
      if (auto* edit = qobject_cast<QLineEdit*>(Focused()))
        QCOMPARE(edit->selectedText(), edit->text());
    }
  }

  // A field takes a paste of any length whole, and a label shows any text on one line, as
  // wide as the text.
  void noLengthLimitNoWrapping() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString pasted(100'000, u'7');
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit1->text(), pasted);
    QGuiApplication::clipboard()->clear();
    const QString words = QStringLiteral("Некорректные данные! ").repeated(20);
    form_->Label4->SetCaption(words.toStdString());
    const QWidget* label = form_->Label4->Widget();
    const QFontMetrics metrics(label->font());
    QCOMPARE(label->height(), metrics.height());
    QCOMPARE(label->width(), metrics.horizontalAdvance(words));
  }

  // Long use keeps no growing history: leaving a field drops its undo steps, and its text
  // stays as typed.
  void undoLastsOneVisit() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    for (int round = 0; round < 3; ++round) {
      QTest::keyClicks(edit1, "12345");
      QVERIFY(edit1->isUndoAvailable());
      QTest::keyClick(edit1, Qt::Key_Tab);
      QVERIFY(!edit1->isUndoAvailable());
      QCOMPARE(edit1->text(), QStringLiteral("12345"));
      QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(edit1->selectedText(), QStringLiteral("12345"));
    }
    // Within one visit Ctrl+Z still undoes.
    QTest::keyClicks(edit1, "9");
    QTest::keyClick(edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit1->text(), QStringLiteral("12345"));
  }

  // Dropping the history changes nothing that can be seen: no change signal, the caret where
  // it was. (That nothing is heard either, no accessibility text event, is an end-to-end test:
  // the offscreen platform has no accessibility.)
  void leavingKeepsTheText() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    QTest::keyClicks(edit1, "12345");
    edit1->setCursorPosition(2);
    const QSignalSpy changes(edit1, &QLineEdit::textChanged);
    QTest::keyClick(edit1, Qt::Key_Tab);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(edit1->text(), QStringLiteral("12345"));
    QCOMPARE(edit1->cursorPosition(), 2);
  }

  // Long texts keep no history that grows with their length: pasting, cutting, erasing or
  // typing over one is a single replacement with no undo step; short edits keep theirs.
  void longEditsAreOneStep_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("left");
    QTest::newRow("Delete") << QKeySequence(Qt::Key_Delete) << QString();
    QTest::newRow("Backspace") << QKeySequence(Qt::Key_Backspace) << QString();
    QTest::newRow("Ctrl+X") << QKeySequence(QKeySequence::Cut) << QString();
    QTest::newRow("typed over") << QKeySequence(Qt::Key_7) << QStringLiteral("7");
  }
  void longEditsAreOneStep() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, left);
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString long_text(1 << 20, u'5');
    QGuiApplication::clipboard()->setText(long_text);
    QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);  // over the selected "220"
    QCOMPARE(edit1->text(), long_text);
    QCOMPARE(edit1->cursorPosition(), long_text.size());
    QVERIFY(!edit1->isUndoAvailable());
    QGuiApplication::clipboard()->clear();
    edit1->selectAll();
    QTest::keySequence(edit1, keys);
    QCOMPARE(edit1->text(), left);
    QVERIFY(!edit1->isUndoAvailable());
    if (keys == QKeySequence(QKeySequence::Cut))
      QCOMPARE(QGuiApplication::clipboard()->text(), long_text);
    // A short paste is undone as before, as a step of its own.
    QTest::keyClicks(edit1, "3");
    QGuiApplication::clipboard()->setText(QStringLiteral("12"));
    QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit1->text(), left + QStringLiteral("312"));
    QTest::keyClick(edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit1->text(), left + QStringLiteral("3"));
  }

  // The caret of a field with a long text is drawn lit and stays so while the toolkit's caret
  // blinks (the toolkit's own drawing of that field shows none); a short text's caret blinks
  // as usual. Seen in the field's pixels over four half-periods of the blink.
  void longTextCaretSteady() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    QCOMPARE(Focused(), edit1);
    // A quick blink for a short test; the focused field takes it up at once.
    constexpr int kFlashTime = 100;
    const auto quick_blink = FlashTimeSet(kFlashTime);
    // The field's distinct looks at four ticks of a timer of the half-period, started after
    // the caret's own: each tick comes after one of the caret's. None when the ticks do not come.
    const auto looks = [edit1] {
      QList<QImage> seen;
      int ticks = 0;
      QTimer beat;
      beat.setTimerType(Qt::PreciseTimer);
      QObject::connect(&beat, &QTimer::timeout, [&] {
        ++ticks;
        const QImage look = edit1->grab().toImage();
        if (!seen.contains(look)) seen.append(look);
      });
      beat.start(kFlashTime / 2);
      return QTest::qWaitFor([&] { return ticks >= 4; }, 5000) ? seen.size() : 0;
    };
    QVERIFY(looks() > 1);  // "220": the caret blinks
    edit1->setText(QString(1 << 20, u'5'));
    QCOMPARE(looks(), 1);
  }

  // A long text steps, selects and erases under the keys as the toolkit does a short one: the
  // same keys from the same place leave the same caret, selection and text.
  void longTextKeysAsShort_data() {
    QTest::addColumn<int>("at");
    QTest::addColumn<QKeySequence>("keys");
    const struct {
      const char* name;
      QKeySequence keys;
    } rows[] = {
        {"Right", QKeySequence(Qt::Key_Right)},
        {"Left", QKeySequence(Qt::Key_Left)},
        {"Down", QKeySequence(Qt::Key_Down)},
        {"Shift+Right x3", QKeySequence(Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
                                        Qt::SHIFT | Qt::Key_Right)},
        {"Shift+Left, Shift+Up", QKeySequence(Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Up)},
        {"Ctrl+Right x2", QKeySequence(Qt::CTRL | Qt::Key_Right, Qt::CTRL | Qt::Key_Right)},
        {"Ctrl+Left x2", QKeySequence(Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Left)},
        {"Ctrl+Shift+Right", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
        {"Ctrl+Shift+Left", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
        {"Delete x2", QKeySequence(Qt::Key_Delete, Qt::Key_Delete)},
        {"Backspace x2", QKeySequence(Qt::Key_Backspace, Qt::Key_Backspace)},
        {"Ctrl+Delete", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"Ctrl+Backspace", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {"Shift+Right x2, Delete",
         QKeySequence(Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
                      QKeyCombination(Qt::Key_Delete))},
        {"Shift+Left, typed", QKeySequence(Qt::SHIFT | Qt::Key_Left, QKeyCombination(Qt::Key_7))},
        {"Home", QKeySequence(Qt::Key_Home)},
        {"Shift+Home", QKeySequence(Qt::SHIFT | Qt::Key_Home)},
    };
    // In a word, before a combining accent, before the character beyond 16 bits, after a space.
    const QString words = Words();
    const int places[] = {4, static_cast<int>(words.indexOf(u'\u0301')) - 1,
                          static_cast<int>(words.indexOf(QString::fromUtf8("\U0001F600"))),
                          static_cast<int>(words.indexOf(u' ', 100)) + 1};
    for (const auto& row : rows) {
      for (const int at : places) {
        QTest::addRow("%s at %d", row.name, at) << at << row.keys;
      }
    }
  }
  void longTextKeysAsShort() {
    QFETCH(int, at);
    QFETCH(QKeySequence, keys);
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString words = Words();
    const QString tail(kLongText, u'5');
    const auto after = [&](const QString& text) {
      form_->Edit1->SetText(text.toStdString());
      edit1->setCursorPosition(at);
      QTest::keySequence(edit1, keys);
      return StateOf(edit1, text.size() - words.size());
    };
    const FieldState shown = after(words);
    const FieldState long_text = after(words + u' ' + tail);
    QCOMPARE(long_text.caret, shown.caret);
    QCOMPARE(long_text.start, shown.start);
    QCOMPARE(long_text.length, shown.length);
    QCOMPARE(long_text.head, shown.head);
    QCOMPARE(long_text.size, shown.size);
  }

  // A long text is drawn as the toolkit draws a short one: the same pixels for a text that
  // starts with the part in sight, its selection and its (steady) caret.
  void longTextDrawnAsShown_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::newRow("caret at the start") << 0 << 0;
    QTest::newRow("caret inside") << 7 << 0;
    QTest::newRow("selection") << 3 << 9;
    QTest::newRow("selection backwards") << 12 << -9;
  }
  void longTextDrawnAsShown() {
    QFETCH(int, start);
    QFETCH(int, length);
    QLineEdit* edit1 = Edit(form_->Edit1);
    QCOMPARE(Focused(), edit1);
    // A steady caret in either way.
    const auto steady = FlashTimeSet(0);
    const auto drawn = [&](const QString& text) {
      form_->Edit1->SetText(text.toStdString());
      edit1->setSelection(start, length);
      return edit1->grab().toImage();
    };
    const QString words = Words();
    const QImage empty = drawn(QString());
    const QImage shown = drawn(words);
    QVERIFY(shown != empty);
    QCOMPARE(drawn(words + QString(kLongText, u'5')), shown);
  }

  // The caret of a long text is where the toolkit would show it for a short text that shows
  // the same (the input method and the accessible text are told that place), and it stays in
  // sight as it moves. (The end of a long text is not drawn to the pixel as a short text with
  // the same end: the glyphs' places within a pixel follow from the whole text's widths.)
  void longTextCaretInSight() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    QCOMPARE(Focused(), edit1);
    const auto steady = FlashTimeSet(0);
    const QString words = Words();
    const auto caret_at = [&](const QString& text, int at) {
      form_->Edit1->SetText(text.toStdString());
      edit1->setCursorPosition(at);
      edit1->repaint();  // the toolkit scrolls as it draws
      return edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    for (const int at : {0, 7, 30}) {
      QCOMPARE(caret_at(words + QString(kLongText, u'5'), at), caret_at(words, at));
    }
    const QString long_text = QString(kLongText, u'5') + words;
    // Stepping and jumping, the caret in sight each time.
    const QRect inside = edit1->rect();
    const QKeySequence moves[] = {
        QKeySequence(Qt::Key_Home),
        QKeySequence(Qt::Key_End),
        QKeySequence(Qt::CTRL | Qt::Key_Left),
        QKeySequence(Qt::Key_Home),
        QKeySequence(Qt::CTRL | Qt::Key_Right),
    };
    form_->Edit1->SetText(long_text.toStdString());
    for (const QKeySequence& keys : moves) {
      for (int i = 0; i < 40; ++i) {
        QTest::keySequence(edit1, keys);
        const QRect caret = edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(
            inside.contains(caret.center()),
            qPrintable(keys.toString() + QStringLiteral(" at %1").arg(edit1->cursorPosition())));
      }
    }
    for (int i = 0; i < 300; ++i) {
      QTest::keyClick(edit1, Qt::Key_Left);
      QVERIFY(inside.contains(edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()));
    }
    edit1->setCursorPosition(kLongText / 2);
    QVERIFY(inside.contains(edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect().center()));
    // What is erased at the caret, and the caret as the focus goes, are drawn again.
    edit1->setCursorPosition(kLongText + 7);
    edit1->repaint();
    const QRect caret = edit1->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const PaintedRegion erased(edit1);
    QTest::keyClick(edit1, Qt::Key_Delete);
    OHM_TRY_VERIFY(erased.value().contains(caret & edit1->rect()), 5000);
    edit1->repaint();
    const PaintedRegion left(edit1);
    QTest::keyClick(edit1, Qt::Key_Tab);
    QVERIFY(Focused() != edit1);
    OHM_TRY_VERIFY(left.value().contains(caret & edit1->rect()), 5000);
  }

  // A click, a double click, a drag and a shift-click in a long text land where they land in a
  // short one that shows the same; the accessible text tells the same offset at a point, and
  // is an editable text, not a password's.
  void longTextMouseAsShort() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString words = Words();
    const int y = edit1->height() / 2;
    const int xs[] = {3, 20, 41, 77, edit1->width() - 6};
    const auto after = [&](const QString& text) {
      std::vector<FieldState> states;
      const qsizetype tail = text.size() - words.size();
      for (const int x : xs) {
        form_->Edit1->SetText(text.toStdString());
        edit1->setCursorPosition(0);
        QTest::mouseClick(edit1, Qt::LeftButton, {}, QPoint(x, y));
        states.push_back(StateOf(edit1, tail));
        QTest::mouseClick(edit1, Qt::LeftButton, Qt::ShiftModifier, QPoint(x / 2, y));
        states.push_back(StateOf(edit1, tail));
        QTest::mouseDClick(edit1, Qt::LeftButton, {}, QPoint(x, y));
        states.push_back(StateOf(edit1, tail));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mousePress(edit1, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(edit1, QPoint(x + 30, y));
        QTest::mouseRelease(edit1, Qt::LeftButton, {}, QPoint(x + 30, y));
        states.push_back(StateOf(edit1, tail));
        // Where the field was last drawn: the toolkit scrolls as it draws.
        edit1->repaint();
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit1);
        states.push_back({field->textInterface()->offsetAtPoint(edit1->mapToGlobal(QPoint(x, y))),
                          0, 0, QString(), 0});
      }
      return states;
    };
    const std::vector<FieldState> shown = after(words);
    const std::vector<FieldState> long_text = after(words + QString(kLongText, u'5'));
    QCOMPARE(long_text.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      QCOMPARE(long_text[i].caret, shown[i].caret);
      QCOMPARE(long_text[i].start, shown[i].start);
      QCOMPARE(long_text[i].length, shown[i].length);
    }
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit1);
    QCOMPARE(field->role(), QAccessible::EditableText);
    QVERIFY(!field->state().passwordEdit);
    QVERIFY(field->state().editable);
    QCOMPARE(field->textInterface()->characterCount(), words.size() + kLongText);
    QCOMPARE(field->text(QAccessible::Value), edit1->text());
    // The caret's character has a place in the field.
    edit1->setCursorPosition(5);
    const QRect character = field->textInterface()->characterRect(5);
    QVERIFY(!character.isEmpty());
    QVERIFY(QRect(edit1->mapToGlobal(QPoint(0, 0)), edit1->size()).intersects(character));
  }

  // Copying, cutting and undoing in a long text, and the way between long and short texts:
  // Copy and Cut give the selection (keys and menu); Undo, which a long text does not keep,
  // neither clears it nor is offered; typing across the length where texts become long, or an
  // input method's text, keeps caret and selection and tells what typing tells.
  void longTextCopyAndBoundary() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString long_text = Words() + QString(kLongText, u'5');
    form_->Edit1->SetText(long_text.toStdString());
    edit1->setSelection(11, 5);
    QTest::keyClick(edit1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("220,5"));
    edit1->setSelection(0, 10);
    QTest::keyClick(edit1, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Напряжение"));
    QCOMPARE(edit1->text(), long_text.mid(10));
    QTest::keyClick(edit1, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit1->text(), long_text.mid(10));
    // The menu: Copy there, no Undo.
    edit1->setSelection(1, 5);
    QStringList enabled;
    QGuiApplication::clipboard()->clear();
    QVERIFY(WithContextMenu(edit1, [&enabled](QMenu& menu) {
      for (QAction* action : menu.actions()) {
        if (action->isEnabled() && !action->isSeparator()) enabled << action->objectName();
      }
      Choose(menu, QStringLiteral("edit-copy"));
    }));
    QVERIFY2(enabled.contains(QStringLiteral("edit-copy")), qPrintable(enabled.join(u' ')));
    QVERIFY(!enabled.contains(QStringLiteral("edit-undo")));
    QCOMPARE(QGuiApplication::clipboard()->text(), long_text.mid(11, 5));
    QGuiApplication::clipboard()->clear();

    // Across the length, each way, as typing in a short text: one change each, the caret and
    // a selection kept, the same accessibility events.
    static std::vector<QAccessible::Event>* heard = nullptr;
    std::vector<QAccessible::Event> events;
    heard = &events;
    static QAccessible::UpdateHandler previous = nullptr;
    previous = QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
      if (heard != nullptr) heard->push_back(e->type());
      if (previous != nullptr) previous(e);
    });
    const auto restore = qScopeGuard([] {
      QAccessible::installUpdateHandler(previous);
      heard = nullptr;
    });
    QAccessible::setActive(true);
    const auto typed = [&](const QString& text, int at, QKeySequence keys) {
      form_->Edit1->SetText(text.toStdString());
      edit1->setCursorPosition(at);
      const QSignalSpy changes(edit1, &QLineEdit::textChanged);
      const QSignalSpy selections(edit1, &QLineEdit::selectionChanged);
      events.clear();
      QTest::keySequence(edit1, keys);
      return std::tuple(changes.count(), selections.count(), events, edit1->cursorPosition());
    };
    const QString short_text(kLongText - 1, u'5');
    const auto into_short = typed(QStringLiteral("220"), 1, QKeySequence(Qt::Key_7));
    const auto to_long = typed(short_text, 1, QKeySequence(Qt::Key_7));
    QCOMPARE(to_long, into_short);
    QCOMPARE(edit1->text().size(), kLongText);
    const auto erased_short = typed(QStringLiteral("220"), 2, QKeySequence(Qt::Key_Backspace));
    const auto to_short = typed(short_text + u'5', 2, QKeySequence(Qt::Key_Backspace));
    QCOMPARE(to_short, erased_short);
    // A selection across the way back and forth.
    form_->Edit1->SetText((short_text + u'5').toStdString());
    edit1->setSelection(20, -10);
    QCOMPARE(edit1->selectionLength(), 10);
    QTest::keyClick(edit1, Qt::Key_Delete);
    QCOMPARE(edit1->text().size(), kLongText - 10);
    edit1->setSelection(5, 3);
    QTest::keyClicks(edit1, QString(13, u'1'));
    QCOMPARE(edit1->text().size(), kLongText);
    QCOMPARE(edit1->cursorPosition(), 18);
    QTest::keyClick(edit1, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(edit1->selectionStart(), 17);
    QCOMPARE(edit1->selectionLength(), 1);
    QTest::keyClick(edit1, Qt::Key_Backspace);
    QTest::keyClick(edit1, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(edit1->text().size(), kLongText - 1);
    QCOMPARE(edit1->selectionStart(), 16);
    QCOMPARE(edit1->selectionLength(), 1);
    // An input method's text goes in at the caret of a long text; its preedit changes nothing.
    form_->Edit1->SetText(long_text.toStdString());
    edit1->setCursorPosition(3);
    QInputMethodEvent preedit(QStringLiteral("пр"), {});
    QApplication::sendEvent(edit1, &preedit);
    QCOMPARE(edit1->text(), long_text);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("при"));
    QApplication::sendEvent(edit1, &commit);
    QCOMPARE(edit1->text(), long_text.left(3) + QStringLiteral("при") + long_text.mid(3));
    QCOMPARE(edit1->cursorPosition(), 6);
    QVERIFY(edit1->testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(edit1->inputMethodHints() & Qt::ImhHiddenText, Qt::InputMethodHints());
  }

  // A long text pasted costs memory of a small multiple of its length (the text and its
  // copies), nothing laid out: VmHWM, the peak resident size, set back before the paste.
  // However a long text comes in (pasted, or set by a screen reader), the toolkit never lays it
  // out: memory grows by a small multiple of its length.
  void longTextMemory_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("pasted") << "paste";
    QTest::newRow("set by a screen reader") << "set";
    QTest::newRow("inserted by a screen reader") << "insert";
  }

  void longTextMemory() {
    QFETCH(QString, way);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the address sanitizer's own memory is counted in the peak");
#endif
    const auto vm_hwm = [] {
      QFile status(QStringLiteral("/proc/self/status"));
      if (!status.open(QIODevice::ReadOnly)) return qint64{-1};
      for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
      }
      return qint64{-1};
    };
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly)) QSKIP("/proc/self/clear_refs cannot be written here");
    QLineEdit* edit1 = Edit(form_->Edit1);
    constexpr qsizetype kLength = 5'000'000;
    const QString text(kLength, u'5');
    if (way == "paste") QGuiApplication::clipboard()->setText(text);
    QCoreApplication::processEvents();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit1);
    QVERIFY(field != nullptr && field->editableTextInterface() != nullptr);
    QVERIFY(clear.write("5") == 1);
    clear.close();
    const qint64 before = vm_hwm();
    QVERIFY(before > 0);
    if (way == "paste") {
      QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);
    } else if (way == "set") {
      field->setText(QAccessible::Value, text);
    } else {
      edit1->clear();
      field->editableTextInterface()->insertText(0, text);
    }
    edit1->repaint();
    QTest::keyClick(edit1, Qt::Key_Left, Qt::ShiftModifier);
    edit1->repaint();
    const qint64 grown = (vm_hwm() - before) * 1024;
    QCOMPARE(edit1->text().size(), kLength);
    if (way == "paste") QGuiApplication::clipboard()->clear();
    QVERIFY2(
        grown < 10 * kLength,
        qPrintable(QStringLiteral("%1 bytes a character").arg(double(grown) / double(kLength))));
  }

  // The entry field's context menu is the toolkit's standard one, item for item (captions with
  // their shortcuts, which are enabled, icons), whatever the field and the clipboard hold.
  void contextMenuIsTheStandardOne_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("all selected, text to paste") << "220" << 0 << 3 << false << "12";
    QTest::newRow("part selected, nothing to paste") << "220" << 1 << 1 << false << "";
    QTest::newRow("caret only, after typing") << "220" << 3 << 0 << true << "12";
    QTest::newRow("empty") << "" << 0 << 0 << false << "";
  }
  void contextMenuIsTheStandardOne() {
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(bool, typed);
    QFETCH(QString, clipboard);
    QLineEdit* edit1 = Edit(form_->Edit1);
    edit1->setText(text);
    if (typed) QTest::keyClicks(edit1, "5");
    edit1->setSelection(selectionStart, selectionLength);
    if (clipboard.isEmpty()) {
      QGuiApplication::clipboard()->clear();
    } else {
      QGuiApplication::clipboard()->setText(clipboard);
    }
    const auto items = [](const QMenu& menu) {
      QStringList listed;
      for (const QAction* action : menu.actions()) {
        listed << (action->isSeparator() ? QStringLiteral("-")
                                         : action->text() + (action->isEnabled() ? " on" : " off") +
                                               (action->icon().isNull() ? "" : " icon"));
      }
      return listed;
    };
    const std::unique_ptr<QMenu> standard(edit1->createStandardContextMenu());
    QStringList shown;
    QVERIFY(WithContextMenu(edit1, [&shown, &items](QMenu& menu) { shown = items(menu); }));
    QCOMPARE(shown, items(*standard));
    QGuiApplication::clipboard()->clear();
  }

  // The context menu's Cut, Paste and Delete take the same way as their keys with a long text:
  // one step each, no history.
  void contextMenuLongEdits() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    const QString long_text(1 << 20, u'5');
    QGuiApplication::clipboard()->setText(long_text);
    // Chooses the item the layer names `name` with a right click; whether the menu had it.
    const auto choose = [edit1](const char* name) {
      bool chosen = false;
      WithContextMenu(
          edit1, [&](QMenu& menu) { chosen = Choose(menu, QLatin1String(name)); },
          QContextMenuEvent::Mouse);
      return chosen;
    };
    QVERIFY(choose("edit-paste"));
    QCOMPARE(edit1->text(), long_text);
    QVERIFY(!edit1->isUndoAvailable());
    edit1->selectAll();
    QGuiApplication::clipboard()->clear();
    QVERIFY(choose("edit-cut"));
    QCOMPARE(edit1->text(), QString());
    QVERIFY(!edit1->isUndoAvailable());
    QCOMPARE(QGuiApplication::clipboard()->text(), long_text);
    QVERIFY(choose("edit-paste"));
    edit1->selectAll();
    QVERIFY(choose("edit-delete"));
    QCOMPARE(edit1->text(), QString());
    QVERIFY(!edit1->isUndoAvailable());
    QGuiApplication::clipboard()->clear();
  }

  // Out of memory: a paste that cannot be held leaves the field as it was, and a calculation
  // whose texts cannot be read or drawn shows the error text; the program goes on.
  void outOfMemory() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("an address-space limit and the address sanitizer's shadow memory do not mix");
#endif
    // Memory that other tests gave back stays in the heap and would serve the allocations
    // meant to fail: the test runs in a process of its own (ctest window_out_of_memory).
    if (!out_of_memory_alone) {
      QSKIP("runs alone: window_test outOfMemory");
    }
    QLineEdit* edit1 = Edit(form_->Edit1);
    QGuiApplication::clipboard()->setText(QString(1 << 26, u'5'));  // 128 MiB of text
    const QString long_text = QString(1 << 22, u'0') + u'1';        // 1, in 4 Mi characters
    {
      const test::AddressSpaceLimit limit(64 << 20);
      QVERIFY(limit.set());
      if (!limit.in_force()) QSKIP("the address-space limit is accepted but not applied here");
      QTest::keyClick(edit1, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(edit1->text(), QStringLiteral("220"));
      QTest::keyClick(edit1, Qt::Key_Delete);
      QCOMPARE(edit1->text(), QString());
    }
    QGuiApplication::clipboard()->clear();
    form_->Edit2->SetText("1");
    edit1->setText(long_text);
    {
      // The result drawn under the limit as well.
      const PaintedRegion drawn(form_->Label4->Widget());
      const test::AddressSpaceLimit limit(8 << 20);
      QVERIFY(limit.set());
      QTest::mouseClick(form_->Button1->Widget(), Qt::LeftButton);
      OHM_TRY_VERIFY(!drawn.value().isEmpty(), 5000);
    }
    QCOMPARE(edit1->text(), long_text);
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    // With the memory back, the same texts calculate.
    QTest::mouseClick(form_->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Result(), QStringLiteral("1.00"));
  }

  void clickPlacesCaret() {
    QLineEdit* edit2 = Edit(form_->Edit2);
    QTest::mouseClick(edit2, Qt::LeftButton, {}, QPoint(5, edit2->height() / 2));
    QCOMPARE(Focused(), edit2);
    QVERIFY(!edit2->hasSelectedText());
    QCOMPARE(edit2->cursorPosition(), 0);
  }

  void windowActivationSelects() {
    QLineEdit* edit2 = Edit(form_->Edit2);
    QTest::mouseClick(edit2, Qt::LeftButton);
    QVERIFY(!edit2->hasSelectedText());
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    Window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Window()));
    QCOMPARE(Focused(), edit2);
    QCOMPARE(edit2->selectedText(), QStringLiteral("100"));
  }

  void buttonKeys_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("result");
    const int none = Qt::NoModifier;
    QTest::newRow("Right on Расчет") << "Button1" << int(Qt::Key_Right) << none << "Button2"
                                     << "...";
    QTest::newRow("Down on Расчет") << "Button1" << int(Qt::Key_Down) << none << "Button2"
                                    << "...";
    QTest::newRow("Left on Расчет") << "Button1" << int(Qt::Key_Left) << none << "Edit2"
                                    << "...";
    QTest::newRow("Up on Расчет") << "Button1" << int(Qt::Key_Up) << none << "Edit2"
                                  << "...";
    QTest::newRow("Right on Выход wraps") << "Button2" << int(Qt::Key_Right) << none << "Edit1"
                                          << "...";
    QTest::newRow("Down on Выход wraps") << "Button2" << int(Qt::Key_Down) << none << "Edit1"
                                         << "...";
    QTest::newRow("Left on Выход") << "Button2" << int(Qt::Key_Left) << none << "Button1"
                                   << "...";
    QTest::newRow("Enter presses") << "Button1" << int(Qt::Key_Return) << none << "Button1"
                                   << "2.20";
    QTest::newRow("keypad Enter presses")
        << "Button1" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Button1"
        << "2.20";
    QTest::newRow("Space presses") << "Button1" << int(Qt::Key_Space) << none << "Button1"
                                   << "2.20";
    QTest::newRow("Shift+Enter does not")
        << "Button1" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "Button1"
        << "...";
    QTest::newRow("Escape on a button") << "Button1" << int(Qt::Key_Escape) << none << "Button1"
                                        << "...";
    QTest::newRow("Enter in a field") << "Edit1" << int(Qt::Key_Return) << none << "Edit1"
                                      << "...";
    QTest::newRow("keypad Enter in a field")
        << "Edit2" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "Edit2"
        << "...";
    QTest::newRow("Escape in a field") << "Edit2" << int(Qt::Key_Escape) << none << "Edit2"
                                       << "...";
  }

  void buttonKeys() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QFETCH(QString, result);
    Control(from)->Widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Focused(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Focused(), Control(to)->Widget());
    QCOMPARE(Result(), result);
    QVERIFY(Window()->isVisible());
    QCOMPARE(Q(form_->Edit1->Text()), QStringLiteral("220"));
    QCOMPARE(Q(form_->Edit2->Text()), QStringLiteral("100"));
  }

  // In a field the arrow keys move the caret and leave the focus where it is.
  void arrowsInField() {
    QLineEdit* edit1 = Edit(form_->Edit1);
    edit1->setCursorPosition(1);
    QTest::keyClick(edit1, Qt::Key_Right);
    QCOMPARE(edit1->cursorPosition(), 2);
    QTest::keyClick(edit1, Qt::Key_Left);
    QTest::keyClick(edit1, Qt::Key_Left);
    QCOMPARE(edit1->cursorPosition(), 0);
    QTest::keyClick(edit1, Qt::Key_Down);
    QCOMPARE(edit1->cursorPosition(), 1);
    QTest::keyClick(edit1, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(edit1->selectedText(), QStringLiteral("2"));
    QTest::keyClick(edit1, Qt::Key_Up);
    QTest::keyClick(edit1, Qt::Key_Up);
    QCOMPARE(edit1->cursorPosition(), 0);
    QCOMPARE(Focused(), edit1);
    QCOMPARE(ScrollArea()->verticalScrollBar()->value(), 0);
  }

  // The window's colour (clInfoBk) and the button faces follow the user's colour scheme while
  // the program runs, wherever the layout's fixed text colours stay legible (3:1) on them; where
  // they would not, the classic light colours take their place. The fields keep their own.
  void systemColorsFollowTheScheme_data() {
    QTest::addColumn<QColor>("tooltip");
    QTest::addColumn<QColor>("face");
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("button");
    QTest::newRow("light scheme") << QColor(255, 255, 240) << QColor(230, 230, 230)
                                  << QColor(255, 255, 240) << QColor(230, 230, 230);
    QTest::newRow("dark scheme") << QColor(10, 20, 30) << QColor(49, 54, 59)
                                 << QColor(255, 255, 225) << QColor(240, 240, 240);
    // Light enough for the maroon captions and the green button captions, not for fuchsia.
    QTest::newRow("grey tooltip") << QColor(200, 200, 200) << QColor(200, 200, 200)
                                  << QColor(255, 255, 225) << QColor(200, 200, 200);
  }

  void systemColorsFollowTheScheme() {
    QFETCH(QColor, tooltip);
    QFETCH(QColor, face);
    QFETCH(QColor, window);
    QFETCH(QColor, button);
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::ToolTipBase, tooltip);
    changed.setColor(QPalette::Button, face);
    QApplication::setPalette(changed);
    OHM_TRY_COMPARE(form_->ClientWidget()->palette().color(QPalette::Window), window, 5000);
    QCOMPARE(form_->Label4->Widget()->palette().color(QPalette::Window), window);
    QCOMPARE(form_->Button1->Widget()->palette().color(QPalette::Button), button);
    QCOMPARE(form_->Button1->Widget()->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    QCOMPARE(form_->Edit1->Widget()->palette().color(QPalette::Base), QColor(255, 255, 0));
    QApplication::setPalette(saved);
    OHM_TRY_COMPARE(form_->ClientWidget()->palette().color(QPalette::Window),
                    saved.color(QPalette::ToolTipBase), 5000);
  }

  void keypadDecimalTypesSeparator_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::newRow("comma locale, keypad point") << "," << int(Qt::Key_Period) << "2,5";
    QTest::newRow("comma locale, keypad comma") << "," << int(Qt::Key_Comma) << "2,5";
    QTest::newRow("point locale, keypad comma") << "." << int(Qt::Key_Comma) << "2.5";
  }

  void keypadDecimalTypesSeparator() {
    QFETCH(QString, setting);
    QFETCH(int, key);
    QFETCH(QString, typed);
    PinSeparator(setting.toStdString().c_str());
    QLineEdit* edit1 = Edit(form_->Edit1);
    QTest::keyClick(edit1, Qt::Key_2);
    const QString text = key == Qt::Key_Period ? QStringLiteral(".") : QStringLiteral(",");
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier, text);
    QApplication::sendEvent(edit1, &press);
    QTest::keyClick(edit1, Qt::Key_5);
    QCOMPARE(edit1->text(), typed);
    form_->Edit2->SetText("1");
    QTest::mouseClick(form_->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Result(), QStringLiteral("2.50"));
  }

  // --- input in the order it came ---------------------------------------------------------

  void keysBeforeClick_data() {
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("keys delivered at once") << false << false << "55"
                                            << "0.55";
    QTest::newRow("keys held, then posted again") << true << false << "55"
                                                  << "0.55";
    QTest::newRow("keys held and consumed") << true << true << "220"
                                            << "2.20";
  }

  // Digits typed over the selected voltage and a click on the calculate button, all through
  // the window as from the display: the keys reach the field before the click acts, also when
  // they are held and posted again after the click came; consumed keys hold the click a while.
  void keysBeforeClick() {
    QFETCH(bool, held);
    QFETCH(bool, consumed);
    QFETCH(QString, field);
    QFETCH(QString, shown);
    QLineEdit* edit1 = Edit(form_->Edit1);
    OHM_TRY_COMPARE(Focused(), edit1, 5000);
    edit1->selectAll();
    std::optional<HoldingBridge> bridge;
    if (held) bridge.emplace();
    QWindow* window = Window()->windowHandle();
    QTest::keyClick(window, Qt::Key_5);
    QTest::keyClick(window, Qt::Key_5);
    QWidget* button = form_->Button1->Widget();
    QTest::mouseClick(window, Qt::LeftButton, {}, button->mapTo(Window(), button->rect().center()));
    if (bridge) {
      // The click was handed over at once, and waits behind the held keys.
      QCOMPARE(Focused(), edit1);
      QCOMPARE(Result(), QStringLiteral("..."));
      bridge->Answer(consumed);
    }
    OHM_TRY_COMPARE(Result(), shown, 5000);
    QCOMPARE(edit1->text(), field);
    QCOMPARE(Focused(), button);
  }

  // --- the calculate command through the window ---------------------------------------------

  void calculate_data() {
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("r");
    QTest::addColumn<QString>("shown");
    const QString error = QStringLiteral("Некорректные данные!");
    QTest::newRow("start values") << "220"
                                  << "100"
                                  << "2.20";
    QTest::newRow("negative") << "-220"
                              << "100"
                              << "-2.20";
    QTest::newRow("220/7") << "220"
                           << "7"
                           << "31.43";
    QTest::newRow("not a number") << "abc"
                                  << "100" << error;
    QTest::newRow("empty voltage") << ""
                                   << "100" << error;
    QTest::newRow("zero resistance") << "220"
                                     << "0" << error;
    QTest::newRow("voltage beyond doubles") << "1e400"
                                            << "junk" << error;
    QTest::newRow("comma under point") << "2,5"
                                       << "1" << error;
    QTest::newRow("Cyrillic text") << "двести"
                                   << "100" << error;
    QTest::newRow("negative zero") << "-0"
                                   << "5"
                                   << "-0.00";
  }

  void calculate() {
    QFETCH(QString, u);
    QFETCH(QString, r);
    QFETCH(QString, shown);
    Calculate(u.toUtf8().constData(), r.toUtf8().constData());
    QCOMPARE(Result(), shown);
    // The fields keep what the user typed.
    QCOMPARE(Q(form_->Edit1->Text()), u);
    QCOMPARE(Q(form_->Edit2->Text()), r);
  }

  void failureThenSuccess() {
    Calculate("220", "0");
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    Calculate("220", "100");
    QCOMPARE(Result(), QStringLiteral("2.20"));
  }

  void longEntryText() {
    const std::string huge(200000, '7');
    form_->Edit1->SetText(huge);
    QCOMPARE(form_->Edit1->Text().size(), huge.size());
    form_->Edit2->SetText("1");
    QTest::mouseClick(form_->Button1->Widget(), Qt::LeftButton);
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
  }

  void separatorReload() {
    Calculate("2,5", "1");
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    PinSeparator(",");  // the desktop's setting changed; the settings were loaded again
    Calculate("2,5", "1");
    QCOMPARE(Result(), QStringLiteral("2.50"));
    Calculate("2.5", "1");
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    PinSeparator(".");
    Calculate("2.5", "1");
    QCOMPARE(Result(), QStringLiteral("2.50"));
  }

  // The separator follows the desktop's setting while the program runs: here KDE Plasma's
  // number format, which the application object watches from its start.
  void desktopSeparatorReload() {
    const QString directory = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP") != QStringLiteral("KDE") ||
        directory.isEmpty()) {
      QSKIP("needs a KDE session's settings folder (the window_desktop_separator run sets one)");
    }
    auto write_format = [&directory](const char* locale) {
      QSaveFile file(directory + QStringLiteral("/plasma-localerc"));  // saved by a rename
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("[Formats]\nLC_NUMERIC=") + locale + "\n");
      QVERIFY(file.commit());
    };
    write_format("ru_RU.UTF-8");
    OHM_TRY_COMPARE(rtl::CurrentFormatSettings().DecimalSeparator, ',', 5000);
    Calculate("2,5", "1");
    QCOMPARE(Result(), QStringLiteral("2.50"));
    write_format("en_US.UTF-8");
    OHM_TRY_COMPARE(rtl::CurrentFormatSettings().DecimalSeparator, '.', 5000);
    Calculate("2,5", "1");
    QCOMPARE(Result(), QStringLiteral("Некорректные данные!"));
    Calculate("2.5", "1");
    QCOMPARE(Result(), QStringLiteral("2.50"));
  }

  // --- the result line and the scroll bars -------------------------------------------------

  void resultGrowsAndShrinks() {
    QScrollBar* horizontal = ScrollArea()->horizontalScrollBar();
    QLabel* label4 = static_cast<QLabel*>(form_->Label4->Widget());
    QVERIFY(!horizontal->isVisible());
    Calculate("1e36", "1");  // 40 characters
    QCOMPARE(Result().size(), 40);
    const QFontMetrics metrics(label4->font());
    QCOMPARE(label4->geometry(),
             QRect(272, 216, metrics.horizontalAdvance(Result()), metrics.height()));
    QVERIFY(label4->geometry().right() >= ScrollArea()->viewport()->width());
    OHM_TRY_VERIFY(horizontal->isVisible(), 5000);
    // The range ends at the label's right edge.
    QCOMPARE(horizontal->maximum() + ScrollArea()->viewport()->width(), 272 + label4->width());
    QCOMPARE(Window()->frameGeometry().size(), QSize(503, 373));

    Calculate("220", "100");
    QCOMPARE(label4->geometry(),
             QRect(272, 216, metrics.horizontalAdvance("2.20"), metrics.height()));
    OHM_TRY_VERIFY(!horizontal->isVisible(), 5000);

    // An empty caption keeps the height of one line.
    form_->Label4->SetCaption("");
    QCOMPARE(label4->geometry(), QRect(272, 216, 0, metrics.height()));
  }

  void resizeMovesNothing() {
    QList<QRect> before;
    for (const vcl::TControl* control : form_->Controls()) before << control->Widget()->geometry();
    QCOMPARE(before.size(), 8);
    Window()->resize(200, 150);
    OHM_TRY_VERIFY(ScrollArea()->horizontalScrollBar()->isVisible(), 5000);
    OHM_TRY_VERIFY(ScrollArea()->verticalScrollBar()->isVisible(), 5000);
    Window()->resize(900, 700);
    OHM_TRY_VERIFY(!ScrollArea()->horizontalScrollBar()->isVisible(), 5000);
    OHM_TRY_VERIFY(!ScrollArea()->verticalScrollBar()->isVisible(), 5000);
    auto unchanged = [&] {
      qsizetype i = 0;
      for (const vcl::TControl* control : form_->Controls()) {
        QCOMPARE(control->Widget()->geometry(), before[i++]);
      }
    };
    unchanged();
    Window()->showMaximized();
    OHM_TRY_VERIFY(Window()->isMaximized(), 5000);
    unchanged();
    Window()->showNormal();
  }

  void focusScrollsIntoView() {
    Window()->resize(150, 120);
    OHM_TRY_VERIFY(ScrollArea()->verticalScrollBar()->isVisible(), 5000);
    form_->Button1->Widget()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Focused(), Qt::Key_Tab);
    QWidget* button2 = form_->Button2->Widget();
    QCOMPARE(Focused(), button2);
    const QRect inViewport(button2->mapTo(ScrollArea()->viewport(), QPoint(0, 0)), button2->size());
    QVERIFY2(ScrollArea()->viewport()->rect().contains(inViewport),
             "Button2 is not wholly in view");
    QVERIFY(ScrollArea()->verticalScrollBar()->value() > 0);
  }

  // --- closing and failures ----------------------------------------------------------------

  void exitEndsTheLoop_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Выход") << true;
    QTest::newRow("close box") << false;
  }

  void exitEndsTheLoop() {
    QFETCH(bool, byButton);
    QTimer::singleShot(0, form_->Button2->Widget(), [this, byButton] {
      if (byButton) {
        QTest::mouseClick(form_->Button2->Widget(), Qt::LeftButton);
      } else {
        Window()->close();  // what the close box, Alt+F4 and the taskbar's Close ask for
      }
    });
    // A guard in case the loop would not end: the test then fails instead of hanging.
    bool timed_out = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timed_out] {
      timed_out = true;
      QCoreApplication::exit(0);
    });
    guard.start(10000);
    vcl::Application->Run();
    QVERIFY(!timed_out);
    QVERIFY(!Window()->isVisible());
  }

  void handlerFailureIsShown() {
    QString title, text;
    const BoxWatch watch([&](QMessageBox& box) {
      title = box.windowTitle();
      text = box.text();
    });
    auto* button = form_->Button1;
    const vcl::TNotifyEvent saved = button->OnClick;
    button->OnClick = [](vcl::TObject*) { throw std::runtime_error("Something failed"); };
    QTest::mouseClick(button->Widget(), Qt::LeftButton);
    button->OnClick = saved;
    QCOMPARE(title, kTitle);
    QCOMPARE(text, QStringLiteral("Something failed."));
    // The loop goes on: the window still works.
    QVERIFY(Window()->isVisible());
    Calculate("220", "100");
    QCOMPARE(Result(), QStringLiteral("2.20"));
  }

  // The entry fields' context menu, as the user opens it, speaks the user's language (Qt's
  // translations of its standard items).
  void contextMenuLanguage() {
    const QString language = qEnvironmentVariable("OHM_EXPECT_TEXTS_IN");
    if (language.isEmpty()) {
      QSKIP(
          "needs the user's language set before start (the window_texts_ru and "
          "window_texts_en runs set it)");
    }
    const QHash<QString, QStringList> expected{
        {QStringLiteral("ru"),
         {"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать", "В&ставить",
          "Удалить", "Выделить всё"}},
        {QStringLiteral("en"),
         {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}}};
    QVERIFY2(expected.contains(language), qPrintable(language));
    QStringList texts;
    QVERIFY(WithContextMenu(Edit(form_->Edit1), [&texts](QMenu& menu) {
      for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
      }
    }));
    QCOMPARE(texts, expected.value(language));
  }

  void startupFailure_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("message");
    QTest::newRow("unreadable layout")
        << QStringLiteral(OHM_BROKEN_LAYOUT_PROGRAM) << "EReadError"
        << "Error reading Form1.Colour: Property Colour does not exist (line 5).";
    QTest::newRow("missing layout") << QStringLiteral(OHM_MISSING_LAYOUT_PROGRAM) << "EResNotFound"
                                    << "Resource TFORM1 not found.";
  }

  void startupFailure() {
    QFETCH(QString, program);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);
    QProcess process;
    process.start(program, {});
    QVERIFY2(process.waitForFinished(30000), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains("box title: Application Error"), qPrintable(out));
    const QString module = QFileInfo(program).fileName().section('.', 0, 0).toLower();
    const QRegularExpression header("box text: Exception " + errorClass + " in module " + module +
                                    " at [0-9A-F]{16}\\.\n");
    QVERIFY2(header.match(out).hasMatch(), qPrintable(out));
    QVERIFY2(out.contains(message), qPrintable(out));
    QVERIFY2(out.contains("other windows shown: 0"), qPrintable(out));
  }
};

// A form of the test's own, read from a layout text the test gives.
class TTestForm : public vcl::TForm {
 public:
  vcl::TEdit* Edit1 = nullptr;
  vcl::TButton* Button1 = nullptr;
  int clicks = 0;
  void Button1Click(vcl::TObject* Sender) {
    QCOMPARE(Sender, static_cast<vcl::TObject*>(Button1));
    ++clicks;
  }
  TTestForm(vcl::TComponent* AOwner, const std::string& layout) : vcl::TForm(AOwner) {
    ReadLayout(vcl::ParseLayout(layout),
               {"TTestForm",
                {Field("Edit1", Edit1), Field("Button1", Button1)},
                {Method("Button1Click", this, &TTestForm::Button1Click)}});
  }
};

// The platform's helpers that need no window.
class PlatformTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void title_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("installed") << "/usr/bin/ohmcalc"
                               << "ohmcalc";
    QTest::newRow("upper case") << "/opt/OHMCALC"
                                << "Ohmcalc";
    QTest::newRow("cut at the first full stop") << "/x.y/My.Prog.bin"
                                                << "My";
    QTest::newRow("no folder") << "Calc"
                               << "Calc";
    QTest::newRow("Cyrillic") << "/home/u/РАСЧЕТ.exe"
                              << "Расчет";
    QTest::newRow("leading full stop") << "/tmp/.hidden"
                                       << "";
  }

  void title() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Q(vcl::TitleFromExecutable(path.toStdString())), title);
  }

  // Without a display to show the window on, one line says so, and the exit code is 1.
  void noDisplay_data() {
    QTest::addColumn<QString>("display");  // DISPLAY; none set when empty
    QTest::addColumn<QString>("line");     // what standard error holds, as a pattern
    QTest::newRow("none set")
        << QString()
        << "ohmcalc: cannot show its window: no display \\(neither DISPLAY nor "
           "WAYLAND_DISPLAY is set\\)\n";
    QTest::newRow("none answers")
        << ":65531"
        << "ohmcalc: cannot show its window: no display at DISPLAY=:65531 \\([^\n]+\\)\n";
  }

  void noDisplay() {
    QFETCH(QString, display);
    QFETCH(QString, line);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      env.remove(QString::fromLatin1(name));
    }
    if (!display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(OHM_PROGRAM), {});
    QVERIFY2(process.waitForFinished(30000), "the program did not end");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(line)).match(err).hasMatch(),
             qPrintable(err));
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
  }

  void applicationName() {
    QCOMPARE(QCoreApplication::applicationName(), kTitle);
    // No display name of its own, which the toolkit would append to window captions.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(32, 32));
  }

  void brokenLayouts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "line 1: a name was expected";
    QTest::newRow("no end") << "object Form1: TForm1\n  Left = 1\n"
                            << "\"end\" is missing";
    QTest::newRow("open string") << "object A: B\n  Caption = 'abc\nend"
                                 << "line 2: the string is not closed";
    QTest::newRow("no colon") << "object A B\nend"
                              << "\":\" was expected";
    QTest::newRow("bad number") << "object A: B\n  Left = 12x\nend"
                                << "line 2: a number was expected";
    QTest::newRow("huge number") << "object A: B\n  Left = 99999999999\nend"
                                 << "out of range";
    QTest::newRow("open set") << "object A: B\n  Font.Style = [fsBold\nend"
                              << "\",\" was expected";
    QTest::newRow("trailing text") << "object A: B\nend\nend"
                                   << "text after the last";
    QTest::newRow("a NUL byte") << QStringLiteral("object A: B\n  Left = 1") + QChar(0) + "\nend"
                                << "line 2:";
    QTest::newRow("nothing after +") << "object A: B\n  Caption = 'a' +\nend"
                                     << "line 3: a string was expected";
    QTest::newRow("a character code past Unicode") << "object A: B\n  Caption = #99999999\nend"
                                                   << "line 2:";
    QTest::newRow("an object left open inside another")
        << "object A: B\n  object C: D\n    Left = 1\nend"
        << "\"end\" is missing";
  }

  void brokenLayouts() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const std::string utf8 = text.toStdString();
    try {
      vcl::ParseLayout(utf8);
      QFAIL("the layout was read");
    } catch (const vcl::EReadError& e) {
      QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
      QVERIFY(e.Address() != nullptr);
    }
  }

  void readingForms_data() {
    QTest::addColumn<QString>("objects");  // inside "object Form: TTestForm ... end"
    QTest::addColumn<QString>("message");  // empty: the form is read
    QTest::newRow("fields and handler") << "object Edit1: TEdit\nend\n"
                                           "object Button1: TButton\n OnClick = Button1Click\nend"
                                        << "";
    QTest::newRow("unknown class") << "object Memo1: TMemo\nend"
                                   << "Class TMemo not found";
    QTest::newRow("unknown handler")
        << "object Button1: TButton\n OnClick = Button9Click\nend"
        << "Error reading Button1.OnClick: Invalid property value: no handler Button9Click";
    QTest::newRow("field of another class") << "object Edit1: TLabel\nend"
                                            << "not of class TLabel";
    QTest::newRow("same name twice") << "object Edit1: TEdit\nend\nobject Edit1: TEdit\nend"
                                     << "Edit1 already exists";
    QTest::newRow("string for a number") << "object Edit1: TEdit\n Left = '8'\nend"
                                         << "Error reading Edit1.Left: Invalid property value";
    QTest::newRow("unknown colour") << "object Edit1: TEdit\n Color = clPink\nend"
                                    << "Error reading Edit1.Color: Invalid property value";
    QTest::newRow("unknown style") << "object Edit1: TEdit\n Font.Style = [fsShadow]\nend"
                                   << "Invalid property value";
    QTest::newRow("unknown property")
        << "object Edit1: TEdit\n Colour = clRed\nend"
        << "Error reading Edit1.Colour: Property Colour does not exist (line 4)";
    QTest::newRow("password field")
        << "object Edit1: TEdit\n PasswordChar = '*'\nend"
        << "Error reading Edit1.PasswordChar: Property PasswordChar does not exist";
    QTest::newRow("nested control") << "object Edit1: TEdit\n object Edit2: TEdit\n end\nend"
                                    << "holds no other controls";
    QTest::newRow("label naming nothing") << "object Label1: TLabel\n FocusControl = Edit7\nend"
                                          << "no control named Edit7";
  }

  void readingForms() {
    QFETCH(QString, objects);
    QFETCH(QString, message);
    const std::string layout =
        "object Form: TTestForm\n Caption = 'T'\n" + objects.toStdString() + "\nend\n";
    try {
      TTestForm form(vcl::Application, layout);
      QVERIFY2(message.isEmpty(), "the layout was read");
      QVERIFY(form.Edit1 != nullptr);
      QVERIFY(form.Button1 != nullptr);
      form.Button1->Click();
      QCOMPARE(form.clicks, 1);
    } catch (const vcl::EReadError& e) {
      QVERIFY2(!message.isEmpty(), e.what());
      QVERIFY2(QString::fromUtf8(e.what()).contains(message), e.what());
    }
    // A form that failed leaves nothing behind in its owner.
    QVERIFY(vcl::Application->Components().empty());
  }

  void formClassMustMatch() {
    QVERIFY_THROWS_EXCEPTION(vcl::EReadError,
                             TTestForm(vcl::Application, "object Form1: TForm1\nend"));
  }

  void layoutValues() {
    const vcl::LayoutObject root = vcl::ParseLayout(
        "// comment\nobject Form1: TForm1\n  Caption = 'It''s ' + 'Ом' + #33\n"
        "  Font.Height = -11\n  Font.Style = [fsBold, fsItalic]\n  Flag = True\n"
        "  object Edit1: TEdit\n    Text = ''\n  end\nend\n");
    QCOMPARE(Q(root.name), QStringLiteral("Form1"));
    QCOMPARE(Q(root.class_name), QStringLiteral("TForm1"));
    QCOMPARE(root.properties.size(), 4u);
    QCOMPARE(Q(root.properties[0].value.text), QStringLiteral("It's Ом!"));
    QCOMPARE(root.properties[1].value.integer, -11);
    QCOMPARE(root.properties[2].value.set.size(), 2u);
    QCOMPARE(root.properties[3].value.kind, vcl::LayoutValue::Kind::Name);
    QCOMPARE(root.children.size(), 1u);
    QCOMPARE(root.children[0].properties[0].value.kind, vcl::LayoutValue::Kind::String);
  }
};

int main(int argc, char** argv) {
  out_of_memory_alone = argc == 2 && std::string_view(argv[1]) == "outOfMemory";
  vcl::TApplication application(argc, argv);
  int failures = 0;
  // Named test functions are the window's; without names both suites run.
  if (argc < 2 || argv[1][0] == '-') {
    PlatformTest platform;
    failures += QTest::qExec(&platform, argc, argv);
  }
  {
    WindowTest window;
    failures += QTest::qExec(&window, argc, argv);
  }
  return failures == 0 ? 0 : 1;
}

#include "window_test.moc"
