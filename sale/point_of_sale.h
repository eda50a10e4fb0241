// The point of sale: the counter screen of keepbook (main-menu choice 3). A visit keeps the
// clerk in a loop of sales - sales person, tax rate, customer, lines, close, invoice - until the
// last sale of the day is declared.
#pragma once

#include "console/console.h"
#include "store/files.h"

namespace shelfward {

// One visit. `tax_rate` is the program's rate: a change made here stays for the rest of the
// run and is written to TAX.INI. The Ctrl+C combinations are swallowed during the visit and
// not after it. FileNotFound when a file of the point of sale is missing.
void SaleVisit(Console& con, const Installation& inst, float& tax_rate);

// The ten-digit telephone field typed key by key into "(   )    -    " at (row, col), in black
// on light grey. Enter as the first key gives 0 at once; Backspace goes back a digit (and after
// the tenth, before the entry is taken). Keys that are not digits count 0; a number below
// 999999999 (a leading 0) gives 0.
double TelephoneEntry(Console& con, int row, int col);

}  // namespace shelfward
