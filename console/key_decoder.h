// Turns the bytes a terminal sends into key events as a PC keyboard would report them: the key
// text the programs receive (one character, or a zero byte and the scan code for an extended
// key), the BIOS shift state and the scan code. No input or output of its own: the terminal
// back end feeds it what it reads.
//
// What it understands:
//   printable ASCII          the character, its scan code (US layout), Shift for upper-case
//                            letters and shifted symbols
//   CR or LF                 Enter; 0x7F or 0x08: Backspace; 0x09: Tab
//   other control bytes      Ctrl+letter (or Ctrl+symbol): the byte, Ctrl, the key's scan code
//   a lone ESC               Escape, once the caller says no more bytes came in time
//   ESC [ ... and ESC O ...  function keys F1-F12, arrows, Home, End, PgUp, PgDn, Ins, Del in
//                            the xterm, rxvt and linux console forms; modifiers (";5" etc.)
//                            go into the shift state, the key stays the plain one
//   UTF-8                    characters of code page 437 become their byte; others are dropped
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace shelfward {

class KeyDecoder {
 public:
  // Adds bytes read from the terminal and decodes every complete key in them.
  void Feed(std::string_view bytes);
  // The next complete event; nothing when no bytes are left or the bytes left are only the
  // start of a sequence (see Incomplete).
  std::optional<KeyEvent> Next();
  // The bytes left are the start of a sequence (a lone ESC, "\x1b[1", half a UTF-8 character):
  // wait for more bytes, and call TimedOut when none came within the escape timeout.
  bool Incomplete() const { return !buffer_.empty(); }
  // No more bytes came: decide the bytes left as they stand. A lone ESC is Escape; after an
  // ESC that began an unfinished sequence, the rest counts as ordinary keys; half a UTF-8
  // character is dropped.
  void TimedOut();

 private:
  // Decodes from the front of buffer_; false when it needs more bytes (never when `final`).
  bool DecodeOne(bool final);

  std::string buffer_;
  std::deque<KeyEvent> events_;
};

// The event for one printable ASCII character as a PC reports it (also used for code-page
// characters typed through UTF-8, which carry no scan code).
KeyEvent CharacterEvent(char c);

}  // namespace shelfward
