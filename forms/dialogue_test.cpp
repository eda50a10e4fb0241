/*
 * Drives the yes/no, in-place answer, listing and row-comparison helpers with scripted keystrokes,
 * then checks both the returned value and the screen left behind. Each case builds its own
 * Fixture, whose key string must hold the answers in the order the dialogue asks for them, a
 * refused answer first and its replacement after it. Text that is gone by the end, such as the
 * refusal message, is looked up in the backend's record, while lasting text is read from the
 * console's screen.
 */
#include "forms/dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "console/script_backend.h"
#include "forms/test_kit.h"
#include "values/bytes.h"
#include "values/errors.h"

namespace shelfward {
namespace {

struct Fixture {
  explicit Fixture(std::string_view keys = {}) : backend(keys), con(backend) {}
  // Must stay declared before con: members are built in declaration order, and con is constructed
  // from this backend.
  ScriptBackend backend;
  Console con;
};

// The answer counts only when it is the single letter opposite to if_other, in either case and
// with blanks around it ignored. So "YES" against a default of No still gives false, and "NO"
// against Yes gives true.
TEST(YesNo, OnlyTheOtherLetterChangesTheDefault) {
  struct Case {
    const char* typed;
    YesNo if_other;
    bool yes;
  } cases[] = {
      {"", YesNo::No, false},    {"y", YesNo::No, true},   {"Y", YesNo::No, true},
      {"YES", YesNo::No, false}, {"n", YesNo::No, false},  {"", YesNo::Yes, true},
      {"n", YesNo::Yes, false},  {"N", YesNo::Yes, false}, {"NO", YesNo::Yes, true},
      {" y ", YesNo::No, true},
  };
  for (const Case& c : cases) {
    Fixture f(std::string(c.typed) + "{ENTER}");
    EXPECT_EQ(AskYesNo(f.con, "OK? Y OR N", true, c.if_other), c.yes) << '"' << c.typed << '"';
  }
}

TEST(YesNo, BracketedQuestionTakesTheAnswerInsideTheBracket) {
  Fixture f("{ENTER}");
  // The letter already in the bracket is the answer to a bare Enter, so [Y] gives true here and
  // [N] gives false below.
  EXPECT_TRUE(AskBracketedYesNo(f.con, 12, 1, "CORRECT? Y OR N  [Y]"));
  EXPECT_EQ(f.con.screen().Text(12, 1, 20), "CORRECT? Y OR N  [Y]");

  Fixture typed("n{ENTER}");
  EXPECT_FALSE(AskBracketedYesNo(typed.con, 12, 1, "CORRECT? Y OR N  [Y]"));
  EXPECT_EQ(typed.con.screen().Text(12, 18, 3), "[n]");  // the prompt "[" over the bracket

  Fixture no("{ENTER}");
  EXPECT_FALSE(AskBracketedYesNo(no.con, 13, 47, "[N]"));
  Fixture yes("y{ENTER}");
  EXPECT_TRUE(AskBracketedYesNo(yes.con, 13, 47, "[N]"));
  EXPECT_EQ(yes.con.screen().Text(13, 47, 3), "[y]");
}

TEST(AnswerInPlace, ARefusedAnswerIsAskedAgainWhereItWasTyped) {
  // Letters, then two items, then a number: each refusal puts the row back as it was.
  Fixture f("abcdefghijklmnopq{ENTER}1,2{ENTER}7{ENTER}");
  // The answer starts in column 10, right after "LEVEL:". The 17 refused letters run through
  // column 26, over the 5, the bar and "RES", so the final row proves that all of these came back
  // before the 7 was typed.
  f.con.ShowAt(5, 1, "|  LEVEL:      5   |   REST");
  EXPECT_EQ(AskNumberAt(f.con, 5, 10, "", false, NumberKind::Integer, {23, 1}), 7);
  EXPECT_EQ(TrimRight(f.con.screen().RowText(5)), "|  LEVEL:7     5   |   REST");
  EXPECT_TRUE(f.backend.Showed(23, 1, "Redo from start"));
  EXPECT_EQ(TrimRight(f.con.screen().RowText(23)), "");  // blanked once the number came
  EXPECT_EQ(TrimRight(f.con.screen().RowText(6)), "");   // nothing asked on the rows below

  // An unquoted comma makes two items and is refused. Quotes make it one item; they stay on the
  // screen but are not part of the returned text.
  Fixture g("a, b{ENTER}\"a, b\"{ENTER}");
  EXPECT_EQ(AskLineAt(g.con, 3, 20, "NAME", true, {4, 1}), "a, b");
  EXPECT_TRUE(g.backend.Showed(4, 1, "Redo from start"));
  EXPECT_EQ(TrimRight(g.con.screen().RowText(3)), std::string(19, ' ') + "NAME? \"a, b\"");
}

// An answer typed over a template: a refused one is blanked where it was typed (what the
// template held there is not put back), and the message's row is blanked to its end after.
TEST(AskOverAt, ARefusedAnswerIsBlankedAndTheMessageRowClearedAfter) {
  // Typing starts in column 24, after "(.". The seven refused characters cover columns 24 to 30,
  // which is "XXX) AF", so after "07" five blanks remain before "TER".
  Fixture f("1,2,3,4{ENTER}07{ENTER}");
  f.con.ShowAt(21, 9, "NEW TAX RATE (.XXX) AFTER");
  // "NOTE" starts in column 30, beyond the end of the 15-character message at column 9, so it
  // disappears only if the row is cleared to its end.
  f.con.ShowAt(19, 30, "NOTE");
  EXPECT_EQ(AskOverAt(f.con, 21, 22, "(.", {19, 9}), "07");
  EXPECT_TRUE(f.backend.Showed(19, 9, "Redo from start"));
  EXPECT_EQ(TrimRight(f.con.screen().RowText(21)),
            std::string(8, ' ') + "NEW TAX RATE (.07     TER");
  EXPECT_EQ(TrimRight(f.con.screen().RowText(19)), "");  // "NOTE" blanked with the message
}

TEST(YesNo, ARefusedAnswerOnRow23IsAskedAgainInPlace) {
  Fixture f("y,n{ENTER}y{ENTER}");
  f.con.SetWindow(1, 24);
  // A marker for scrolling: the message goes on row 24, the last row of the window, where a line
  // feed would push this title off row 1.
  f.con.ShowAt(1, 1, "TITLE");
  EXPECT_TRUE(AskBracketedYesNo(f.con, 23, 1, "WRITE IT? Y OR N [N]"));
  EXPECT_TRUE(f.backend.Showed(24, 1, "Redo from start"));
  EXPECT_EQ(TrimRight(f.con.screen().RowText(1)), "TITLE");  // nothing scrolled
  EXPECT_EQ(TrimRight(f.con.screen().RowText(23)), "WRITE IT? Y OR N [y]");

  Fixture g("y,n{ENTER}y{ENTER}");
  g.con.SetWindow(1, 24);
  g.con.ShowAt(1, 1, "TITLE");
  // AskYesNo takes no position and asks at the cursor, so the cursor has to be on row 23 first.
  g.con.MoveCursor(23, 1);
  EXPECT_TRUE(AskYesNo(g.con, "DELETE IT? Y OR N", true, YesNo::No));
  EXPECT_TRUE(g.backend.Showed(24, 1, "Redo from start"));
  EXPECT_EQ(TrimRight(g.con.screen().RowText(1)), "TITLE");
  EXPECT_EQ(TrimRight(g.con.screen().RowText(23)), "DELETE IT? Y OR N? y");
}

TEST(ListingDestination, ScreenPagesWaitEveryNthEntryAndEscapeEnds) {
  Fixture f("x{ESC}");
  f.con.ClearScreen();
  ListingDestination out(f.con, ListDevice::Screen,
                         {.entries_per_page = 2, .window_top = 3, .window_bottom = 10});
  int entries = 0;
  // Ends only when EndEntry returns false: entries 1 and 2 fill a page, "x" lets entries 3 and 4
  // replace them from row 3, and Escape at the second wait stops the loop.
  for (;;) {
    out.Line("ENTRY " + std::to_string(++entries));
    if (!out.EndEntry()) break;
  }
  EXPECT_EQ(entries, 4);  // a page of two, another key, a second page, Escape
  EXPECT_EQ(f.con.screen().Text(3, 1, 7), "ENTRY 3");
  EXPECT_EQ(f.con.screen().Text(4, 1, 7), "ENTRY 4");
  EXPECT_EQ(f.con.screen().WindowTop(), 1);  // the full window back after Escape
  EXPECT_EQ(f.con.screen().WindowBottom(), 24);
  EXPECT_TRUE(f.backend.PrinterLines().empty());
}

TEST(ListingDestination, PrinterNeverWaits) {
  Fixture f;  // no keys: a wait would end the test
  // With one entry per page, a screen listing would wait after every entry; the printer ignores
  // both the page size and the prompt, and row 1 stays blank.
  ListingDestination out(f.con, ListDevice::Printer, {.entries_per_page = 1, .prompt = "MORE"});
  for (int n = 0; n < 5; ++n) {
    out.Line("LINE");
    EXPECT_TRUE(out.EndEntry());
  }
  EXPECT_TRUE(out.Finish());
  EXPECT_EQ(f.backend.PrinterLines().size(), 5u);
  EXPECT_EQ(f.backend.Printouts().size(), 1u) << "the whole listing is one printout";
  EXPECT_EQ(f.con.screen().RowText(1), std::string(80, ' '));
}

// Blanks around the letter are ignored, but it must stand alone: "PP", like an empty answer or
// another letter, selects the screen.
TEST(ListDevice, PInEitherCaseIsThePrinter) {
  for (const char* typed : {"p", "P", " p "}) {
    Fixture f(std::string(typed) + "{ENTER}");
    EXPECT_EQ(AskListDevice(f.con, "PRINTER", true), ListDevice::Printer) << typed;
  }
  for (const char* typed : {"", "PP", "S"}) {
    Fixture f(std::string(typed) + "{ENTER}");
    EXPECT_EQ(AskListDevice(f.con, "PRINTER", true), ListDevice::Screen) << typed;
  }
}

TEST(TestKit, RowsThatDifferNamesOnlyTheRowsThatDiffer) {
  Fixture f;
  f.con.ShowAt(1, 1, "FIRST");
  f.con.ShowAt(2, 1, "SECOND");
  f.con.ShowAt(3, 1, "THIRD");
  // Trailing blanks don't count as a difference, so "SECOND  " matches, and an empty result means
  // that all the rows agree.
  EXPECT_EQ(testing::RowsThatDiffer(f.con.screen(), 1, {"FIRST", "SECOND  ", "THIRD"}), "");
  EXPECT_EQ(testing::RowsThatDiffer(f.con.screen(), 1, {"FIRST", "2ND", "THIRD"}),
            "\nrow 2 expected: \"2ND\"\nrow 2    shown: \"SECOND\"");
}

}  // namespace
}  // namespace shelfward
