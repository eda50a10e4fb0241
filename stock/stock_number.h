// Stock numbers: the rule for a valid number, its hash and home slot in STOCK.DAT, and its key
// in STOCK.INX.
//
// A stock number is 1 to 20 characters, each (taken in upper case) a digit, a letter or "-".
// It is stored in upper case and compared without regard to case.
//
// Hash: from the rightmost character (k = 1) to the leftmost, each character's value v ("0".."9"
// = 0..9, "A".."Z" = 10..35, "-" = 36; anything else 0) times 36^(k-1), summed as an exact whole
// number (a 20-character number needs more than 64 bits). Home slot: hash modulo StockSlots, a
// remainder of 0 giving slot 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "store/capacities.h"

namespace shelfward {

inline constexpr std::size_t kMaxStockNumberLength = 20;

enum class StockNumberVerdict { Valid, Invalid };

struct StockNumberCheck {
  StockNumberVerdict verdict;
  std::int64_t home_slot;  // 0 for an invalid number
};

// The rule alone: 1 to 20 characters, each a digit, a letter (either case) or "-".
bool IsValidStockNumber(std::string_view text);

using StockHash = unsigned __int128;
StockHash StockNumberHash(std::string_view number);
// 1 .. caps.StockSlots.
std::int64_t StockHomeSlot(std::string_view number, const Capacities& caps);

// The verdict and home slot of a typed number. An invalid one shows "INVALID STOCK NUMBER-TRY
// AGAIN" at the cursor and pauses 2 seconds (a key ends the pause early).
StockNumberCheck CheckStockNumber(Console& con, std::string_view text, const Capacities& caps);

// The STOCK.INX key of a stock number: blanks around it removed, the first 15 characters,
// right-justified in 15 (blank-filled on the left).
std::string StockIndexKey(std::string_view number);

}  // namespace shelfward
