// The customer lists of the customer menu (choices 4 to 8): complete records or mailing labels,
// on the screen or the printer, in the order of one customer index and inside the bounds the
// clerk types on the search-information screen.
//
// List types and what they read:
//   "NUMBER"     CUSTREC.INX   bounds asked: record number, name, city, state
//   "NAME"       CUSTNAME.INX  bounds asked: name, state, city, zip code
//   "TELEPHONE"  CUSTPHON.INX  bounds asked: telephone, state, city, zip code
//   "STATE"      CUSTSTAT.INX  bounds asked: state, city, zip code
//   "ZIPCODE"    CUSTZIP.INX   bounds asked: zip code, state, city
//
// Only the bounds a list asks for restrict it; a field the list does not ask about lets every
// customer through (a list by name also shows customers without telephone, and customers kept
// by name in the slots above the telephone range).
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/files.h"

namespace shelfward {

// Runs one list and returns to the customer menu (which redraws itself). CUSTOMER.DAT and the
// six index files must exist (FileNotFound otherwise). An unknown list type is a programming
// error: std::invalid_argument.
void CustomerList(Console& con, const Installation& inst, std::string_view list_type);

}  // namespace shelfward
