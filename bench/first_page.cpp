/*
 * Times a console dialogue up to its first full page, and a floor to set it against. The dialogue
 * is fed scripted keys; when it asks for one more than the script holds, ScriptExhausted ends the
 * iteration, and this is the expected outcome. The floor reads whole files and formats the lines
 * of a page without any dialogue. Both are registered together with the table row that compares
 * them.
 */
#include "bench/first_page.h"

#include <array>
#include <memory>

#include "console/script_backend.h"
#include "values/bytes.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward::bench {

void FirstPage(benchmark::State& state, const Installation& inst, const Dialogue& dialogue,
               std::string_view keys, const PageCheck& check, const Snapshot* before) {
  std::unique_ptr<ScriptBackend> backend;
  std::unique_ptr<Console> con;
  bool waited = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (before != nullptr) before->Restore();
    // The console refers to the backend, so it must go before the backend is replaced.
    con.reset();
    backend = std::make_unique<ScriptBackend>(keys);
    con = std::make_unique<Console>(*backend);
    state.ResumeTiming();
    try {
      dialogue(*con, inst);
      waited = false;
      break;
    } catch (const ScriptExhausted&) {
      // Waiting for a key with the first page on the screen.
    }
  }
  // Puts the files back after the last iteration too, for whatever is measured next.
  if (before != nullptr) before->Restore();
  if (!waited) {
    state.SkipWithError("the dialogue ended without waiting on its first page");
  } else if (con && !con->screen().RowText(check.row).starts_with(check.text)) {
    const std::string error = "row " + std::to_string(check.row) + " of the first page shows \"" +
                              TrimRight(con->screen().RowText(check.row)) + "\", not \"" +
                              check.text + "\"";
    state.SkipWithError(error.c_str());
  }
}

void FirstPageFloor(benchmark::State& state, const Installation& inst,
                    const std::vector<WholeFile>& files, int lines,
                    const std::function<void()>& before) {
  // Kept across iterations, so a buffer that has reached its size is not allocated again.
  std::vector<std::vector<std::uint8_t>> bytes(files.size());
  std::vector<std::string> rows(static_cast<std::size_t>(lines));
  for (auto _ : state) {
    // Runs within the timed part, so its cost belongs to the floor.
    if (before) before();
    for (std::size_t i = 0; i < files.size(); ++i) {
      const RecordFile file = inst.dir.OpenRecordsToRead(files[i].name, files[i].record_length);
      bytes[i].resize(static_cast<std::size_t>(file.Count()) * files[i].record_length);
      file.ReadRange(1, bytes[i]);
    }
    for (int n = 0; n < lines; ++n) {
      // For n = 2 the line holds ITEM 2, 3.00, 0.14 and their sum 3.14.
      const std::array<PictureValue, 4> values{std::string("ITEM ") + std::to_string(n), 1.5 * n,
                                               0.07 * n, 1.57 * n};
      rows[static_cast<std::size_t>(n)] = FormatPicture(
          "\\                     \\     $#####.##      $#####.##      $#####.##", values);
    }
    benchmark::DoNotOptimize(rows.data());
  }
}

void AddFirstPageRow(const std::string& operation, const std::string& name, Body ours, Body floor,
                     const std::string& floor_label) {
  const std::string floor_name = name + "/floor";
  Measure(name, std::move(ours))
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  Measure(floor_name, std::move(floor))
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  AddRow(operation, name, floor_name, floor_label, AtMost(5e-3));
}

}  // namespace shelfward::bench
