// The window with a long text in the voltage field, on the offscreen platform: a click on
// «Расчет» (the focus leaves the field, the command reads it), a key typed at the end of the
// field, a caret move, one drawing of the field, the memory a pasted text takes and leaves, and the
// processor time that an idle focused field costs over two seconds of its caret blinking. Each
// figure is printed beside the same step with the start text "220", measured in the same run.
//
//   QT_QPA_PLATFORM=offscreen build/default/bench/bigtext/bigtext_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Unit1.h"
#include "rtl/format_settings.h"
#include "vcl/application.h"

namespace {

double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

QLineEdit* Field(vcl::TEdit* edit) { return static_cast<QLineEdit*>(edit->Widget()); }

// Runs the event loop until everything posted so far is handled and drawn.
void Settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents();
  QApplication::processEvents();
}

const long kShort = 3;

// The window with `length` digits in Edit1, which has the focus with the caret at the end.
class Window {
 public:
  explicit Window(long length) {
    vcl::Application->CreateForm(form_);
    Form1 = form_;
    form_->Show();
    if (!QTest::qWaitForWindowActive(form_->Widget())) std::abort();
    form_->Edit1->SetText(length <= kShort ? std::string("220")
                                           : std::string(static_cast<std::size_t>(length), '2'));
    Focus();
  }
  ~Window() {
    delete form_;
    Form1 = nullptr;
  }
  void Focus() {
    QTest::mouseClick(Field(form_->Edit1), Qt::LeftButton, {}, QPoint(4, 4));
    Field(form_->Edit1)->end(false);
    Settle();
  }
  TForm1* form() const { return form_; }

 private:
  TForm1* form_ = nullptr;
};

// Counts the drawings of one widget.
class DrawCounter final : public QObject {
 public:
  explicit DrawCounter(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

void Calculate(benchmark::State& state) {
  Window window(state.range(0));
  DrawCounter draws(Field(window.form()->Edit1));
  for (auto _ : state) {
    draws.count = 0;
    QTest::mousePress(window.form()->Button1->Widget(), Qt::LeftButton);
    Settle();
    state.counters["press_draws"] = draws.count;
    QTest::mouseRelease(window.form()->Button1->Widget(), Qt::LeftButton);
    Settle();
    state.counters["field_draws"] = draws.count;
    state.PauseTiming();
    window.Focus();
    state.ResumeTiming();
  }
  state.SetLabel(qobject_cast<QLabel*>(window.form()->Label4->Widget())->text().toStdString());
}

void TypeAtEnd(benchmark::State& state) {
  Window window(state.range(0));
  QLineEdit* field = Field(window.form()->Edit1);
  for (auto _ : state) {
    QTest::keyClick(field, Qt::Key_5);
    Settle();
    QTest::keyClick(field, Qt::Key_Backspace);
    Settle();
  }
}

void MoveCaret(benchmark::State& state) {
  Window window(state.range(0));
  QLineEdit* field = Field(window.form()->Edit1);
  for (auto _ : state) {
    QTest::keyClick(field, Qt::Key_Left);
    Settle();
    QTest::keyClick(field, Qt::Key_Right);
    Settle();
  }
}

// One drawing of the focused field, the toolkit's own cost for its text.
void Draw(benchmark::State& state) {
  Window window(state.range(0));
  QLineEdit* field = Field(window.form()->Edit1);
  for (auto _ : state) field->repaint();
}

// Resident memory in MiB.
double ResidentMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// A text pasted into the field (Ctrl+V), then erased (Ctrl+A, Delete) and the field left
// (Tab): the resident memory it takes while there and what stays once it is gone, beside
// the window with its start text.
void PasteAndClear(benchmark::State& state) {
  Window window(kShort);
  QLineEdit* field = Field(window.form()->Edit1);
  QGuiApplication::clipboard()->setText(QString(static_cast<qsizetype>(state.range(0)), u'2'));
  for (auto _ : state) {
    const double start = ResidentMiB();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    Settle();
    const double pasted = ResidentMiB();
    state.counters["pasted"] = static_cast<double>(field->text().size());
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Tab);
    Settle();
    state.counters["held_MiB"] = pasted - start;
    state.counters["kept_MiB"] = ResidentMiB() - start;
    window.Focus();
  }
  QGuiApplication::clipboard()->clear();
}

// Processor seconds per second of an idle window whose field has the focus (the caret blinks).
void IdleFocused(benchmark::State& state) {
  Window window(state.range(0));
  for (auto _ : state) {
    const double start = ProcessSeconds();
    QTest::qWait(2000);
    state.counters["cpu_per_s"] = (ProcessSeconds() - start) / 2.0;
  }
}

void Lengths(benchmark::internal::Benchmark* bench) {
  bench->Arg(kShort)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(Calculate)->Apply(Lengths)->Iterations(5);
BENCHMARK(TypeAtEnd)->Apply(Lengths)->Iterations(3);
BENCHMARK(MoveCaret)->Apply(Lengths)->Iterations(5);
BENCHMARK(PasteAndClear)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Draw)->Apply(Lengths)->Iterations(5);
BENCHMARK(IdleFocused)->Apply(Lengths)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  vcl::TApplication application(argc, argv);
  // The desktop's first read, which the first input runs, so that it cannot undo the pin.
  QKeyEvent first_input(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  QCoreApplication::sendEvent(qApp, &first_input);
  rtl::CurrentFormatSettings().DecimalSeparator = '.';
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
