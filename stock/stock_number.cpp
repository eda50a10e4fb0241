#include "stock/stock_number.h"

#include "values/bytes.h"

namespace shelfward {
namespace {

// The hash value of one character, already upper-cased; -1 for a character no stock number
// holds.
int CharValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '-') return 36;
  return -1;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsValidStockNumber(std::string_view text) {
  if (text.empty() || text.size() > kMaxStockNumberLength) return false;
  for (char c : text)
    if (CharValue(Upper(c)) < 0) return false;
  return true;
}

StockHash StockNumberHash(std::string_view number) {
  StockHash h = 0;
  // Left to right: h = h * 36 + v is the same sum of v * 36^(k-1) with k counted from the right.
  for (char c : number) {
    const int v = CharValue(Upper(c));
    h = h * 36 + static_cast<StockHash>(v < 0 ? 0 : v);
  }
  return h;
}

std::int64_t StockHomeSlot(std::string_view number, const Capacities& caps) {
  const auto slots = static_cast<StockHash>(caps.StockSlots);
  const auto r = static_cast<std::int64_t>(StockNumberHash(number) % slots);
  return r == 0 ? 1 : r;
}

StockNumberCheck CheckStockNumber(Console& con, std::string_view text, const Capacities& caps) {
  if (!IsValidStockNumber(text)) {
    con.Show("INVALID STOCK NUMBER-TRY AGAIN");
    con.Pause(2);
    return {StockNumberVerdict::Invalid, 0};
  }
  return {StockNumberVerdict::Valid, StockHomeSlot(text, caps)};
}

std::string StockIndexKey(std::string_view number) {
  std::string key = Trim(number);
  if (key.size() > 15) key.resize(15);
  return std::string(15 - key.size(), ' ') + key;
}

}  // namespace shelfward
