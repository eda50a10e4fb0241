/*
 * Checks the console's line input, key traps, waits, clock setting, screen wrapping and printouts
 * without a terminal. Each console test builds a Fixture from a string of scripted keys, drives
 * the Console and then reads back the screen model or what the script back end recorded. The back
 * end's clock moves by script, so waits are measured exactly, and a wait for a key that the script
 * can't supply throws ScriptExhausted instead of hanging. Tests with many inputs run a table of
 * cases in one loop.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/clock.h"
#include "console/script_backend.h"
#include "values/errors.h"

namespace shelfward {
namespace {

struct Fixture {
  explicit Fixture(std::string_view keys) : backend(keys), con(backend) {}
  // Declared before con, because members are built in declaration order and con takes a reference
  // to it.
  ScriptBackend backend;
  Console con;
};

TEST(LineInput, EchoesAndErasesWithBackspace) {
  Fixture f("AB{BS}C{ENTER}");
  f.con.MoveCursor(3, 5);
  EXPECT_EQ(f.con.AskLine("NAME", true), "AC");
  EXPECT_EQ(f.con.screen().Text(3, 5, 8), "NAME? AC");
  EXPECT_EQ(f.con.screen().CursorRow(), 4);
}

TEST(LineInput, BackspaceAfterAFullRowBlanksColumn80AndLeavesTheCursorThere) {
  // With no Enter in the script, ReadLine is cut off by ScriptExhausted straight after the
  // Backspace, so the cursor can be checked before a line end moves it.
  Fixture f(std::string(80, 'x') + "{BS}");
  f.con.MoveCursor(10, 1);
  EXPECT_THROW(f.con.AskPlainLine(""), ScriptExhausted);
  EXPECT_EQ(f.con.screen().Text(10, 1, 79), std::string(79, 'x'));
  EXPECT_EQ(f.con.screen().Text(10, 80, 1), " ");
  EXPECT_EQ(f.con.screen().CursorRow(), 10);
  EXPECT_EQ(f.con.screen().CursorCol(), 80);
}

// Blanks are kept inside quotes but trimmed outside, and a comma followed by nothing but blanks
// doesn't start a second item. A null result is a refusal, while an empty line is an accepted
// empty item.
TEST(LineInput, ItemRules) {
  struct Case {
    const char* line;
    std::optional<std::string> item;
  } cases[] = {
      {"  abc  ", "abc"},
      {"abc,", "abc"},
      {"abc, def", std::nullopt},
      {"\"a, b\"", "a, b"},
      {"\"  x \"", "  x "},
      {"\"ab\"cd", std::nullopt},
      {"", ""},
      {"\"a\" , ", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleItem(c.line), c.item) << c.line;
}

TEST(LineInput, MoreThanOneItemIsAskedAgain) {
  Fixture f("A,B{ENTER}C{ENTER}");
  EXPECT_EQ(f.con.AskLine("X", false), "C");
  EXPECT_EQ(f.con.screen().Text(2, 1, 15), "Redo from start");
  EXPECT_EQ(f.con.screen().Text(3, 1, 2), "XC");
}

TEST(LineInput, NumbersAndTheirRefusals) {
  // The first call uses three lines: 12AB is no number and 40000 is above 32767, so rows 2 and 4
  // hold the refusals, and 7 is returned. The last bare Enter counts as 0.
  Fixture f("12AB{ENTER}40000{ENTER} 7 {ENTER}2.5{ENTER}{ENTER}");
  EXPECT_EQ(f.con.AskNumber("", false, NumberKind::Integer), 7);
  EXPECT_EQ(f.con.screen().Text(2, 1, 15), "Redo from start");
  EXPECT_EQ(f.con.screen().Text(4, 1, 15), "Redo from start");
  EXPECT_EQ(f.con.AskNumber("", false, NumberKind::Single), 2.5);
  EXPECT_EQ(f.con.AskNumber("", false, NumberKind::Double), 0);
}

TEST(LineInput, PlainLineKeepsCommasAndQuotes) {
  Fixture f("a, \"b\"{ENTER}");
  EXPECT_EQ(f.con.AskPlainLine(""), "a, \"b\"");
}

TEST(Keys, TrappedCombinationsAreSwallowed) {
  Fixture f("{CTRL+C}{CTRL+SHIFT+C}{CTRL+C CAPS}{CTRL+ALT+DEL}x");
  f.con.traps().SetAll(true);
  // A combination that got past the traps would be returned here in place of x.
  EXPECT_EQ(f.con.WaitKey(), "x");
}

TEST(Keys, TrapTable) {
  KeyTraps traps;
  traps.SetAll(true);
  struct Case {
    std::uint8_t shift, scan;
    bool extended, trapped;
  } cases[] = {
      {0x04, 0x2E, false, true},   // Ctrl+C
      {0x44, 0x2E, false, true},   // Ctrl+C, Caps Lock on
      {0x05, 0x2E, false, true},   // Ctrl+right Shift+C
      {0x06, 0x2E, false, true},   // Ctrl+left Shift+C
      {0x14, 0x2E, false, true},   // Scroll Lock ignored
      {0x84, 0x2E, false, true},   // Insert ignored
      {0x0C, 0x53, false, true},   // Ctrl+Alt+keypad Del
      {0x8C, 0x53, false, true},   // ... with Insert on
      {0x24, 0x2E, false, false},  // Num Lock on
      {0x46, 0x2E, false, false},  // Ctrl+Shift+C with Caps Lock
      {0x0C, 0x53, true, false},   // Ctrl+Alt+the separate Delete
      {0x2C, 0x53, false, false},  // Num Lock on
      {0x04, 0x2D, false, false},  // Ctrl+X
  };
  for (const auto& c : cases)
    EXPECT_EQ(traps.IsTrapped(KeyEvent{"", c.shift, c.scan, c.extended}), c.trapped)
        << std::hex << int(c.shift) << " " << int(c.scan);
  // The two traps are separate: Ctrl+C goes through now while Ctrl+Alt+Del is still held back.
  traps.SetCtrlCTrapping(false);
  EXPECT_FALSE(traps.IsTrapped(KeyEvent{"", 0x04, 0x2E, false}));
  EXPECT_TRUE(traps.IsTrapped(KeyEvent{"", 0x0C, 0x53, false}));
}

TEST(Keys, PauseEndsOnAKeyAndLeavesItUnread) {
  Fixture f("{WAIT 3}5");
  auto start = f.backend.Clock();
  f.con.Pause(10);
  EXPECT_EQ(f.backend.Clock() - start, 3000);
  EXPECT_EQ(f.con.ReadKey(), "5");
  // No key is left, so this runs its full time: 3000 ms from the first wait plus 5000 gives 8000.
  f.con.Pause(5);
  EXPECT_EQ(f.backend.Clock() - start, 8000);
}

TEST(Keys, WaitingAfterTheScriptFailsAtOnce) {
  Fixture f("");
  EXPECT_THROW(f.con.WaitKey(), ScriptExhausted);
}

TEST(Clock, SettingIsADateAndTimeOfTheCalendar) {
  struct Case {
    const char* text;
    std::optional<DateTime> when;
  } cases[] = {
      {"2026-12-31 23:59:59", DateTime{2026, 12, 31, 23, 59, 59}},
      {"2028-02-29 00:00:00", DateTime{2028, 2, 29, 0, 0, 0}},
      {"2027-02-29 10:00:00", std::nullopt},  // not a leap year
      {"2026-04-31 10:00:00", std::nullopt},
      {"2026-13-01 10:00:00", std::nullopt},
      {"2026-12-21 24:00:00", std::nullopt},
      {"2026-12-21 10:00", std::nullopt},
      {"2026-12-21T10:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<LocalMillis> ms = ParseClockSetting(c.text);
    // ASSERT ends the test on a mismatch, so below this point c.when holds a value whenever ms
    // does.
    ASSERT_EQ(ms.has_value(), c.when.has_value()) << c.text;
    if (!ms) continue;
    const DateTime t = ToDateTime(*ms);
    EXPECT_EQ(DateText(t) + " " + TimeText(t), DateText(*c.when) + " " + TimeText(*c.when))
        << c.text;
  }
}

TEST(Screen, WindowScrollsAndClears) {
  Fixture f("");
  f.con.SetWindow(3, 4);
  f.con.ShowLine("one");
  f.con.ShowLine("two");
  // The window has two rows, so the line ends after two and three each scroll it: three ends up on
  // row 3 and four on row 4.
  f.con.ShowLine("three");
  f.con.Show("four");
  EXPECT_EQ(f.con.screen().Text(3, 1, 5), "three");
  EXPECT_EQ(f.con.screen().Text(4, 1, 5), "four ");
  f.con.MoveCursor(1, 1);
  f.con.Show("top");
  f.con.ClearScreen();
  EXPECT_EQ(f.con.screen().Text(1, 1, 3), "top");
  EXPECT_EQ(f.con.screen().Text(4, 1, 5), "     ");
}

TEST(Screen, WritingWrapsAtColumn80) {
  Fixture f("");
  f.con.ShowAt(1, 78, "abcd");
  EXPECT_EQ(f.con.screen().Text(1, 78, 3), "abc");
  EXPECT_EQ(f.con.screen().Text(2, 1, 1), "d");
}

// A line that fills the row exactly ends on the next row: its line end adds no empty row, so
// the lines of a menu file stay one to a row.
TEST(Screen, ALineFillingTheRowEndsOnTheNextRow) {
  Fixture f("");
  const std::string full(80, '=');
  f.con.ShowLine(full);
  f.con.ShowLine("second");
  f.con.ShowAt(5, 71, "0123456789");
  // The text fills columns 71 to 80 of row 5, so this line end only completes that row and after
  // lands on row 6. The next empty line takes row 7, which puts gap on row 8.
  f.con.ShowLine();
  f.con.ShowLine("after");
  f.con.ShowLine();
  f.con.ShowLine("gap");
  EXPECT_EQ(f.con.screen().RowText(1), full);
  EXPECT_EQ(f.con.screen().Text(2, 1, 6), "second");
  EXPECT_EQ(f.con.screen().Text(6, 1, 5), "after");
  EXPECT_EQ(f.con.screen().Text(8, 1, 3), "gap") << "an ordinary empty line still takes a row";

  f.con.SetWindow(1, 3);
  f.con.ClearScreen();
  f.con.ShowLine("a");
  f.con.ShowLine("b");
  f.con.ShowLine(full);
  // b moves from row 2 to row 1 and the full line from row 3 to row 2, which leaves row 3 for c; a
  // second scroll would have lost b.
  f.con.Show("c");
  EXPECT_EQ(f.con.screen().Text(1, 1, 1), "b") << "the full bottom row scrolls the window once";
  EXPECT_EQ(f.con.screen().RowText(2), full);
  EXPECT_EQ(f.con.screen().Text(3, 1, 1), "c");
}

TEST(LineInput, ATypedLineFillingTheRowIsFollowedByTheNextRow) {
  // "NAME? " and 74 typed characters fill row 1; the line holds two items.
  Fixture f(std::string(72, 'x') + ",y{ENTER}z{ENTER}");
  EXPECT_EQ(f.con.AskLine("NAME", true), "z");
  EXPECT_EQ(f.con.screen().Text(1, 79, 2), ",y");
  EXPECT_EQ(f.con.screen().Text(2, 1, 15), "Redo from start");
  EXPECT_EQ(f.con.screen().Text(3, 1, 7), "NAME? z");
}

// --- Printouts

// A screen with something on it and a window of its own, to see that the printer's message
// leaves it as it was.
void DrawSomething(Console& con) {
  con.SetColours(0, 7);
  for (int row = 20; row <= 24; ++row) con.ShowAt(row, 1, "ROW " + std::to_string(row));
  // This window ends at row 22, in the middle of the message's rows 21 to 23, so the message has
  // to open the window and put it back.
  con.SetWindow(3, 22);
  con.MoveCursor(7, 9);
}

TEST(Printout, LinesGatheredAreOneOpeningOfThePrinter) {
  Fixture f("");
  f.con.PrinterShowLine("ONE");
  f.con.PrinterShow("TWO\f");
  EXPECT_TRUE(f.backend.Printouts().empty()) << "nothing goes before the printout ends";
  EXPECT_TRUE(f.con.EndPrintout());
  EXPECT_TRUE(f.con.EndPrintout()) << "nothing gathered: nothing sent";
  f.con.PrinterShowLine("THREE");
  EXPECT_TRUE(f.con.EndPrintout());
  EXPECT_EQ(f.backend.Printouts(), (std::vector<std::string>{"ONE\r\nTWO\f", "THREE\r\n"}));
}

TEST(Printout, AnUnendedPrintoutIsSentBeforeTheNextKeyWait) {
  Fixture f("x");
  f.con.PrinterShowLine("LIST");
  // No EndPrintout is called: the wait itself sends the list.
  EXPECT_EQ(f.con.WaitKey(), "x");
  EXPECT_EQ(f.backend.Printouts(), (std::vector<std::string>{"LIST\r\n"}));
}

TEST(Printout, NotReadyAsksTryAgainOrSkipAndPutsTheScreenBack) {
  struct Case {
    const char* keys;  // typed once the message stands (keys typed before it are dropped)
    int refusals;      // printouts the printer refuses
    bool printed;
    int bells;
  } cases[] = {
      {"t", 1, true, 0},
      {"{ENTER}", 1, true, 0},
      {"T{WAIT 1}t", 2, true, 0},  // refused twice, printed at the third try
      {"s", 1, false, 0},
      {"{ESC}", 5, false, 0},
      {"x{CTRL+C}{F1}S", 1, false, 3},  // any other key rings the bell and waits on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Were these not dropped, the first t would retry, and the case answered by s would print
    // after its single refusal.
    Fixture f("tt");  // typed ahead, before the printer was found not ready
    DrawSomething(f.con);
    const Screen before = f.con.screen();
    f.backend.PrinterNotReady(c.refusals, "LPT1: nothing is reading the printer pipe");
    // The pause keeps these keys from being waiting yet when ForgetKeys runs, so they answer the
    // message.
    f.backend.Type(std::string("{WAIT 1}") + c.keys);
    f.con.PrinterShowLine("INVOICE");
    EXPECT_EQ(f.con.EndPrintout(), c.printed);
    EXPECT_TRUE(f.backend.Showed(21, 1, "THE PRINTER IS NOT READY - NOTHING WAS PRINTED"));
    EXPECT_TRUE(f.backend.Showed(22, 1, "LPT1: nothing is reading the printer pipe"));
    EXPECT_TRUE(f.backend.Showed(23, 1, "PRESS T TO TRY AGAIN OR S TO SKIP THIS PRINTOUT"));
    EXPECT_EQ(f.backend.Printouts(),
              c.printed ? std::vector<std::string>{"INVOICE\r\n"} : std::vector<std::string>{});
    EXPECT_EQ(f.backend.Bells(), c.bells);
    EXPECT_FALSE(f.backend.KeysLeft());
    for (int row = 1; row <= Screen::kRows; ++row)
      EXPECT_EQ(f.con.screen().RowText(row), before.RowText(row)) << "row " << row;
    EXPECT_EQ(f.con.screen().CursorRow(), 7);
    EXPECT_EQ(f.con.screen().CursorCol(), 9);
    EXPECT_EQ(f.con.screen().WindowTop(), 3);
    EXPECT_EQ(f.con.screen().WindowBottom(), 22);
    // The message is drawn in foreground 7, so 0 shows that the caller's colour came back.
    EXPECT_EQ(f.con.screen().Foreground(), 0);
    // What is gathered after a skip is a printout of its own.
    f.backend.PrinterNotReady(0);
    // The Escape case leaves refusals over, so the printer has been made ready again first; the
    // last printout holds NEXT alone, with no trace of the skipped INVOICE.
    f.con.PrinterShowLine("NEXT");
    EXPECT_TRUE(f.con.EndPrintout());
    EXPECT_EQ(f.backend.Printouts().back(), "NEXT\r\n");
  }
}

}  // namespace
}  // namespace shelfward
