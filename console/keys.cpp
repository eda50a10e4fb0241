/*
 * Matches key events against the armed combinations, letting keys of the separate cursor block
 * through.
 */
#include "console/keys.h"

namespace shelfward {

bool KeyTraps::IsTrapped(const KeyEvent& e) const {
  if (e.extended) return false;
  const std::uint8_t live = NormaliseShift(e.shift);
  for (std::size_t i = 0; i < kCombinations.size(); ++i) {
    const bool on = i < 3 ? ctrl_c_on_ : ctrl_alt_del_on_;
    if (!on) continue;
    // Ctrl with Left Shift (0x06) and the table's 0x05 both normalise to 0x07.
    if (e.scan == kCombinations[i].scan && live == NormaliseShift(kCombinations[i].shift))
      return true;
  }
  return false;
}

}  // namespace shelfward
