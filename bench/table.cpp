// The table's reporter and the benchmark program's main.
#include "bench/table.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <vector>

namespace shelfward::bench {
namespace {

// Filled by AddRow during registration and read by Finalize, which prints the rows in the order
// they were added.
std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

struct Result {
  double seconds = 0;
  bool failed = false;
  std::string error;
  std::vector<double> turns;  // a measurement taken in turns: each turn's time
};

// A run of a measurement taken in turns is named "<measurement>#<turn>".
constexpr char kTurn = '#';

// Picks the unit that brings the number to 1 or more, down to nanoseconds, then shows about three
// digits: 0.00123 s is "1.23 ms", 0.0456 s is "45.6 ms", 0.25 s is "250 ms".
std::string Time(double seconds) {
  const char* unit = "s";
  double v = seconds;
  if (seconds < 1e-6) {
    v = seconds * 1e9, unit = "ns";
  } else if (seconds < 1e-3) {
    v = seconds * 1e6, unit = "us";
  } else if (seconds < 1) {
    v = seconds * 1e3, unit = "ms";
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, v < 10 ? "%.2f %s" : v < 100 ? "%.1f %s" : "%.0f %s", v, unit);
  return buf;
}

// Takes ours divided by the reference. From 0.1 up it reads as a multiple (0.5 is "0.50x"), below
// that as a fraction (0.002 is "1/500").
std::string Ratio(double r) {
  char buf[32];
  if (r >= 0.1)
    std::snprintf(buf, sizeof buf, "%.2fx", r);
  else
    std::snprintf(buf, sizeof buf, "1/%.0f", 1 / r);
  return buf;
}

// The text bounds the ratio, so FasterBy(100) reads "<= 1/100"; AtMost bounds our time instead. An
// empty string means no target, and Finalize then prints no verdict.
std::string TargetText(const Target& t) {
  char buf[48];
  switch (t.kind) {
    case Target::Kind::None:
      return "";
    case Target::Kind::WithinTimes:
      std::snprintf(buf, sizeof buf, "<= %gx", t.value);
      return buf;
    case Target::Kind::FasterBy:
      std::snprintf(buf, sizeof buf, "<= 1/%g", t.value);
      return buf;
    case Target::Kind::AtMost:
      return "<= " + Time(t.value);
  }
  return "";
}

bool Met(const Target& t, double ours, double reference) {
  switch (t.kind) {
    case Target::Kind::None:
      return true;
    case Target::Kind::WithinTimes:
      return ours <= t.value * reference;
    case Target::Kind::FasterBy:
      // Multiplies rather than divides, so a zero time of ours does no harm. With FasterBy(100), 2
      // ms against 300 ms is met, as 300 >= 200.
      return reference >= t.value * ours;
    case Target::Kind::AtMost:
      return ours <= t.value;
  }
  return true;
}

// Takes a copy because it sorts; the caller's turns keep their order. `v` must not be empty. An
// even count averages the middle two: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string CpuModel() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  // Takes the first "model name" line and skips the colon and the blank after it. Where the file
  // or such a line is absent, the fallback text is returned.
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown processor";
}

// Collects the median (or the only) time of every measurement, then prints the table.
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    utsname u{};
    ::uname(&u);
    std::cout << "Machine: " << CpuModel() << ", " << context.cpu_info.num_cpus << " CPUs, "
              << u.sysname << " " << u.release << "; Google Benchmark built as Release\n";
    // Returning false here would make the library stop before running the benchmarks.
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // The registered name alone, without the suffixes the library appends for iterations or
      // repetitions; the rows look results up by it.
      std::string name = run.run_name.function_name;
      const bool turn = name.find(kTurn) != std::string::npos;
      // Cutting at the mark gathers the turns in one result: "x#1" and "x#2" both count towards
      // "x".
      if (turn) name.erase(name.find(kTurn));
      Result& r = results_[name];
      if (run.error_occurred) {
        r.failed = true;
        r.error = run.error_message;
        std::cerr << name << ": " << run.error_message << "\n";
        // A failed run has no usable time. `failed` is never reset, so one failure marks the whole
        // measurement even if other runs succeed.
        continue;
      }
      // The adjusted time is per iteration in the run's own unit, and the multiplier is units per
      // second: 2.5 in milliseconds becomes 2.5 / 1000 = 0.0025 s.
      const double seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      if (turn) {
        r.turns.push_back(seconds);
        // Turns arrive as separate benchmarks, so the median is worked out again with each arrival
        // and is right after the last.
        r.seconds = Median(r.turns);
      } else if (run.run_type == Run::RT_Aggregate) {
        // The other aggregates, such as mean and standard deviation, are passed over.
        if (run.aggregate_name == "median") {
          r.seconds = seconds;
          medians_[name] = true;
        }
      } else if (!medians_[name]) {
        r.seconds = seconds;  // one repetition: its time is the median
      }
    }
  }

  void Finalize() override {
    struct Line {
      std::string cells[5];
    };
    std::vector<Line> lines;
    lines.push_back({{"operation", "ours", "reference", "ratio", "target"}});
    for (const Row& row : Rows()) {
      auto o = results_.find(row.ours);
      auto f = results_.find(row.reference);
      // A name that was never registered lands here too: its row disappears without a message.
      if (o == results_.end() || f == results_.end()) continue;  // filtered out
      Line line;
      line.cells[0] = row.operation;
      const double ref = f->second.seconds * row.reference_scale;
      std::string ref_text = row.reference_label + " " + Time(ref);
      if (!row.scale_note.empty()) ref_text += " (" + row.scale_note + ")";
      line.cells[2] =
          f->second.failed ? row.reference_label + " FAILED: " + f->second.error : ref_text;
      if (o->second.failed || f->second.failed) {
        line.cells[1] = o->second.failed ? "FAILED: " + o->second.error : Time(o->second.seconds);
        // Sets the program's exit status. A missed target does not: it shows in the table, but the
        // program still ends with 0.
        failed_ = true;
      } else {
        const double ours = o->second.seconds;
        line.cells[1] = Time(ours);
        line.cells[3] = Ratio(ours / ref);
        line.cells[4] = TargetText(row.target);
        if (!line.cells[4].empty())
          line.cells[4] += Met(row.target, ours, ref) ? " met" : " MISSED";
      }
      lines.push_back(line);
    }
    // Widths come from the heading and the rows together, so the lines must be complete before the
    // first is printed.
    std::size_t width[5] = {};
    for (const Line& l : lines)
      for (int c = 0; c < 5; ++c) width[c] = std::max(width[c], l.cells[c].size());
    auto print = [&](const Line& l) {
      std::string s = "|";
      for (int c = 0; c < 5; ++c)
        s += " " + l.cells[c] + std::string(width[c] - l.cells[c].size(), ' ') + " |";
      std::cout << s << "\n";
    };
    print(lines[0]);
    std::string rule = "|";
    // The 2 stands for the blanks that print puts on either side of a cell.
    for (int c = 0; c < 5; ++c) rule += std::string(width[c] + 2, '-') + "|";
    std::cout << rule << "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) print(lines[i]);
  }

  // Meaningful after Finalize, which is where the flag is set.
  bool failed() const { return failed_; }

 private:
  std::map<std::string, Result> results_;
  // Names whose time came from a median aggregate; a plain run must not overwrite it.
  std::map<std::string, bool> medians_;
  bool failed_ = false;
};

}  // namespace

benchmark::internal::Benchmark* Measure(const std::string& name, Body body) {
  return benchmark::RegisterBenchmark(name.c_str(),
                                      [body, name, told = false](benchmark::State& state) mutable {
                                        if (!told) std::cerr << "measuring " << name << "\n";
                                        // The library may call the function several times, for
                                        // repetitions or to settle the iteration count. The flag
                                        // lives in the mutable lambda and survives between calls,
                                        // so the name is told once. It goes to stderr, apart from
                                        // the table on stdout.
                                        told = true;
                                        body(state);
                                      });
}

void MeasureInTurns(const std::string& first, Body first_body, const std::string& second,
                    Body second_body, int turns,
                    const std::function<void(benchmark::internal::Benchmark*)>& tune) {
  // With three turns the order is first, second, second, first, first, second, so neither
  // measurement keeps the advantage of its place.
  for (int t = 1; t <= turns; ++t) {
    const std::string suffix = std::string(1, kTurn) + std::to_string(t);
    auto one = [&](const std::string& name, const Body& body) {
      // Told once, as Measure tells it, not at every turn.
      benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
          (name + suffix).c_str(), [body, name, t](benchmark::State& state) {
            if (t == 1) std::cerr << "measuring " << name << " in turns\n";
            body(state);
          });
      tune(b);
      // Set after `tune`, so it overrides any repetitions chosen there; the reporter takes the
      // median over the turns itself.
      b->Repetitions(1);
    };
    if (t % 2 == 1) {
      one(first, first_body);
      one(second, second_body);
    } else {
      one(second, second_body);
      one(first, first_body);
    }
  }
}

Target WithinTimes(double times) { return {Target::Kind::WithinTimes, times}; }
Target FasterBy(double times) { return {Target::Kind::FasterBy, times}; }
Target AtMost(double seconds) { return {Target::Kind::AtMost, seconds}; }

void AddRow(std::string operation, std::string ours, std::string reference,
            std::string reference_label, Target target, double reference_scale,
            std::string scale_note) {
  // The names are not checked here. For a measurement in turns, give the name without the turn
  // suffix.
  Rows().push_back({std::move(operation), std::move(ours), std::move(reference),
                    std::move(reference_label), target, reference_scale, std::move(scale_note)});
}

}  // namespace shelfward::bench

int main(int argc, char** argv) {
  using namespace shelfward::bench;
  // Rows are printed in the order of these calls, and the benchmarks have to be registered before
  // the run starts.
  RegisterSortRows();
  RegisterCustomerRows();
  RegisterStockRows();
  RegisterStockListRows();
  RegisterSaleRows();
  RegisterReportRows();
  RegisterScaleRows();
  RegisterDatabaseRows();
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  // Drives the reporter through to Finalize, so the table is printed and failed() is settled on
  // return.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}
