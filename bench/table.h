// The benchmark table. Every measurement is a Google Benchmark registered under a name; each row
// of the table pairs one of ours with the reference it is judged against, measured in the same
// run, and states the target. `make bench` runs them all and prints the one table:
//
//   operation | ours | reference | ratio | target
//
// Times are medians over the repetitions a measurement asks for. A measurement that finds its
// result differs from its reference's (the bytes of a file, the text on the screen) fails with
// SkipWithError; its row shows the failure and the program ends with status 1.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace shelfward::bench {

using Body = std::function<void(benchmark::State&)>;

// Registers one measurement; tune it through the pointer (Unit, Iterations, Repetitions...).
benchmark::internal::Benchmark* Measure(const std::string& name, Body body);

// Two measurements taken in turns: `turns` runs of each, one after the other (the first named
// first in odd turns, second in even ones), so that both meet the machine as it is at the same
// moments (a disk whose flushes are slower for a while slows both). Each is the median of its
// turns; `tune` sets up each run (Unit, Iterations; one repetition each).
void MeasureInTurns(const std::string& first, Body first_body, const std::string& second,
                    Body second_body, int turns,
                    const std::function<void(benchmark::internal::Benchmark*)>& tune);

struct Target {
  enum class Kind { None, WithinTimes, FasterBy, AtMost } kind = Kind::None;
  double value = 0;  // times, or seconds for AtMost
};
// Ours takes at most `times` the reference's time.
Target WithinTimes(double times);
// The reference takes at least `times` ours.
Target FasterBy(double times);
// Ours takes at most `seconds` (the reference is the floor it is shown beside).
Target AtMost(double seconds);

struct Row {
  std::string operation;
  std::string ours;  // measurement names
  std::string reference;
  std::string reference_label;
  Target target;
  // A reference measured on a smaller case and scaled to the full one (its time times this);
  // `scale_note` says how, in the reference column.
  double reference_scale = 1;
  std::string scale_note;
};
void AddRow(std::string operation, std::string ours, std::string reference,
            std::string reference_label, Target target, double reference_scale = 1,
            std::string scale_note = {});

// The rows of each side, in table order.
void RegisterSortRows();
void RegisterCustomerRows();
void RegisterStockRows();
void RegisterStockListRows();
void RegisterSaleRows();
void RegisterReportRows();
void RegisterScaleRows();
void RegisterDatabaseRows();

}  // namespace shelfward::bench
