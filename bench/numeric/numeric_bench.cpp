// Speed of the numeric core, each against a yardstick measured in the same run: the conversion
// against the C library's strtold_l, the formatting against snprintf("%.2Lf"), the extended
// arithmetic against the same operations in MPFR (the library the core could have been built
// on), and the whole command from two texts to the result text. Closes with a table of the
// ratios; README.md beside it has the figures and how they were taken.
#include <benchmark/benchmark.h>

#include <locale.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "current_calculation.h"
#include "fake_fields.h"
#include "mpfr_model.h"
#include "rtl/extended.h"
#include "rtl/format_fixed.h"
#include "rtl/format_settings.h"
#include "rtl/fpu.h"
#include "rtl/str_to_float.h"
#include "x87.h"

namespace {

// The texts typed into the fields, with the separator the conversion reads them with, the
// same number spelled for the C library's "C" locale, and the speed-up the conversion must
// reach (0: none, shown for information). Short texts are what users type.
struct Text {
  const char* label;
  const char* typed;
  char separator;
  const char* for_c_library;
  double target;
};
const Text kTexts[] = {
    {"220", "220", ',', "220", 3},
    {"100", "100", ',', "100", 3},
    {"0,1", "0,1", ',', "0.1", 3},
    {"12,5", "12,5", ',', "12.5", 3},
    {"0,001", "0,001", ',', "0.001", 3},
    {"1e3", "1e3", ',', "1e3", 3},
    {"-2,5e3", "-2,5e3", ',', "-2.5e3", 3},
    {"40 digits", "1234567890123456789012345678901234567890", ',',
     "1234567890123456789012345678901234567890", 0},
};

// Currents as the command shows them, with the speed-up the formatting must reach.
struct Value {
  const char* label;
  double value;
  double target;
};
const Value kValues[] = {{"2.2", 2.2, 5}, {"220/7", 220.0 / 7.0, 5}, {"1e35", 1e35, 0}};

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

void StrToFloat(benchmark::State& state, const Text& text) {
  const std::string typed = text.typed;
  rtl::Extended x;
  for (auto _ : state) {
    std::string_view view = typed;
    benchmark::DoNotOptimize(view);
    x = rtl::StrToFloat(view, text.separator);
    benchmark::DoNotOptimize(x);
  }
#ifdef OHM_X87_ORACLE
  // Both sides must have read the same number, or the race was not a fair one.
  if (x != x87::FromLongDouble(strtold_l(text.for_c_library, nullptr, CLocale())))
    state.SkipWithError("a different value");
#endif
}

void CLibraryStrtold(benchmark::State& state, const Text& text) {
  const std::string spelled = text.for_c_library;
  const locale_t c = CLocale();
  for (auto _ : state) {
    const char* p = spelled.c_str();
    benchmark::DoNotOptimize(p);
    char* end;
    long double x = strtold_l(p, &end, c);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(end);
  }
}

void FormatFixed(benchmark::State& state, const Value& value) {
  for (auto _ : state) {
    double v = value.value;
    benchmark::DoNotOptimize(v);
    std::string text = rtl::FormatFixed(v, 4, 2);
    benchmark::DoNotOptimize(text.data());
  }
}

void CLibrarySnprintf(benchmark::State& state, const Value& value) {
  char buffer[64];
  for (auto _ : state) {
    auto v = static_cast<long double>(value.value);
    benchmark::DoNotOptimize(v);
    int n = std::snprintf(buffer, sizeof buffer, "%.2Lf", v);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}

void WholeCommand(benchmark::State& state) {
  rtl::CurrentFormatSettings().DecimalSeparator = ',';
  test::FakeFields fields("220", "100");
  for (auto _ : state) {
    fields.ClearRecord();  // keeps the record's storage: nothing allocated per run
    ohm::CalculateCurrent(fields);
    benchmark::DoNotOptimize(fields.Result().data());
  }
  if (fields.Result() != "2.20") state.SkipWithError("the command did not show 2.20");
}

// Where the command's time goes: its floating-point steps one by one.
void StoreDouble(benchmark::State& state) {
  for (auto _ : state) {
    rtl::Extended x(2.2);
    benchmark::DoNotOptimize(x);
    double d = rtl::StoreDouble(x);
    benchmark::DoNotOptimize(d);
  }
}

void Divide(benchmark::State& state) {
  for (auto _ : state) {
    double u = 220;
    double r = 100;
    benchmark::DoNotOptimize(u);
    benchmark::DoNotOptimize(r);
    rtl::Extended q = rtl::Divide(u, r);
    benchmark::DoNotOptimize(q);
  }
}

// The two operations the scaling is made of, on the same operands: the core's own and MPFR's at
// the extended format's precision and range (subnormalised as the format requires).
const rtl::Extended kDividend = rtl::FromInteger(125);
const rtl::Extended kDivisor(10.0);

void OwnQuotient(benchmark::State& state) {
  for (auto _ : state) {
    rtl::Extended a = kDividend;
    rtl::Extended b = kDivisor;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    rtl::Extended q = rtl::Quotient(a, b);
    benchmark::DoNotOptimize(q);
  }
}

void OwnProduct(benchmark::State& state) {
  for (auto _ : state) {
    rtl::Extended a = kDividend;
    rtl::Extended b = kDivisor;
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    rtl::Extended p = rtl::Product(a, b);
    benchmark::DoNotOptimize(p);
  }
}

template <int (*kOperation)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t)>
void Mpfr(benchmark::State& state) {
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(model::kExtended.emin);
  mpfr_set_emax(model::kExtended.emax);
  const model::Real a = model::FromExtended(kDividend);
  const model::Real b = model::FromExtended(kDivisor);
  model::Real r(model::kExtended.precision);
  for (auto _ : state) {
    int t = kOperation(r.get(), a.get(), b.get(), MPFR_RNDN);
    t = mpfr_subnormalize(r.get(), t, MPFR_RNDN);
    benchmark::DoNotOptimize(t);
    benchmark::ClobberMemory();
  }
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

// A run that was skipped or failed: Benchmark 1.8 replaced Run::error_occurred by Run::skipped.
template <class Run>
bool Skipped(const Run& run) {
  if constexpr (requires { run.skipped; }) {
    return static_cast<int>(run.skipped) != 0;
  } else {
    return run.error_occurred;
  }
}

// Keeps each benchmark's median time per iteration as it is reported.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (Skipped(run)) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) {
        auto& slot = times_[run.run_name.function_name];
        if (median || !slot.from_median) slot = {run.GetAdjustedCPUTime(), median};
      }
    }
  }

  // ours/yardstick pairs, as "name (ours) / name (yardstick): ratio, target".
  void PrintRatios() const {
    std::printf("\nRatios measured in this run (median CPU time per call):\n");
    for (const Text& t : kTexts) {
      Ratio(std::string("StrToFloat/") + t.label, std::string("strtold_l/") + t.label, t.target);
    }
    for (const Value& v : kValues) {
      Ratio(std::string("FormatFixed/") + v.label, std::string("snprintf/") + v.label, v.target);
    }
    Ratio("Extended/Quotient", "MPFR/Quotient", 0);
    Ratio("Extended/Product", "MPFR/Product", 0);
    const auto command = times_.find("CalculateCurrent/220,100");
    if (command != times_.end()) {
      std::printf(
          "  %-28s %9.1f ns                                         target under 500 ns: %s\n",
          "CalculateCurrent/220,100", command->second.ns,
          command->second.ns < 500 ? "met" : "MISSED");
    }
    for (const char* part : {"Parts/StoreDouble", "Parts/Divide"}) {
      const auto found = times_.find(part);
      if (found != times_.end()) std::printf("  %-28s %9.1f ns\n", part, found->second.ns);
    }
  }

 private:
  struct Time {
    double ns = 0;
    bool from_median = false;
  };
  void Ratio(const std::string& ours, const std::string& yardstick, double target) const {
    const auto a = times_.find(ours);
    const auto b = times_.find(yardstick);
    if (a == times_.end() || b == times_.end()) return;
    const double ratio = b->second.ns / a->second.ns;
    std::printf("  %-28s %9.1f ns  against %9.1f ns: speed-up %5.2fx", ours.c_str(), a->second.ns,
                b->second.ns, ratio);
    if (target > 0) {
      std::printf("   target %.0fx: %s", target, ratio >= target ? "met" : "MISSED");
    }
    std::printf("\n");
  }
  std::map<std::string, Time> times_;
};

void Register() {
  auto common = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kNanosecond)->MinTime(0.1)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  // Ours and the yardstick side by side, so that both see the same state of the machine.
  for (const Text& t : kTexts) {
    common(benchmark::RegisterBenchmark((std::string("StrToFloat/") + t.label).c_str(), StrToFloat,
                                        t));
    common(benchmark::RegisterBenchmark((std::string("strtold_l/") + t.label).c_str(),
                                        CLibraryStrtold, t));
  }
  for (const Value& v : kValues) {
    common(benchmark::RegisterBenchmark((std::string("FormatFixed/") + v.label).c_str(),
                                        FormatFixed, v));
    common(benchmark::RegisterBenchmark((std::string("snprintf/") + v.label).c_str(),
                                        CLibrarySnprintf, v));
  }
  common(benchmark::RegisterBenchmark("Extended/Quotient", OwnQuotient));
  common(benchmark::RegisterBenchmark("MPFR/Quotient", Mpfr<mpfr_div>));
  common(benchmark::RegisterBenchmark("Extended/Product", OwnProduct));
  common(benchmark::RegisterBenchmark("MPFR/Product", Mpfr<mpfr_mul>));
  common(benchmark::RegisterBenchmark("CalculateCurrent/220,100", WholeCommand));
  common(benchmark::RegisterBenchmark("Parts/StoreDouble", StoreDouble));
  common(benchmark::RegisterBenchmark("Parts/Divide", Divide));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (CLocale() == static_cast<locale_t>(nullptr)) {
    std::fprintf(stderr, "the C library's \"C\" locale is missing\n");
    return 1;
  }
  // The program's floating-point settings, loaded at start-up as the program itself does.
  rtl::Set8087CW(rtl::kDefault8087CW);
  Register();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
