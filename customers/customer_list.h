// The customer lists of the customer menu (choices 4 to 8): complete records or mailing labels,
// on the screen or the printer, in the order of one customer index and inside the bounds the
// clerk types on the search-information screen.
//
// List kinds (the word names the search-information screen) and what they read:
//   ByNumber     "NUMBER"     CUSTREC.INX   bounds asked: record number, name, city, state
//   ByName       "NAME"       CUSTNAME.INX  bounds asked: name, state, city, zip code
//   ByTelephone  "TELEPHONE"  CUSTPHON.INX  bounds asked: telephone, state, city, zip code
//   ByState      "STATE"      CUSTSTAT.INX  bounds asked: state, city, zip code
//   ByZipCode    "ZIPCODE"    CUSTZIP.INX   bounds asked: zip code, state, city
//
// Only the bounds a list asks for restrict it; a field the list does not ask about lets every
// customer through (a list by name also shows customers without telephone, and customers kept
// by name in the slots above the telephone range).
#pragma once

#include <cstddef>

#include "console/console.h"
#include "store/files.h"

namespace shelfward {

enum class CustomerListKind { ByNumber, ByName, ByTelephone, ByState, ByZipCode };

// Runs one list and returns to the customer menu (which redraws itself). CUSTOMER.DAT and the
// six index files must exist (FileNotFound otherwise).
void CustomerList(Console& con, const Installation& inst, CustomerListKind list_kind);

// What the clerk sees of the sort of an index before a list: "RECORD NUMBER " and the number of
// the sort's last pass (SortIndex) at row 20, column 1; nothing for pass 0.
void ShowSortPass(Console& con, std::size_t pass);

}  // namespace shelfward
