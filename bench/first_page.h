// The first page of a list or report: the dialogue run on the script back end from the last key
// typed until it waits for the next one with its first page on the screen, and the floor such a
// page is judged against (the files it needs read whole, once, and its rows formatted).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/shop.h"
#include "bench/table.h"
#include "console/console.h"

namespace shelfward::bench {

using Dialogue = std::function<void(Console&, const Installation&)>;

// What the first page must show for the run to count: `text` at the start of row `row`.
struct PageCheck {
  int row;
  const char* text;
};

// Runs `dialogue` on `keys` in each iteration until it waits for a key the script does not
// have; `before` (when given) puts the files back first, outside the time. A dialogue that
// returns, or a first page without `check`, fails the measurement.
void FirstPage(benchmark::State& state, const Installation& inst, const Dialogue& dialogue,
               std::string_view keys, const PageCheck& check, const Snapshot* before = nullptr);

struct WholeFile {
  std::string name;
  std::size_t record_length;
};

// The floor of a first page: each file opened and read whole in one read, then `lines` rows of
// 80 characters formatted through a picture of a text and three amounts. `before` (when given)
// runs first in each iteration, inside the time (a bulk rebuild the page needs, say).
void FirstPageFloor(benchmark::State& state, const Installation& inst,
                    const std::vector<WholeFile>& files, int lines,
                    const std::function<void()>& before = {});

// Registers a first-page measurement and its floor (medians of 5, in milliseconds) and their
// row with the target of 5 ms.
void AddFirstPageRow(const std::string& operation, const std::string& name, Body ours, Body floor,
                     const std::string& floor_label);

}  // namespace shelfward::bench
