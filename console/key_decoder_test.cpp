/*
 * Feeds byte strings as a terminal sends them to a KeyDecoder and compares the events that come
 * out with expected ones. The table in Rows() drives two tests: one decodes each row whole, the
 * other cuts it at every inner byte and expects the same result. The remaining tests follow the
 * waiting state through Feed, Next, Incomplete and TimedOut, and pass decoded events on to
 * KeyTraps. Each case starts with a new decoder, so no bytes carry over from one to the next.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <vector>

#include "console/script_backend.h"

namespace shelfward {

// Has to stand in the namespace of KeyEvent, not in the unnamed one below: the comparisons inside
// std::vector, std::optional and GoogleTest find it by argument-dependent lookup.
bool operator==(const KeyEvent& a, const KeyEvent& b) {
  return a.key == b.key && a.shift == b.shift && a.scan == b.scan && a.extended == b.extended;
}

// GoogleTest calls this for a failed comparison. The key text is shown in hex because an extended
// key begins with a zero byte: Up prints as "{key 00 48, shift 00, scan 48, extended}".
void PrintTo(const KeyEvent& e, std::ostream* os) {
  *os << "{key";
  // Unsigned, so that a code page byte such as 0x82 prints as 82 and is not sign-extended to
  // FFFFFF82 where char is signed.
  for (unsigned char c : e.key) {
    char hex[8];
    std::snprintf(hex, sizeof hex, " %02X", c);
    *os << hex;
  }
  char rest[48];
  std::snprintf(rest, sizeof rest, ", shift %02X, scan %02X%s}", e.shift, e.scan,
                e.extended ? ", extended" : "");
  *os << rest;
}

namespace {

// Takes only finished events. Bytes that merely begin a sequence stay in the decoder, so this can
// be called between two feeds.
std::vector<KeyEvent> Drain(KeyDecoder& d) {
  std::vector<KeyEvent> out;
  while (auto e = d.Next()) out.push_back(*e);
  return out;
}

// Everything the bytes decode to, the escape timeout included at the end.
std::vector<KeyEvent> DecodeAll(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  // Settles what Feed had to hold back, such as a lone ESC; with nothing held back it does
  // nothing.
  d.TimedOut();
  return Drain(d);
}

// Expected event looked up by key name, which also checks that the script names and the terminal
// bytes yield identical events.
KeyEvent K(std::string_view script_name) { return ScriptKeyEvent(script_name); }
KeyEvent Ev(std::string key, std::uint8_t shift_state, std::uint8_t scan, bool ext = false) {
  return KeyEvent{std::move(key), shift_state, scan, ext};
}
// Changes the shift state alone: a modified key is expected to keep the key text and scan code of
// the plain one.
KeyEvent WithShift(KeyEvent e, std::uint8_t shift_state) {
  e.shift = shift_state;
  return e;
}

// The bytes are a std::string because one row is a single zero byte, which a C string could not
// hold. An empty expected list means the bytes must give no event.
struct Row {
  const char* what;
  std::string bytes;
  std::vector<KeyEvent> expected;
};

// Built on the first call, when the global key strings it copies already exist. Two rows traced:
// "ESC [ 3 ; 7 ~" has modifier 7, and 7 - 1 = 6 is Alt 2 plus Ctrl 4; in "ESC O q", 'q' lies 7
// after 'j', and '*' plus 7 is '1'.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Ordinary characters carry the scan code and shift state of the US layout.
      {"letter", "a", {Ev("a", 0, 0x1E)}},
      {"capital carries Shift", "C", {Ev("C", shift::kLeftShift, 0x2E)}},
      {"digit", "5", {Ev("5", 0, 0x06)}},
      {"shifted symbol", "!", {Ev("!", shift::kLeftShift, 0x02)}},
      {"blank", " ", {Ev(" ", 0, 0x39)}},
      {"backslash", "\\", {Ev("\\", 0, 0x2B)}},
      {"Enter as CR", "\r", {K("ENTER")}},
      {"Enter as LF", "\n", {K("ENTER")}},
      {"Backspace as DEL", "\x7f", {K("BS")}},
      {"Backspace as BS", "\x08", {K("BS")}},
      {"Tab", "\t", {K("TAB")}},
      {"lone ESC after the timeout", "\x1b", {K("ESC")}},
      {"two ESCs", "\x1b\x1b", {K("ESC"), K("ESC")}},
      {"ESC then a letter is two keys", "\x1by", {K("ESC"), Ev("y", 0, 0x15)}},
      {"ESC then a cursor key", "\x1b\x1b[A", {K("ESC"), K("UP")}},
      // Control keys.
      {"Ctrl+C", "\x03", {K("CTRL+C")}},
      {"Ctrl+A", "\x01", {Ev("\x01", shift::kCtrl, 0x1E)}},
      {"Ctrl+Z", "\x1a", {Ev("\x1a", shift::kCtrl, 0x2C)}},
      {"Ctrl+2 gives the extended code 3", std::string(1, '\0'), {Ev(key::Extended(3), 4, 3)}},
      // Function keys in the xterm, vt220 and linux console forms.
      {"F1 xterm", "\x1bOP", {K("F1")}},
      {"F1 vt220", "\x1b[11~", {K("F1")}},
      {"F1 linux console", "\x1b[[A", {K("F1")}},
      {"F4 xterm", "\x1bOS", {K("F4")}},
      {"F5", "\x1b[15~", {K("F5")}},
      {"F5 linux console", "\x1b[[E", {K("F5")}},
      {"F6", "\x1b[17~", {K("F6")}},
      {"F10", "\x1b[21~", {K("F10")}},
      {"Ctrl+F1 xterm", "\x1b[1;5P", {WithShift(K("F1"), shift::kCtrl)}},
      // The cursor block.
      {"Up", "\x1b[A", {K("UP")}},
      {"Up application mode", "\x1bOA", {K("UP")}},
      {"Down", "\x1b[B", {K("DOWN")}},
      {"Right", "\x1b[C", {K("RIGHT")}},
      {"Left", "\x1b[D", {K("LEFT")}},
      {"Home xterm", "\x1b[H", {K("HOME")}},
      {"Home application mode", "\x1bOH", {K("HOME")}},
      {"Home vt220", "\x1b[1~", {K("HOME")}},
      {"Home rxvt", "\x1b[7~", {K("HOME")}},
      {"End xterm", "\x1b[F", {K("END")}},
      {"End vt220", "\x1b[4~", {K("END")}},
      {"End rxvt", "\x1b[8~", {K("END")}},
      {"PgUp", "\x1b[5~", {K("PGUP")}},
      {"PgDn", "\x1b[6~", {K("PGDN")}},
      {"Ins", "\x1b[2~", {K("INS")}},
      {"Del", "\x1b[3~", {K("DEL")}},
      {"Ctrl+Up gives Up with Ctrl", "\x1b[1;5A", {WithShift(K("UP"), shift::kCtrl)}},
      {"Shift+Del", "\x1b[3;2~", {WithShift(K("DEL"), shift::kLeftShift)}},
      {"Ctrl+Del rxvt", "\x1b[3^", {WithShift(K("DEL"), shift::kCtrl)}},
      {"Ctrl+Alt+Del is the keypad's", "\x1b[3;7~", {K("CTRL+ALT+DEL")}},
      {"Ctrl+Alt+Shift+Del stays the Delete key",
       "\x1b[3;8~",
       {WithShift(K("DEL"), shift::kCtrl | shift::kAlt | shift::kLeftShift)}},
      {"Shift+Tab", "\x1b[Z", {Ev(key::Extended(0x0F), shift::kLeftShift, 0x0F)}},
      {"keypad digit in application mode", "\x1bOq", {Ev("1", 0, 0x02)}},
      {"keypad Enter in application mode", "\x1bOM", {K("ENTER")}},
      // Sequences that are no key.
      {"mouse report", "\x1b[<0;10;5M", {}},
      {"paste marks", "\x1b[200~x\x1b[201~", {Ev("x", 0, 0x2D)}},
      {"unknown key number", "\x1b[99~", {}},
      {"sequence broken off by a control byte", "\x1b[1\r", {K("ENTER")}},
      {"unfinished sequence at the timeout",
       "\x1b[1",
       {K("ESC"), Ev("[", 0, 0x1A), Ev("1", 0, 0x02)}},
      // Characters typed as UTF-8 become their code page byte.
      {"e acute", "\xc3\xa9", {Ev("\x82", 0, 0)}},
      {"pound sign", "\xc2\xa3", {Ev("\x9c", 0, 0)}},
      {"box corner", "\xe2\x95\x94", {Ev("\xc9", 0, 0)}},
      {"no-break space", "\xc2\xa0", {Ev("\xff", 0, 0)}},
      {"euro sign is not in the code page", "\xe2\x82\xac", {}},
      {"emoji is not in the code page", "\xf0\x9f\x98\x80", {}},
      {"a control glyph is no typed character", "\xe2\x98\xba", {}},
      {"stray continuation byte", "\xa9z", {Ev("z", 0, 0x2C)}},
      {"broken character", "\xc3z", {Ev("z", 0, 0x2C)}},
      {"half a character at the timeout", "\xe2\x95", {}},
      // Several keys in one read.
      {"keys in a row",
       "ab\x1b[Ac\r",
       {Ev("a", 0, 0x1E), Ev("b", 0, 0x30), K("UP"), Ev("c", 0, 0x2E), K("ENTER")}},
  };
  return rows;
}

TEST(KeyDecoder, DecodesEachRow) {
  for (const Row& row : Rows()) {
    // All rows share one check, so the row's name has to go into the failure message.
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DecodeAll(row.bytes), row.expected);
  }
}

// A sequence split across two reads decodes as the whole, whichever the split; before the rest
// arrives nothing is given and the decoder says it needs more.
TEST(KeyDecoder, SequenceSplitAcrossReads) {
  for (const Row& row : Rows()) {
    const std::string& b = row.bytes;
    // Both parts are non-empty: "ESC [ A" is cut after byte 1 and after byte 2, and a row of one
    // byte is not cut at all.
    for (std::size_t k = 1; k < b.size(); ++k) {
      SCOPED_TRACE(std::string(row.what) + ", split after byte " + std::to_string(k));
      KeyDecoder d;
      d.Feed(b.substr(0, k));
      // Keys already complete in the first part come out here. "ab", Up, "c", Enter cut after byte
      // 3 gives a and b now and the other three later.
      std::vector<KeyEvent> got = Drain(d);
      d.Feed(b.substr(k));
      // Only after the second part: a timeout at the cut would turn a held ESC into Escape.
      d.TimedOut();
      for (auto& e : Drain(d)) got.push_back(e);
      EXPECT_EQ(got, row.expected);
    }
  }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  struct Case {
    const char* first;
    const char* rest;
    const char* key;
  };
  const Case cases[] = {
      {"\x1b", "OP", "F1"},
      {"\x1b[", "15~", "F5"},
      {"\x1b[1", "5~", "F5"},
      {"\x1b[15", "~", "F5"},
      {"\x1bO", "A", "UP"},
      {"\x1b[1;", "7~", "HOME"},
      {"\x1b[3;7", "~", "CTRL+ALT+DEL"},
  };
  for (const Case& c : cases) {
    // Skips the ESC byte to keep the message printable; for the lone ESC this leaves an empty
    // text.
    SCOPED_TRACE(std::string("first part ") + (c.first + 1));
    KeyDecoder d;
    d.Feed(c.first);
    EXPECT_TRUE(d.Incomplete());
    EXPECT_FALSE(d.Next());
    d.Feed(c.rest);
    EXPECT_FALSE(d.Incomplete());
    KeyEvent want = K(c.key);
    // The name HOME carries no modifier, but this case completes to "1;7~", so Ctrl and Alt are
    // added. CTRL+ALT+DEL already includes them.
    if (std::string_view(c.first) == "\x1b[1;") want.shift = shift::kCtrl | shift::kAlt;
    // An empty optional compares unequal to the event, so a missing key fails the check without
    // being dereferenced.
    EXPECT_EQ(d.Next(), want);
    EXPECT_FALSE(d.Next());
  }
}

TEST(KeyDecoder, LoneEscapeOnlyAfterTheTimeout) {
  KeyDecoder d;
  // The x is decoded at once; the ESC is held, since it may still begin a sequence.
  d.Feed("x\x1b");
  EXPECT_EQ(d.Next(), Ev("x", 0, 0x2D));
  EXPECT_FALSE(d.Next());
  EXPECT_TRUE(d.Incomplete());
  d.TimedOut();
  EXPECT_EQ(d.Next(), K("ESC"));
  EXPECT_FALSE(d.Incomplete());
  // The decoder goes on as fresh afterwards.
  d.Feed("\x1b[B");
  EXPECT_EQ(d.Next(), K("DOWN"));
}

// What the terminal sends for the trapped combinations reaches the traps as they are defined;
// the separate Delete key and Num Lock forms do not.
TEST(KeyDecoder, TrappedCombinationsFromTerminalBytes) {
  KeyTraps traps;
  traps.SetAll(true);
  // The non-fatal EXPECT_EQ lets the lambda return a value even on failure; the default event it
  // then gives has scan code 0, which matches no combination.
  auto only = [](std::string_view bytes) {
    auto events = DecodeAll(bytes);
    EXPECT_EQ(events.size(), 1u);
    return events.empty() ? KeyEvent{} : events[0];
  };
  EXPECT_TRUE(traps.IsTrapped(only("\x03")));
  EXPECT_TRUE(traps.IsTrapped(only("\x1b[3;7~")));
  EXPECT_FALSE(traps.IsTrapped(only("\x1b[3;5~")));  // Ctrl+Delete
  EXPECT_FALSE(traps.IsTrapped(only("\x1b[3~")));
  // Shares scan code 0x2E with Ctrl+C, so only the missing Ctrl bit keeps it, and the capital
  // below, from being trapped.
  EXPECT_FALSE(traps.IsTrapped(only("c")));
  EXPECT_FALSE(traps.IsTrapped(only("C")));
  traps.SetCtrlCTrapping(false);
  EXPECT_FALSE(traps.IsTrapped(only("\x03")));
  // Switching off the Ctrl+C forms must leave Ctrl+Alt+Del armed.
  EXPECT_TRUE(traps.IsTrapped(only("\x1b[3;7~")));
}

}  // namespace
}  // namespace shelfward
