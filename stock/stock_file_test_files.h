// Tests: the stock number of a raw STOCK.DAT record (for the keyed scheme's tests on raw records).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stock/stock_records.h"
#include "values/bytes.h"

namespace shelfward::keyed_test {

inline void PutStockNumber(std::vector<std::uint8_t>& r, std::string_view number) {
  PutText(r, StockRecord::kStockNumber, StockRecord::kStockNumberWidth, number);
}
inline std::string StockNumberOf(const std::vector<std::uint8_t>& r) {
  return TrimRight(GetText(r, StockRecord::kStockNumber, StockRecord::kStockNumberWidth));
}

}  // namespace shelfward::keyed_test
