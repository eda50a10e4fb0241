// Adding, changing and deleting one customer at a time: the first three choices of the customer
// menu. The clerk selects the customer by telephone number or by name, the key is looked up in
// CUSTOMER.DAT, and the customer's data is shown or taken on a fixed form. Every write keeps the
// customer indexes in step.
#pragma once

#include "console/console.h"
#include "forms/dialogue.h"
#include "store/files.h"

namespace shelfward {

// One add, change (the screens say "MODIFY") or delete dialogue; returns to the customer menu.
// FileNotFound when CUSTOMER.DAT or an index file is missing; DamagedFile when a chain is
// broken on disk.
void CustomerEntry(Console& con, const Installation& inst, EntryMode mode);

// What the clerk is shown for every customer slot a store operation released, once the
// operation is over: a cleared screen with "COMPUTER IS WORKING" at row 12, column 30, for a
// second.
void ShowComputerIsWorking(Console& con);

// Clears the screen and shows the two ways of selecting a customer from row 1.
void ShowSelectionMenu(Console& con);

// The telephone number typed key by key into the template "(   )    -    " at (row, col).
// 0 when Enter ends the entry early (first position, or third to tenth).
double EnterTelephone(Console& con, int row, int col);

}  // namespace shelfward
