/*
 * Builds the blank form of each record type. Each builder zeroes the bytes first, which settles
 * numbers and links, then lays the non-zero defaults over them; filling last would wipe those out.
 */
#include "stock/stock_records.h"

namespace shelfward {

StockRecord StockRecord::Empty() {
  StockRecord r;
  r.bytes.fill(0);
  r.SetStatus(254);
  r.SetDescription("");
  r.SetUnitCode(' ');
  r.SetTaxable(' ');
  r.SetStockNumber("");
  r.SetBreakCount(' ');
  r.SetNextFlag(254);
  r.SetPrevFlag(254);
  r.SetPurchaseFlag(254);
  r.SetLocationFlag(254);
  PutByte(r.span(), kReservedFlag125, 254);
  PutByte(r.span(), kReservedFlag130, 254);
  // The zero fill alone would read as an assembly, since 0 is the set value; this writes 254.
  r.SetAssembly(false);
  return r;
}

StockIndexEntry StockIndexEntry::Empty() {
  StockIndexEntry e;
  e.bytes.fill(0);
  // Left at 0 the entry would count as used, and readers of the index stop at its first free
  // entry.
  e.SetStatus(254);
  e.SetKey("");
  return e;
}

PurchaseRecord PurchaseRecord::Empty() {
  PurchaseRecord r;
  r.bytes.fill(0);
  r.SetStatus(254);
  r.SetNextFlag(254);
  r.SetPrevFlag(254);
  r.SetStockNumber("");
  return r;
}

LocationRecord LocationRecord::Empty() {
  LocationRecord r;
  r.bytes.fill(0);
  r.SetStatus(254);
  r.SetNextFlag(254);
  r.SetPrevFlag(254);
  r.SetStockNumber("");
  r.SetLocationText("");
  for (std::size_t flag :
       {kReservedFlag50, kReservedFlag55, kReservedFlag60, kReservedFlag65, kReservedFlag70})
    PutByte(r.span(), flag, 254);
  return r;
}

ComponentRecord ComponentRecord::Empty() {
  ComponentRecord r;
  r.bytes.fill(0);
  r.SetStatus(254);
  r.SetNextFlag(254);
  r.SetPrevFlag(254);
  r.SetComponentNumber("");
  return r;
}

}  // namespace shelfward
