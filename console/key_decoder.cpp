#include "console/key_decoder.h"

#include <array>
#include <cstdint>
#include <vector>

#include "values/cp437.h"

namespace shelfward {
namespace {

constexpr char kEsc = '\x1b';

// PC scan codes of the extended keys.
namespace scan {
constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPgUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kDel = 0x53;
constexpr std::uint8_t kTab = 0x0F;
}  // namespace scan

struct ScanRow {
  std::string_view plain;
  std::string_view shifted;
  std::uint8_t first;
};
// The US layout, row by row, as the scan codes run.
constexpr std::array<ScanRow, 5> kRows{{
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\", "|", 0x2B},
    {"zxcvbnm,./", "ZXCVBNM<>?", 0x2C},
}};

std::uint8_t LetterScan(char lower) {
  for (const ScanRow& r : kRows)
    if (auto p = r.plain.find(lower); p != std::string_view::npos)
      return static_cast<std::uint8_t>(r.first + p);
  return 0;
}

KeyEvent Extended(std::uint8_t sc, std::uint8_t shift_state, bool cursor_block) {
  return KeyEvent{key::Extended(sc), shift_state, sc, cursor_block};
}

// The shift state of an xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
std::uint8_t ModifierShift(int m) {
  if (m < 2) return 0;
  const int bits = m - 1;
  std::uint8_t s = 0;
  if (bits & 1) s |= shift::kLeftShift;
  if (bits & (2 | 8)) s |= shift::kAlt;
  if (bits & 4) s |= shift::kCtrl;
  return s;
}

std::optional<KeyEvent> CursorKey(char final_byte, std::uint8_t s) {
  switch (final_byte) {
    case 'A':
      return Extended(scan::kUp, s, true);
    case 'B':
      return Extended(scan::kDown, s, true);
    case 'C':
      return Extended(scan::kRight, s, true);
    case 'D':
      return Extended(scan::kLeft, s, true);
    case 'H':
      return Extended(scan::kHome, s, true);
    case 'F':
      return Extended(scan::kEnd, s, true);
    default:
      return std::nullopt;
  }
}

std::optional<KeyEvent> FunctionKey(int n, std::uint8_t s) {
  if (n >= 1 && n <= 10) return Extended(static_cast<std::uint8_t>(scan::kF1 + n - 1), s, false);
  if (n == 11) return Extended(scan::kF11, s, false);
  if (n == 12) return Extended(scan::kF12, s, false);
  return std::nullopt;
}

// The keys of the "ESC [ n ~" form (xterm, rxvt and the linux console share the numbers).
std::optional<KeyEvent> TildeKey(int n, std::uint8_t s) {
  switch (n) {
    case 1:
    case 7:
      return Extended(scan::kHome, s, true);
    case 2:
      return Extended(scan::kIns, s, true);
    case 3:
      // Ctrl+Alt+Del. A terminal sends the same bytes for the keypad's Del and for the
      // separate Delete key, so there is no telling them apart. Taken as the keypad's, the
      // combination stays the trapped one and is swallowed, rather than passing as a
      // Ctrl+Alt+Delete the program would act on. It gives no character either way.
      if (s == (shift::kCtrl | shift::kAlt)) return KeyEvent{"", s, scan::kDel, false};
      return Extended(scan::kDel, s, true);
    case 4:
    case 8:
      return Extended(scan::kEnd, s, true);
    case 5:
      return Extended(scan::kPgUp, s, true);
    case 6:
      return Extended(scan::kPgDn, s, true);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return FunctionKey(n - 10, s);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return FunctionKey(n - 11, s);
    case 23:
    case 24:
      return FunctionKey(n - 12, s);
    default:
      return std::nullopt;  // bracketed paste marks, keys a PC does not have
  }
}

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out{0};
  for (char c : text) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9' && out.back() < 100000) {
      out.back() = out.back() * 10 + (c - '0');
    }
  }
  return out;
}

// A complete control sequence "ESC [ params final".
std::optional<KeyEvent> ControlSequence(std::string_view params, char final_byte) {
  if (!params.empty() && (params[0] < '0' || params[0] > ';'))
    return std::nullopt;  // private forms: mouse reports, terminal answers
  const std::vector<int> p = Parameters(params);
  const std::uint8_t mod = ModifierShift(p.size() > 1 ? p[1] : 0);
  switch (final_byte) {
    case '~':
      return TildeKey(p[0], mod);
    // rxvt marks Ctrl, Shift and both with the final byte instead of a parameter.
    case '^':
      return TildeKey(p[0], shift::kCtrl);
    case '$':
      return TildeKey(p[0], shift::kLeftShift);
    case '@':
      return TildeKey(p[0], shift::kCtrl | shift::kLeftShift);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1, mod);
    case 'Z':  // Shift+Tab
      return Extended(scan::kTab, shift::kLeftShift, false);
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Shift+arrow
      return CursorKey(static_cast<char>(final_byte - 'a' + 'A'), shift::kLeftShift);
    default:
      return CursorKey(final_byte, mod);
  }
}

// "ESC O final": function keys, cursor keys and the keypad in application mode.
std::optional<KeyEvent> SingleShift(std::string_view params, char final_byte) {
  const std::uint8_t mod = ModifierShift(Parameters(params)[0]);
  switch (final_byte) {
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return FunctionKey(final_byte - 'P' + 1, mod);
    case 'M':
      return KeyEvent{key::kEnter, mod, 0x1C, false};
    case 'a':
    case 'b':
    case 'c':
    case 'd':  // rxvt Ctrl+arrow
      return CursorKey(static_cast<char>(final_byte - 'a' + 'A'), shift::kCtrl);
    default:
      break;
  }
  if (final_byte >= 'j' && final_byte <= 'y')  // keypad * + , - . / 0-9
    return CharacterEvent(static_cast<char>(final_byte - 'j' + '*'));
  return CursorKey(final_byte, mod);
}

KeyEvent ControlByte(std::uint8_t b) {
  switch (b) {
    case 0x00:  // Ctrl+2 (Ctrl+@): a PC gives the extended code 0 3
      return Extended(0x03, shift::kCtrl, false);
    case 0x08:
    case 0x7F:
      return KeyEvent{key::kBackspace, 0, 0x0E, false};
    case 0x09:
      return KeyEvent{"\t", 0, scan::kTab, false};
    case 0x0A:
    case 0x0D:
      return KeyEvent{key::kEnter, 0, 0x1C, false};
    case 0x1C:  // Ctrl+backslash
      return KeyEvent{"\x1c", shift::kCtrl, 0x2B, false};
    case 0x1D:  // Ctrl+]
      return KeyEvent{"\x1d", shift::kCtrl, 0x1B, false};
    case 0x1E:  // Ctrl+6
      return KeyEvent{"\x1e", shift::kCtrl, 0x07, false};
    case 0x1F:  // Ctrl+minus
      return KeyEvent{"\x1f", shift::kCtrl, 0x0C, false};
    default:  // Ctrl+A .. Ctrl+Z
      return KeyEvent{std::string(1, static_cast<char>(b)), shift::kCtrl,
                      LetterScan(static_cast<char>('a' + b - 1)), false};
  }
}

std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

KeyEvent CharacterEvent(char c) {
  KeyEvent e;
  e.key = std::string(1, c);
  if (c == ' ') {
    e.scan = 0x39;
    return e;
  }
  for (const ScanRow& r : kRows) {
    if (auto p = r.plain.find(c); p != std::string_view::npos) {
      e.scan = static_cast<std::uint8_t>(r.first + p);
    } else if (auto q = r.shifted.find(c); q != std::string_view::npos) {
      e.scan = static_cast<std::uint8_t>(r.first + q);
      e.shift = shift::kLeftShift;
    }
  }
  return e;
}

void KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  while (!buffer_.empty() && DecodeOne(false)) {
  }
}

std::optional<KeyEvent> KeyDecoder::Next() {
  if (events_.empty()) return std::nullopt;
  KeyEvent e = std::move(events_.front());
  events_.pop_front();
  return e;
}

void KeyDecoder::TimedOut() {
  while (!buffer_.empty()) DecodeOne(true);
}

bool KeyDecoder::DecodeOne(bool final) {
  const std::string_view b = buffer_;
  const auto first = static_cast<std::uint8_t>(b[0]);
  std::size_t used = 0;
  std::optional<KeyEvent> event;

  if (first == static_cast<std::uint8_t>(kEsc)) {
    // An ESC either starts a sequence or stands alone; the difference is only the timing.
    if (b.size() == 1) {
      if (!final) return false;
      event = KeyEvent{key::kEscape, 0, 0x01, false};
      used = 1;
    } else if (b[1] == '[' || b[1] == 'O') {
      const bool csi = b[1] == '[';
      std::size_t i = 2;
      if (csi && i < b.size() && b[i] == '[') {
        // The linux console's F1-F5: ESC [ [ A..E
        if (i + 1 < b.size()) {
          const char f = b[i + 1];
          if (f >= 'A' && f <= 'E') event = FunctionKey(f - 'A' + 1, 0);
          used = i + 2;
        }
      } else {
        while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;  // parameters
        // rxvt's "$" mark ends a "~" key; any other intermediate byte waits for a final one.
        while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F && !(csi && b[i] == '$')) ++i;
        if (i < b.size()) {
          const char f = b[i];
          if ((f >= 0x40 && f <= 0x7E) || (csi && f == '$')) {
            const std::string_view params = b.substr(2, i - 2);
            event = csi ? ControlSequence(params, f) : SingleShift(params, f);
            used = i + 1;
          } else {
            used = i;  // broken off by a control byte: drop what came so far
          }
        }
      }
      if (used == 0) {
        if (!final) return false;
        // The sequence never finished: the ESC was Escape after all, the rest ordinary keys.
        event = KeyEvent{key::kEscape, 0, 0x01, false};
        used = 1;
      }
    } else {
      // ESC and then another key: a terminal's Alt prefix, but just as well Escape typed
      // quickly before the next key. The programs have no use for Alt, so these are two keys.
      event = KeyEvent{key::kEscape, 0, 0x01, false};
      used = 1;
    }
  } else if (first < 0x20 || first == 0x7F) {
    event = ControlByte(first);
    used = 1;
  } else if (first < 0x80) {
    event = CharacterEvent(b[0]);
    used = 1;
  } else {
    const std::size_t n = Utf8Length(first);
    used = 1;
    if (n != 0) {
      std::size_t have = 1;
      while (have < n && have < b.size() && (static_cast<std::uint8_t>(b[have]) & 0xC0) == 0x80)
        ++have;
      if (have == n) {
        char32_t cp = first & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k)
          cp = (cp << 6) | (static_cast<std::uint8_t>(b[k]) & 0x3F);
        // Only the code page's own characters are typed; the glyphs of its control codes
        // (faces, arrows, the blank of code 0) would arrive as control keys, so they are not.
        if (auto code = cp437::FromUnicode(cp); code && *code >= 0x80)
          event = KeyEvent{std::string(1, static_cast<char>(*code)), 0, 0, false};
        used = n;
      } else if (have == b.size() && !final) {
        return false;  // the rest of the character is still to come
      } else {
        used = have;  // a broken character: dropped
      }
    }
  }

  buffer_.erase(0, used);
  if (event) events_.push_back(std::move(*event));
  return true;
}

}  // namespace shelfward
