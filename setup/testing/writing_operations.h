// The shop the integrity check's and the fault tests run on, and the table of writing operations
// run on it under every fault: the same on either back end (a folder or a database till).
#pragma once

#include <functional>
#include <vector>

#include "store/files.h"

namespace shelfward::testing {

// Fills a new shop (on any back end): customers, two of them sharing a home slot; items with
// lots, locations and components; two invoices. Every rule of the check has something to hold
// for.
void MakeCheckTemplate(const Installation& inst);

// One whole writing operation on the template; it opens its files anew through inst.dir.
struct WritingOperation {
  const char* what;
  std::function<void(const Installation&)> run;
};

// The operations of the customer store, the stock store and the close of a sale.
const std::vector<WritingOperation>& WritingOperations();
// The writes of the other programs: reproll, firmcard, the year file.
const std::vector<WritingOperation>& ProgramWritingOperations();
// The operation of either table by name (a test failure if there is none).
std::function<void(const Installation&)> WritingOperationNamed(std::string_view what);

}  // namespace shelfward::testing
