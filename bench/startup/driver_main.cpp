// Start-up benchmark driver: times a program from exec to its window being mapped and first
// drawn, and reads its memory once the window has settled, against a baseline program started
// the same way in the same run, the two runs interleaved. Runs on the display in $DISPLAY,
// normally a private Xvfb started by tools/bench-startup.

#include "child_process.h"
#include "window_watch.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using startup::ChildProcess;
using startup::Clock;
using startup::WindowWatch;

struct Options {
  std::vector<std::string> programs;  // the first is the baseline
  int runs = 30;
  int warmup = 3;
  int settle_ms = 300;
  int timeout_ms = 10000;
  bool strict = false;
  bool window_manager = false;
  bool keep_stderr = false;
  bool verbose = false;
  bool resident = true;
  std::string csv;
};

// Time targets are ratios of medians against the baseline, memory targets differences of
// median unique memory; beyond the target a result is a warning, beyond the limit a failure.
constexpr double time_target = 1.05;
constexpr double time_limit = 1.15;
constexpr double memory_target_mib = 2.0;
constexpr double memory_limit_mib = 3.0;

struct Sample {
  int run = 0;
  double shown_ms = 0;
  double painted_ms = NAN;
  double cpu_ms = 0;
  startup::Memory memory;
};

void usage(std::FILE* to) {
  std::fprintf(to,
               "usage: startup_bench [options] BASELINE [PROGRAM]\n"
               "  Starts BASELINE and PROGRAM in turn on $DISPLAY and compares their start.\n"
               "  --runs N        measured runs of each program (30)\n"
               "  --warmup N      runs of each discarded first (3)\n"
               "  --settle-ms N   wait after the window is drawn before reading memory (300)\n"
               "  --timeout-ms N  longest wait for a window (10000)\n"
               "  --wm            a window manager runs: wait for it, look inside frames\n"
               "  --csv FILE      write every measured run to FILE\n"
               "  --stderr        keep the programs' standard error\n"
               "  --verbose       print every run\n"
               "  --no-resident   no resident copy of the baseline while measuring\n"
               "  --strict        exit 1 when a time (shown or first frame) or memory result\n"
               "                  is beyond its limit\n");
}

std::optional<int> parse_count(std::string_view text, int least) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < least) return std::nullopt;
  return value;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto count = [&](int& into, int least) {
      if (i + 1 >= argc) return false;
      auto v = parse_count(argv[++i], least);
      if (!v) return false;
      into = *v;
      return true;
    };
    bool ok = true;
    if (a == "--runs") ok = count(o.runs, 1);
    else if (a == "--warmup") ok = count(o.warmup, 0);
    else if (a == "--settle-ms") ok = count(o.settle_ms, 0);
    else if (a == "--timeout-ms") ok = count(o.timeout_ms, 1);
    else if (a == "--csv" && i + 1 < argc) o.csv = argv[++i];
    else if (a == "--wm") o.window_manager = true;
    else if (a == "--stderr") o.keep_stderr = true;
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--no-resident") o.resident = false;
    else if (a == "--strict") o.strict = true;
    else if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (!a.empty() && a[0] != '-') o.programs.emplace_back(a);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "startup_bench: bad option or value: %s\n", argv[i]);
      return std::nullopt;
    }
  }
  if (o.programs.empty() || o.programs.size() > 2) {
    std::fprintf(stderr, "startup_bench: give a baseline and at most one program to compare\n");
    return std::nullopt;
  }
  return o;
}

// The same environment for every program: ours, without what would make one of them behave
// differently from a plain start on the X display (accessibility forced on, another platform).
std::vector<std::string> child_environment() {
  static constexpr std::string_view dropped[] = {
      "QT_ACCESSIBILITY=", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=",
      "QT_QPA_PLATFORM=",  "QT_QPA_PLATFORMTHEME=",
      "QT_DEBUG_PLUGINS=", "QT_LOGGING_RULES=",
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (std::none_of(std::begin(dropped), std::end(dropped),
                     [&](std::string_view d) { return entry.starts_with(d); }))
      env.emplace_back(entry);
  }
  env.emplace_back("QT_QPA_PLATFORM=xcb");
  return env;
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

Sample run_once(WindowWatch& watch, const std::string& path, const std::vector<std::string>& env,
                const Options& o) {
  watch.discard_pending();
  const Clock::time_point start = Clock::now();
  ChildProcess child(path, env, o.keep_stderr);
  const startup::WindowTimes times =
      watch.wait_for_window(child.pid(), start + std::chrono::milliseconds(o.timeout_ms),
                            [&] { return child.running(); });

  Sample s;
  s.shown_ms = ms_between(start, times.mapped);
  if (times.painted) s.painted_ms = ms_between(start, *times.painted);

  std::this_thread::sleep_for(std::chrono::milliseconds(o.settle_ms));
  const auto memory = child.memory();
  if (!memory) throw std::runtime_error("cannot read its memory from /proc");
  s.memory = *memory;
  const startup::Ending ending = child.terminate(std::chrono::milliseconds(2000));
  s.cpu_ms = ending.cpu_ms;
  return s;
}

// Median, and the 90th percentile by the nearest rank.
struct Spread {
  double median = NAN;
  double p90 = NAN;
};

Spread spread(std::vector<double> v) {
  std::erase_if(v, [](double x) { return std::isnan(x); });
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  const auto rank = static_cast<std::size_t>(std::ceil(0.9 * static_cast<double>(n)));
  return {median, v[std::max<std::size_t>(rank, 1) - 1]};
}

template <typename F>
Spread spread_of(const std::vector<Sample>& samples, F field) {
  std::vector<double> v;
  v.reserve(samples.size());
  for (const Sample& s : samples) v.push_back(field(s));
  return spread(std::move(v));
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

const char* verdict(double value, double target, double limit) {
  if (std::isnan(value)) return "n/a";
  return value <= target ? "PASS" : value <= limit ? "WARN" : "FAIL";
}

void write_csv(const std::string& path, const std::vector<std::string>& names,
               const std::vector<std::vector<Sample>>& samples) {
  std::ofstream out(path);
  out << "run,program,shown_ms,painted_ms,cpu_ms,rss_kib,pss_kib,uss_kib,dirty_kib\n";
  for (std::size_t p = 0; p < names.size(); ++p) {
    for (const Sample& s : samples[p]) {
      out << s.run << ',' << names[p] << ',' << s.shown_ms << ',';
      if (!std::isnan(s.painted_ms)) out << s.painted_ms;
      out << ',' << s.cpu_ms << ',' << s.memory.rss_kib << ',' << s.memory.pss_kib << ','
          << s.memory.uss_kib << ',' << s.memory.dirty_kib << '\n';
    }
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

int run(const Options& o) {
  WindowWatch watch;
  if (o.window_manager && !watch.wait_for_window_manager(std::chrono::seconds(10)))
    throw std::runtime_error("no window manager came up on the display");

  const std::vector<std::string> env = child_environment();
  std::vector<std::string> names;
  for (const std::string& p : o.programs) {
    if (::access(p.c_str(), X_OK) != 0) throw std::runtime_error(p + " is not an executable file");
    names.push_back(base_name(p));
  }
  if (names.size() == 2 && names[0] == names[1]) names = {names[0] + " (1)", names[1] + " (2)"};
  const std::size_t count = o.programs.size();

  // A copy of the baseline that stays open through the whole run. Pages of the toolkit's
  // libraries, its fonts and caches count as unique to a process only while no other process
  // maps them, so without it the unique memory of both programs would rise and fall with
  // whatever else runs on the machine. With it, the toolkit's pages that the baseline uses
  // are shared for every measured run, and what stays unique is each program's own: heap,
  // relocated data, its executable, and the libraries and pages that only it touches.
  std::optional<ChildProcess> resident;
  if (o.resident) {
    resident.emplace(o.programs[0], env, o.keep_stderr);
    try {
      watch.wait_for_window(resident->pid(), Clock::now() + std::chrono::milliseconds(o.timeout_ms),
                            [&] { return resident->running(); });
    } catch (const std::exception& e) {
      throw std::runtime_error("the resident copy of " + names[0] + ": " + e.what());
    }
  }

  std::vector<std::vector<Sample>> samples(count);
  for (int i = 0; i < o.warmup + o.runs; ++i) {
    // Alternate which program goes first, so that neither always follows the other.
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t p = (static_cast<std::size_t>(i) + k) % count;
      Sample s;
      try {
        s = run_once(watch, o.programs[p], env, o);
      } catch (const std::exception& e) {
        throw std::runtime_error(names[p] + ", run " + std::to_string(i + 1) + ": " + e.what());
      }
      s.run = i + 1 - o.warmup;
      if (o.verbose)
        std::fprintf(stderr,
                     "%s %3d %-20s shown %7.2f ms  painted %7.2f ms  cpu %7.2f ms"
                     "  uss %6.2f MiB\n",
                     i < o.warmup ? "warm-up" : "run    ", i < o.warmup ? i + 1 : s.run,
                     names[p].c_str(), s.shown_ms, s.painted_ms, s.cpu_ms, mib(s.memory.uss_kib));
      if (i >= o.warmup) samples[p].push_back(s);
    }
  }
  if (resident) resident->terminate(std::chrono::milliseconds(2000));
  if (!o.csv.empty()) write_csv(o.csv, names, samples);

  std::printf(
      "Start-up on %s: %d runs of each program, interleaved, after %d warm-up runs;"
      " memory read %d ms after the first frame%s%s\n",
      watch.display_name().c_str(), o.runs, o.warmup, o.settle_ms,
      o.resident ? ", beside a resident baseline" : "",
      watch.can_see_painting() ? "" : " (no DAMAGE: drawing cannot be seen)");
  std::printf("%-22s %17s %17s %9s %9s %9s %9s\n", "", "shown, ms", "first frame, ms", "cpu, ms",
              "RSS, MiB", "USS, MiB", "dirty MiB");
  std::printf("%-22s %8s %8s %8s %8s %9s %9s %9s %9s\n", "program", "median", "p90", "median",
              "p90", "median", "median", "median", "median");
  struct Summary {
    Spread shown, painted, cpu, rss, uss, dirty;
  };
  std::vector<Summary> sum(count);
  for (std::size_t p = 0; p < count; ++p) {
    const auto& v = samples[p];
    sum[p] = {spread_of(v, [](const Sample& s) { return s.shown_ms; }),
              spread_of(v, [](const Sample& s) { return s.painted_ms; }),
              spread_of(v, [](const Sample& s) { return s.cpu_ms; }),
              spread_of(v, [](const Sample& s) { return mib(s.memory.rss_kib); }),
              spread_of(v, [](const Sample& s) { return mib(s.memory.uss_kib); }),
              spread_of(v, [](const Sample& s) { return mib(s.memory.dirty_kib); })};
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f %9.2f %9.2f %9.2f %9.2f\n", names[p].c_str(),
                sum[p].shown.median, sum[p].shown.p90, sum[p].painted.median, sum[p].painted.p90,
                sum[p].cpu.median, sum[p].rss.median, sum[p].uss.median, sum[p].dirty.median);
  }
  if (count < 2) return 0;

  // The runs of one round are neighbours in time and share its load on the machine; the
  // median of their ratios is a second view that such drifts disturb less.
  auto paired = [&](auto field) {
    std::vector<double> ratios;
    for (std::size_t j = 0; j < samples[0].size() && j < samples[1].size(); ++j)
      ratios.push_back(field(samples[1][j]) / field(samples[0][j]));
    return spread(std::move(ratios)).median;
  };
  const double shown_paired = paired([](const Sample& s) { return s.shown_ms; });
  const double painted_paired = paired([](const Sample& s) { return s.painted_ms; });
  const double shown_ratio = sum[1].shown.median / sum[0].shown.median;
  const double painted_ratio = sum[1].painted.median / sum[0].painted.median;
  const double cpu_ratio = sum[1].cpu.median / sum[0].cpu.median;
  const double uss_more = sum[1].uss.median - sum[0].uss.median;
  // Both moments count: work moved from before the map to just after it only delays the
  // first frame, and the user sees the window when its content is drawn.
  const char* shown_verdict = verdict(shown_ratio, time_target, time_limit);
  const char* painted_verdict = verdict(painted_ratio, time_target, time_limit);
  const char* uss_verdict = verdict(uss_more, memory_target_mib, memory_limit_mib);
  const char* a = names[1].c_str();
  const char* b = names[0].c_str();
  std::printf(
      "window shown:  %s / %s = %.3f   (target %.2f, limit %.2f)   %s"
      "   [paired %.3f]\n",
      a, b, shown_ratio, time_target, time_limit, shown_verdict, shown_paired);
  std::printf(
      "first frame:   %s / %s = %.3f   (target %.2f, limit %.2f)   %s"
      "   [paired %.3f]\n",
      a, b, painted_ratio, time_target, time_limit, painted_verdict, painted_paired);
  std::printf("cpu time:      %s / %s = %.3f   (for information)\n", a, b, cpu_ratio);
  std::printf(
      "unique memory: %s - %s = %+.2f MiB   (target +%.0f, limit +%.0f)   %s"
      "   [dirty %+.2f MiB]\n",
      a, b, uss_more, memory_target_mib, memory_limit_mib, uss_verdict,
      sum[1].dirty.median - sum[0].dirty.median);

  const bool failed = std::strcmp(shown_verdict, "FAIL") == 0 ||
                      std::strcmp(painted_verdict, "FAIL") == 0 ||
                      std::strcmp(uss_verdict, "FAIL") == 0;
  return o.strict && failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    usage(stderr);
    return 64;
  }
  try {
    return run(*options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_bench: %s\n", e.what());
    return 2;
  }
}
