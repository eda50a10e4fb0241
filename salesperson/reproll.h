// The sales-person editor `reproll`: a four-choice menu that adds, renames and deletes the
// numbered sales persons of SALESMAN.DAT.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "salesperson/salesperson_record.h"
#include "store/files.h"

namespace shelfward {

// Opens SALESMAN.DAT, creating it empty when missing. The editor keeps this file itself, so it
// may grow it: a number past the end of a shorter file can be added.
RecordFile OpenSalespersonFile(const DataDir& dir);
// Record n; a number past the end of the file reads as free.
SalespersonRecord ReadSalesperson(const RecordFile& file, std::int64_t n);
// Writes record n, all or nothing (one operation of `dir`). When n lies past the end, the file
// grows up to n, the numbers in between written as free.
void WriteSalesperson(const DataDir& dir, RecordFile& file, std::int64_t n,
                      const SalespersonRecord& record);

// The three dialogues of the menu; each opens the file afresh and returns to the menu.
void AddSalesperson(Console& con, const Installation& inst);
void ModifySalesperson(Console& con, const Installation& inst);
void DeleteSalesperson(Console& con, const Installation& inst);

// The whole program: the menu until choice "4".
void RunReproll(Console& con, const Installation& inst);

}  // namespace shelfward
