// Keys as the programs see them, and the trapped key combinations.
//
// A key is a text: one character for an ordinary key, or two characters (a zero byte, then the
// PC scan code) for an extended key. Under it the keyboard layer sees key events carrying the
// PC BIOS shift-state byte and the scan code, so the trapped combinations can be recognised
// exactly as a PC keyboard would report them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace shelfward {

namespace key {
inline const std::string kEnter = "\r";
inline const std::string kEscape = "\x1b";
inline const std::string kBackspace = "\b";
inline std::string Extended(std::uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan)};
}
}  // namespace key

// PC BIOS keyboard-flags bits.
namespace shift {
constexpr std::uint8_t kRightShift = 0x01;
constexpr std::uint8_t kLeftShift = 0x02;
constexpr std::uint8_t kCtrl = 0x04;
constexpr std::uint8_t kAlt = 0x08;
constexpr std::uint8_t kScrollLock = 0x10;
constexpr std::uint8_t kNumLock = 0x20;
constexpr std::uint8_t kCapsLock = 0x40;
constexpr std::uint8_t kInsert = 0x80;
}  // namespace shift

struct KeyEvent {
  std::string key;         // what the programs receive; empty for a key that gives nothing
  std::uint8_t shift = 0;  // shift state when the key went down
  std::uint8_t scan = 0;   // PC scan code
  bool extended = false;   // came with the extended-key prefix (the separate cursor block)
};

// Scroll Lock and Insert ignored; either Shift bit set means both.
constexpr std::uint8_t NormaliseShift(std::uint8_t s) {
  s = static_cast<std::uint8_t>(s & ~(shift::kScrollLock | shift::kInsert));
  if (s & (shift::kRightShift | shift::kLeftShift))
    s = static_cast<std::uint8_t>(s | shift::kRightShift | shift::kLeftShift);
  return s;
}

// The four trapped combinations. Rows 0-2 (the Ctrl+C forms) can be switched off; row 3
// (Ctrl+Alt+Del on the keypad) stays trapped for the whole run.
class KeyTraps {
 public:
  struct Combination {
    std::uint8_t shift;
    std::uint8_t scan;
  };
  static constexpr std::array<Combination, 4> kCombinations{{
      {0x44, 0x2E},  // Ctrl+C with Caps Lock on
      {0x04, 0x2E},  // Ctrl+C
      {0x05, 0x2E},  // Ctrl+Shift+C, either Shift key
      {0x0C, 0x53},  // Ctrl+Alt+Del, the keypad's Del
  }};

  // True when the event is a combination whose trapping is on; the caller then swallows it.
  bool IsTrapped(const KeyEvent& e) const;
  void SetCtrlCTrapping(bool on) { ctrl_c_on_ = on; }
  bool CtrlCTrapping() const { return ctrl_c_on_; }
  // All four on or off (off until a program arms them).
  void SetAll(bool on) {
    ctrl_c_on_ = on;
    ctrl_alt_del_on_ = on;
  }

 private:
  bool ctrl_c_on_ = false;
  bool ctrl_alt_del_on_ = false;
};

}  // namespace shelfward
