/*
 * Runs the three invoice searches with scripted keys against a temporary data folder and checks
 * the screens they leave. A test first stores invoices and customers, then runs a search, then
 * compares rows: Row reads the final screen, while Showed also finds text that a later page has
 * replaced. Run is true when the search returned and false when the keys ran out while it still
 * waited, so ASSERT_FALSE marks a test that stops at a prompt on purpose. The two date conversions
 * are checked on their own, without files.
 */
#include "reports/invoice_search.h"

#include <gtest/gtest.h>

#include "reports/report_test_files.h"

namespace shelfward {
namespace {

// A date number keeps no leading zero, so months below 10 have seven digits and later ones eight.
// The table mixes both: 3072026 must regain its zero, 11302026 must not get one.
TEST(InvoiceSearch, DateTextOfAnInvoice) {
  struct Case {
    double date;
    const char* text;
  } cases[] = {
      {11302026, "11/30/2026"}, {3072026, "03/07/2026"},  {1052026, "01/05/2026"},
      {12212026, "12/21/2026"}, {10011991, "10/01/1991"}, {9301991, "09/30/1991"},
  };
  for (const auto& c : cases) EXPECT_EQ(InvoiceDateText(c.date), c.text) << c.date;
  // A date number no sale writes still gives a text, never a read outside it.
  EXPECT_EQ(InvoiceDateText(0), "00//0");
}

// Characters are taken by position, so the separators do not matter and 11-30-2026 works. For
// 3/7/2026 the pieces are "3/", "/2" and "2026"; the number ends at the first slash, which leaves
// 3. Text without leading digits gives 0.
TEST(InvoiceSearch, WantedDateNumber) {
  struct Case {
    const char* answer;
    double number;
  } cases[] = {
      {"03/07/2026", 3072026},  {"3/7/2026", 3}, {"11-30-2026", 11302026},
      {"12/21/2026", 12212026}, {"", 0},         {"TODAY", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(WantedDateNumber(c.answer), c.number) << c.answer;
}

class InvoiceSearchTest : public ::testing::Test {
 protected:
  // The slots are the empty records INVOICE.DAT starts with. They must outnumber the invoices a
  // test stores, so that a free record ends the list; the longest list on the default of 60 has
  // 40.
  explicit InvoiceSearchTest(int invoice_slots = 60) : files_(invoice_slots) {}

  // Invoices 1001 onwards, cash sales of 1.00, 2.00, ... on 12-21-2026.
  void CashSales(int count) {
    // The amount equals the count, so a row can be checked against its number: invoice 1120 must
    // show 120.00.
    for (int i = 1; i <= count; ++i) files_.Invoice(1000 + i, 12212026, i);
  }
  // Three kinds of customer: cash, given by name at the sale, on file by telephone.
  void ThreeKinds() {
    // Customer and invoice 1003 belong together through slot 4 and the telephone number, which is
    // stored as the customer kind. Kind 0 (the default in Invoice) is a cash sale and kind 1 a
    // name given at the sale.
    files_.Customer(4, "CARTER", "ANN", 5595550103);
    files_.Invoice(1001, 3072026, 12.5);
    files_.Invoice(1002, 11302026, 1234.56, 1, 17, "BOB SMITH");
    files_.Invoice(1003, 3072026, 99.99, 5595550103, 4, "ANN CARTER");
  }

  // Each call builds a new console, so Row and Showed speak of the latest run, while the stored
  // files carry over from one run to the next.
  template <class Dialogue>
  bool Run(Dialogue dialogue, std::string_view keys) {
    return run_.Run(dialogue, files_.inst, keys);
  }
  // Needs an earlier Run, which creates the console. Trailing blanks are cut, so a blank row
  // compares equal to "".
  std::string Row(int row) const { return run_.Row(row); }
  bool Showed(int row, int col, std::string_view text) const { return run_.Showed(row, col, text); }

  testing::ReportFiles files_;
  testing::ReportRun run_;
};

// ---------------------------------------------------------------------------------------------
// By number

TEST_F(InvoiceSearchTest, ByNumberListsEveryKindOfCustomer) {
  ThreeKinds();
  // The first Enter is the empty answer that asks for all invoices, the second answers the closing
  // prompt.
  ASSERT_TRUE(Run(InvoicesByNumber, "{ENTER}{ENTER}"));
  EXPECT_TRUE(Showed(5, 1, "ENTER INVOICE NUMBER OR <RETURN> FOR ALL: ? "));
  EXPECT_EQ(Row(1), std::string(27, ' ') + "SALES INVOICES BY NUMBER");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3),
            "INVOICE NUMBER      DATE     CUSTOMER NAME                     PURCHASE AMOUNT");
  EXPECT_EQ(Row(4),
            " 1001            03/07/2026  CASH CUSTOMER                           $  12.50");
  EXPECT_EQ(Row(5),
            " 1002            11/30/2026  BOB SMITH                               $1234.56");
  EXPECT_EQ(Row(6),
            " 1003            03/07/2026  ANN CARTER                              $  99.99");
  EXPECT_EQ(Row(7), "PRESS RETURN TO CONTINUE?");
}

TEST_F(InvoiceSearchTest, ByNumberFindsOneInvoiceOrNothing) {
  ThreeKinds();
  ASSERT_TRUE(Run(InvoicesByNumber, "1002{ENTER}{ENTER}"));
  EXPECT_EQ(Row(1), std::string(34, ' ') + "INVOICE NUMBER 1002");
  EXPECT_EQ(Row(4),
            " 1002            11/30/2026  BOB SMITH                               $1234.56");
  EXPECT_EQ(Row(5), "PRESS RETURN TO CONTINUE?");
  // 999 lies below the first stored number and abc is no number. Both are repeated in the title as
  // typed, and the closing prompt follows the headings directly.
  for (const char* answer : {"999", "abc"}) {
    ASSERT_TRUE(Run(InvoicesByNumber, std::string(answer) + "{ENTER}{ENTER}"));
    EXPECT_EQ(Row(1), std::string(34, ' ') + "INVOICE NUMBER " + answer);
    EXPECT_EQ(Row(4), "PRESS RETURN TO CONTINUE?") << answer;
  }
}

TEST_F(InvoiceSearchTest, ByNumberWithSixteenInvoicesShowsAnEmptySecondPage) {
  CashSales(16);
  // The single Enter answers the number question, so the run stops at the page prompt. Rows 4 to
  // 19 hold the 16 invoices; the prompt comes although no invoice is left.
  ASSERT_FALSE(Run(InvoicesByNumber, "{ENTER}"));
  EXPECT_EQ(Row(4).substr(0, 5), " 1001");
  EXPECT_EQ(Row(19).substr(0, 5), " 1016");
  EXPECT_EQ(Row(20), "PRESS <RETURN> TO SEE NEXT PAGE>?");
  run_.backend->Type("{ENTER}");
  // A fresh run needs the Enter for the question again; the second one turns to the page that
  // holds no invoices.
  ASSERT_FALSE(Run(InvoicesByNumber, "{ENTER}{ENTER}"));
  EXPECT_EQ(Row(1), std::string(20, ' ') + "SALES INVOICES BY NUMBER");
  EXPECT_EQ(Row(4), "PRESS RETURN TO CONTINUE?");
}

TEST_F(InvoiceSearchTest, ByNumberWithFortyInvoicesPagesBySixteen) {
  CashSales(40);
  // 40 invoices make pages of 16, 16 and 8, so the four Enters are the question, two page turns
  // and the closing prompt.
  ASSERT_TRUE(Run(InvoicesByNumber, "{ENTER}{ENTER}{ENTER}{ENTER}"));
  EXPECT_TRUE(Showed(4, 1, " 1017 "));
  EXPECT_TRUE(Showed(19, 1, " 1032 "));
  // Later pages carry the title after 20 blanks, the first page after 27.
  EXPECT_EQ(Row(1), std::string(20, ' ') + "SALES INVOICES BY NUMBER");
  EXPECT_EQ(Row(4).substr(0, 6), " 1033 ");
  EXPECT_EQ(Row(11).substr(0, 6), " 1040 ");
  EXPECT_EQ(Row(12), "PRESS RETURN TO CONTINUE?");
}

// A damaged invoice leading outside the customer file shows no name and ends nothing.
TEST_F(InvoiceSearchTest, ACustomerSlotOutsideTheCustomerFileGivesNoName) {
  // The telephone number as kind makes this a customer on file, whose name comes from
  // CUSTOMER.DAT. The name stored in the invoice must not stand in for it, neither in the list nor
  // in the search by name below.
  files_.Invoice(1001, 3072026, 1, 5595550103, 999, "ANN CARTER");
  ASSERT_TRUE(Run(InvoicesByNumber, "{ENTER}{ENTER}"));
  EXPECT_EQ(Row(4), " 1001            03/07/2026" + std::string(42, ' ') + "$   1.00");
  ASSERT_TRUE(Run(InvoicesByName, "CARTER{ENTER}ANN{ENTER}n{ENTER}"));
  EXPECT_TRUE(Showed(4, 1, "NAME NOT FOUND"));
}

// The page prompt reads a line: what is typed is echoed, Enter turns the page.
TEST_F(InvoiceSearchTest, TheNextPagePromptTakesALine) {
  CashSales(40);
  ASSERT_FALSE(Run(InvoicesByNumber, "{ENTER}xy"));
  EXPECT_EQ(Row(19).substr(0, 6), " 1016 ");
  EXPECT_EQ(Row(20), "PRESS <RETURN> TO SEE NEXT PAGE>? xy");
  ASSERT_FALSE(Run(InvoicesByNumber, "{ENTER}xy{ENTER}"));
  EXPECT_EQ(Row(4).substr(0, 6), " 1017 ");
}

// ---------------------------------------------------------------------------------------------
// By date

TEST_F(InvoiceSearchTest, ByDateListsTheInvoicesOfTheDay) {
  ThreeKinds();
  // A sale whose customer record holds nothing (zero bytes) is called a cash sale here.
  files_.Customer(9, std::string(15, '\0'), std::string(15, '\0'), 0);
  files_.Invoice(1004, 3072026, 5, 5185550101, 9, "");
  // The blanks around the answer must not reach the title or shift the character positions the
  // date is read from. Invoice 1002 is of another day and must be left out.
  ASSERT_TRUE(Run(InvoicesByDate, " 03/07/2026 {ENTER}{ENTER}"));
  EXPECT_TRUE(Showed(1, 28, "SALES INVOICES BY DATE"));
  EXPECT_TRUE(Showed(3, 1, "ENTER DATE DESIRED (IN THE FORM mm/dd/yyyy)? "));
  EXPECT_EQ(Row(1), std::string(27, ' ') + "SALES INVOICES FOR 03/07/2026");
  EXPECT_EQ(Row(3),
            "DATE         INVOICE NUMBER   CUSTOMER NAME                    PURCHASE AMOUNT");
  EXPECT_EQ(Row(4),
            "03/07/2026        1001       CASH CUSTOMER                           $  12.50");
  EXPECT_EQ(Row(5),
            "03/07/2026        1003       ANN CARTER                              $  99.99");
  EXPECT_EQ(Row(6),
            "03/07/2026        1004       CASH CUSTOMER                           $   5.00");
  EXPECT_EQ(Row(7), "PRESS RETURN TO CONTINUE?");
}

TEST_F(InvoiceSearchTest, ByDateWithoutLeadingZerosFindsNothing) {
  ThreeKinds();
  // This answer gives the date number 3, which no invoice carries, yet the title repeats it as
  // typed.
  ASSERT_TRUE(Run(InvoicesByDate, "3/7/2026{ENTER}{ENTER}"));
  EXPECT_EQ(Row(1), std::string(27, ' ') + "SALES INVOICES FOR 3/7/2026");
  EXPECT_EQ(Row(4), "PRESS RETURN TO CONTINUE?");
}

// More invoices of one day than a screen holds: pages of 16, no line lost.
TEST_F(InvoiceSearchTest, ByDatePagesLikeTheListByNumber) {
  // An invoice of the day before comes first, so pages must count matching lines and not records:
  // counted by records, the first page would end at 1015 instead of 1016.
  files_.Invoice(1000, 12202026, 1);
  CashSales(20);
  ASSERT_TRUE(Run(InvoicesByDate, "12/21/2026{ENTER}{ENTER}{ENTER}"));
  EXPECT_TRUE(Showed(4, 18, " 1001 "));
  EXPECT_TRUE(Showed(19, 18, " 1016 "));
  EXPECT_TRUE(Showed(20, 1, "PRESS <RETURN> TO SEE NEXT PAGE>? "));
  EXPECT_EQ(Row(1), std::string(27, ' ') + "SALES INVOICES FOR 12/21/2026");
  EXPECT_EQ(Row(4).substr(17, 6), " 1017 ");
  EXPECT_EQ(Row(7).substr(17, 6), " 1020 ");
  EXPECT_EQ(Row(8), "PRESS RETURN TO CONTINUE?");
}

// ---------------------------------------------------------------------------------------------
// By name

TEST_F(InvoiceSearchTest, ByNameCashCustomerFindsEveryCashSale) {
  ThreeKinds();
  files_.Invoice(1004, 12212026, 7);
  // The last name is asked first. Case and outer blanks of both answers are ignored, and together
  // they make CASH CUSTOMER, the name in the title.
  ASSERT_TRUE(Run(InvoicesByName, "customer{ENTER} cash {ENTER}{ENTER}"));
  EXPECT_TRUE(Showed(1, 29, "INVOICE SEARCH BY NAME"));
  EXPECT_TRUE(Showed(2, 1, "ENTER THE LAST NAME      customer"));
  EXPECT_TRUE(Showed(3, 1, "ENTER THE FIRST NAME      cash"));
  EXPECT_EQ(Row(1), std::string(26, ' ') + "INVOICE LIST FOR CASH CUSTOMER");
  EXPECT_EQ(Row(3), "INVOICE NUMBER      DATE       PURCHASE AMOUNT");
  EXPECT_EQ(Row(4), " 1001            03/07/2026       $  12.50");
  EXPECT_EQ(Row(5), " 1004            12/21/2026       $   7.00");
  EXPECT_EQ(Row(6), "PRESS ANY KEY TO CONTINUE?");
}

TEST_F(InvoiceSearchTest, ByNameFindsNamesGivenAtTheSaleAndCustomersOnFile) {
  ThreeKinds();
  ASSERT_TRUE(Run(InvoicesByName, "SMITH{ENTER}BOB{ENTER}{ENTER}"));
  EXPECT_EQ(Row(4), " 1002            11/30/2026       $1234.56");
  EXPECT_EQ(Row(5), "PRESS ANY KEY TO CONTINUE?");
  ASSERT_TRUE(Run(InvoicesByName, "carter{ENTER}ann{ENTER}{ENTER}"));
  EXPECT_EQ(Row(4), " 1003            03/07/2026       $  99.99");
  EXPECT_EQ(Row(5), "PRESS ANY KEY TO CONTINUE?");
}

// Names stored as the clerk typed them (a customer entered in mixed case, a name given at the
// sale in lower case) are found by the same name typed at the search.
TEST_F(InvoiceSearchTest, ByNameFindsNamesStoredInAnyCase) {
  files_.Customer(4, "Carter", "Ann", 5595550103);
  files_.Invoice(1001, 3072026, 12.5, 1, 17, "jane doe");
  files_.Invoice(1002, 3072026, 99.99, 5595550103, 4, "Ann Carter");
  ASSERT_TRUE(Run(InvoicesByName, "DOE{ENTER}JANE{ENTER}{ENTER}"));
  EXPECT_EQ(Row(4), " 1001            03/07/2026       $  12.50");
  ASSERT_TRUE(Run(InvoicesByName, "carter{ENTER}ann{ENTER}{ENTER}"));
  EXPECT_EQ(Row(4), " 1002            03/07/2026       $  99.99");
}

TEST_F(InvoiceSearchTest, ByNameWithoutMatchAsksForAnotherName) {
  ThreeKinds();
  // After y the search starts over and waits for a last name, where the keys run out. Rows 3 and 4
  // must be empty again, without the old first name and notice.
  ASSERT_FALSE(Run(InvoicesByName, "JONES{ENTER}AL{ENTER}y{ENTER}"));
  EXPECT_TRUE(Showed(4, 1, "NAME NOT FOUND"));
  EXPECT_TRUE(Showed(5, 1, "DO YOU WANT TO LOOK FOR ANOTHER NAME? Y OR N? y"));
  EXPECT_EQ(Row(1), std::string(28, ' ') + "INVOICE SEARCH BY NAME");
  EXPECT_EQ(Row(2), "ENTER THE LAST NAME");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "");
  ASSERT_TRUE(Run(InvoicesByName, "JONES{ENTER}AL{ENTER}n{ENTER}"));
}

class ManyInvoices : public InvoiceSearchTest {
 protected:
  // 120 invoices need more than the default 60 records; 130 leaves ten free after the last.
  ManyInvoices() : InvoiceSearchTest(130) {}
};

// Every match is listed, however many: 120 cash sales give 7 pages of 16 and one of 8.
TEST_F(ManyInvoices, ByNameListsEveryMatch) {
  CashSales(120);
  std::string keys = "CUSTOMER{ENTER}CASH{ENTER}";
  // Seven Enters turn the seven full pages, 7 x 16 = 112 invoices, so the last page begins with
  // 1113. No key is left for its closing prompt.
  for (int page = 1; page <= 7; ++page) keys += "{ENTER}";
  ASSERT_FALSE(Run(InvoicesByName, keys));
  EXPECT_TRUE(Showed(21, 1, "PRESS RETURN FOR NEXT PAGE"));
  EXPECT_TRUE(Showed(19, 1, " 1112 "));
  EXPECT_EQ(Row(4).substr(0, 6), " 1113 ");
  EXPECT_EQ(Row(11), " 1120            12/21/2026       $ 120.00");
  EXPECT_EQ(Row(12), "PRESS ANY KEY TO CONTINUE?");
}

}  // namespace
}  // namespace shelfward
