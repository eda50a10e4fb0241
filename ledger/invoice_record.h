// InvoiceRecord (INVOICE.DAT), 77 bytes, little-endian; one record per closed sale, used from
// record 1 upwards, never freed.
//   OFFSET SIZE TYPE    FIELD          DESCRIPTION
//        0    1 byte    Status         254 free, 0 holds an invoice
//        1   10 -       reserved       kept as read; a fresh file holds 254, 0000, 254, 0000
//                                      there (the shape of the chain header of the other files)
//       11    8 double  CustomerKind   0 cash, 1 by name, else the ten-digit telephone number
//       19    4 long    InvoiceNumber
//       23    8 double  SaleDate       mmddyyyy as a number (01-05-2026 is 1052026)
//       31    8 double  SaleTotal      grand total, tax included
//       39    4 long    CustomerSlot   record in CUSTOMER.DAT; 0 for a cash customer
//       43    4 -       reserved       kept as read; zero in a fresh file
//       47   30 text    CustomerName   "FIRST LAST", or "CASH CUSTOMER"
// The name getter returns the field as stored, blanks included; the setter pads or cuts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "values/bytes.h"

namespace shelfward {

struct InvoiceRecord : FixedRecord<77> {
  static constexpr std::size_t kStatus = 0, kReserved1 = 1, kCustomerKind = 11, kInvoiceNumber = 19,
                               kSaleDate = 23, kSaleTotal = 31, kCustomerSlot = 39,
                               kReserved43 = 43, kCustomerName = 47;
  static constexpr std::size_t kCustomerNameWidth = 30;
  static_assert(kCustomerName + kCustomerNameWidth == kLength);

  // A free record of a fresh file: Status 254, numbers 0, name blank; the reserved bytes 1..10
  // hold 254, four zeros, 254, four zeros and 43..46 zeros.
  static InvoiceRecord Empty() {
    InvoiceRecord r;
    r.bytes.fill(0);
    r.SetStatus(254);
    PutByte(r.span(), kReserved1, 254);
    PutByte(r.span(), kReserved1 + 5, 254);
    r.SetCustomerName("");
    return r;
  }

  std::uint8_t Status() const { return GetByte(span(), kStatus); }
  void SetStatus(std::uint8_t v) { PutByte(span(), kStatus, v); }
  double CustomerKind() const { return GetDouble(span(), kCustomerKind); }
  void SetCustomerKind(double v) { PutDouble(span(), kCustomerKind, v); }
  std::int32_t InvoiceNumber() const { return GetInt32(span(), kInvoiceNumber); }
  void SetInvoiceNumber(std::int32_t v) { PutInt32(span(), kInvoiceNumber, v); }
  double SaleDate() const { return GetDouble(span(), kSaleDate); }
  void SetSaleDate(double v) { PutDouble(span(), kSaleDate, v); }
  double SaleTotal() const { return GetDouble(span(), kSaleTotal); }
  void SetSaleTotal(double v) { PutDouble(span(), kSaleTotal, v); }
  std::int32_t CustomerSlot() const { return GetInt32(span(), kCustomerSlot); }
  void SetCustomerSlot(std::int32_t v) { PutInt32(span(), kCustomerSlot, v); }
  std::string CustomerName() const { return GetText(span(), kCustomerName, kCustomerNameWidth); }
  void SetCustomerName(std::string_view v) {
    PutText(span(), kCustomerName, kCustomerNameWidth, v);
  }
};

}  // namespace shelfward
