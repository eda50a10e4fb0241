// setup --demo: a sample shop made through the programs' own stores, as a clerk would have made
// it: the company record, three sales persons, about forty stock items (price breaks, reorder
// levels, purchase lots over several dates, locations, two assemblies), some thirty-five
// customers, and a month of sales closed by the point of sale's own close, ending the day before
// `today`. The same `today` always gives the same shop (a fixed seed, no other input).
#pragma once

#include <string>

#include "store/files.h"

namespace shelfward {

struct DemoSummary {
  int items = 0, customers = 0, salespersons = 0, sales = 0;
};

// Makes the installation in `dir` (which must hold no installation yet) and fills it. `today`
// is the system date "mm-dd-yyyy". DiskError / FileNotFound as the stores raise them.
DemoSummary MakeDemoShop(const DataDir& dir, const std::string& today);

}  // namespace shelfward
