#include "sale/point_of_sale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "company/company_record.h"
#include "customers/customer_entry.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "ledger/invoice_file.h"
#include "ledger/year_file.h"
#include "sale/sale_test_files.h"
#include "salesperson/salesperson_record.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::SaleFiles;

// --- Keys of the steps of a sale.
std::string Salesperson(std::string_view n) { return std::string(n) + "{ENTER}"; }
std::string Rate(std::string_view typed = "") { return std::string(typed) + "{ENTER}"; }
const std::string kCash = "{ENTER}{ENTER}";
std::string ByPhone(std::string_view digits) { return std::string(digits) + "{ENTER}"; }
std::string Line(std::string_view number, std::string_view q) {
  return std::string(number) + "{ENTER}" + std::string(q) + "{ENTER}{ENTER}";
}
// "N" at the stock-number prompt, not tax exempt, the print question, the last-sale question
// (and for the last sale the daily total's key and printer question).
std::string Close(bool print = false, bool last = true) {
  return std::string("N{ENTER}{ENTER}") + (print ? "P{ENTER}" : "{ENTER}") +
         (last ? "Y{ENTER}x{ENTER}" : "{ENTER}");
}

struct PointOfSale : ::testing::Test, SaleFiles {
  PointOfSale() {
    RecordFile salesmen = Open(kSalespersonFileName, SalespersonRecord::kLength);
    salesmen.Put(1, SalespersonRecord::InUse("PAT MORGAN"));
    salesmen.Put(2, SalespersonRecord::InUse("LEE CHAN"));
    salesmen.Put(4, SalespersonRecord::InUse(""));  // in use, but with no name
    Open(kCompanyFileName, CompanyRecord::kLength).Put(1, testing::SampleCompany());
  }

  // One visit; the script must be used up exactly.
  void Visit(std::string_view keys) {
    pos_backend.Type(keys);
    SaleVisit(pos, inst, rate);
    EXPECT_FALSE(pos_backend.KeysLeft()) << "keys left after the visit";
    EXPECT_FALSE(pos.traps().CtrlCTrapping()) << "Ctrl+C still trapped after the visit";
  }
  bool Showed(int row, int col, std::string_view text) const {
    return pos_backend.Showed(row, col, text);
  }
  InvoiceRecord Invoice(std::int64_t n) const {
    return Open(kInvoiceFileName, InvoiceRecord::kLength).Get<InvoiceRecord>(n);
  }
  DayTotalsRecord Today() const {
    return Open("Y2026.DAT", DayTotalsRecord::kLength).Get<DayTotalsRecord>(355);
  }
  // Puts day totals into record `n` of Y2026.DAT, as earlier sales of the day left them.
  void HoldDay(int n, float sale, float tax, float total) {
    DayTotalsRecord r = DayTotalsRecord::Empty();
    r.SetDaySales(sale);
    r.SetDayTax(tax);
    r.SetDayTotal(total);
    Open("Y2026.DAT", DayTotalsRecord::kLength).Put(n, r);
  }
  std::vector<std::string> Printed() const { return pos_backend.PrinterLines(); }
  bool PrintedLine(std::string_view line) const {
    for (const std::string& l : Printed())
      if (l == line) return true;
    return false;
  }
  // A customer added through customer entry, by telephone or by name.
  void AddCustomer(std::string_view keys) {
    ScriptBackend b;
    Console c(b);
    b.Type(keys);
    CustomerEntry(c, inst, EntryMode::Add);
  }

  float rate = 0.075f;
  ScriptBackend pos_backend;
  Console pos{pos_backend};
};

std::string AddByPhone(std::string_view digits, std::string_view first, std::string_view last) {
  return "1" + std::string(digits) + "{ENTER}" + std::string(first) + "{ENTER}" +
         std::string(last) +
         "{ENTER}1 MAIN ST{ENTER}ALBANY{ENTER}NY{ENTER}12203{ENTER}{ENTER}{ENTER}";
}
std::string AddByName(std::string_view first, std::string_view last) {
  return "2" + std::string(first) + "{ENTER}" + std::string(last) +
         "{ENTER}{ENTER}{ENTER}9 ELM ST{ENTER}TROY{ENTER}NY{ENTER}12180{ENTER}{ENTER}{ENTER}";
}

// --- Sales person and tax rate

TEST_F(PointOfSale, SalespersonRefusedOutsideTheFileOrFree) {
  Visit(Salesperson("0") + Salesperson("10") + Salesperson("-1") + Salesperson("3") +
        Salesperson("1") + Rate() + kCash + Close(true));
  EXPECT_TRUE(Showed(20, 9, "INVALID ENTRY-TRY AGAIN"));
  EXPECT_TRUE(Showed(21, 1, "RECORD DOES NOT EXIST-TRY AGAIN"));
  EXPECT_TRUE(PrintedLine("SALESMAN:   PAT MORGAN" + std::string(89, ' ')));
}

// With no sales person on file no number can be accepted, so the visit would never end: the
// clerk is told and taken back to the menu, and nothing is written.
TEST_F(PointOfSale, WithoutAnySalespersonTheVisitEndsAtOnce) {
  RecordFile salesmen = Open(kSalespersonFileName, SalespersonRecord::kLength);
  for (std::int64_t n = 1; n <= salesmen.Count(); ++n) salesmen.Put(n, SalespersonRecord::Empty());
  const std::string counter = folder.Read("INVOICE.INI");
  Visit("x");
  EXPECT_TRUE(Showed(20, 9, "NO SALES PERSON IS ON FILE - ADD ONE WITH REPROLL"));
  EXPECT_TRUE(Showed(21, 9, "PRESS ANY KEY TO RETURN TO THE MENU"));
  EXPECT_EQ(folder.Read("INVOICE.INI"), counter);
  EXPECT_EQ(Invoice(1), InvoiceRecord::Empty());
}

TEST_F(PointOfSale, NotNewKeepsTheSalesperson) {
  // Sale 2 keeps LEE; sale 3 asks for 4 (no name: refused) and then keeps LEE as well.
  Visit(Salesperson("2") + Rate() + kCash + Close(false, false) +  //
        "x" + Rate() + kCash + Close(true, false) +                //
        "{ESC}" + Salesperson("4") + "x" + Rate() + kCash + Close(true));
  EXPECT_TRUE(Showed(20, 9, "PRESS <ESC> TO CHANGE SALESMAN"));
  EXPECT_TRUE(Showed(21, 1, "INVALID ENTRY-TRY AGAIN"));
  int lee = 0;
  for (const std::string& l : Printed())
    if (l.rfind("SALESMAN:   LEE CHAN", 0) == 0) ++lee;
  EXPECT_EQ(lee, 2);
  EXPECT_EQ(Invoice(3).InvoiceNumber(), 3);
}

TEST_F(PointOfSale, TaxRateTypedBehindThePoint) {
  struct Case {
    const char* typed;
    float rate;
    const char* file;
  } cases[] = {{"5", 0.5f, " .5\r\n"},
               {"075", 0.075f, " .075\r\n"},
               {".08", 0.08f, " .08\r\n"},  // the point typed again
               {"", 0.08f, " .08\r\n"}};    // an empty answer leaves the file alone
  for (const Case& c : cases) {
    Visit(Salesperson("1") + Rate(c.typed) + kCash + Close());
    EXPECT_FLOAT_EQ(rate, c.rate) << c.typed;
    EXPECT_EQ(folder.Read("TAX.INI"), c.file) << c.typed;
  }
  EXPECT_TRUE(Showed(20, 9, "CURRENT TAX RATE IS SET AT  .08"));
}

// A company record left blank, or a COMPANY.DAT that firmcard created empty and never wrote,
// gives the placeholders on the screen and the invoice.
TEST_F(PointOfSale, ABlankOrEmptyCompanyFileGivesThePlaceholders) {
  Open(kCompanyFileName, CompanyRecord::kLength).Put(1, CompanyRecord::Empty());
  Visit(Salesperson("1") + Rate() + kCash + Close(true));
  EXPECT_TRUE(Showed(1, 37, "ANYNAME"));
  folder.Write("COMPANY.DAT", "");
  Visit(Salesperson("1") + Rate() + kCash + Close(true));
  EXPECT_TRUE(PrintedLine(std::string(29, ' ') + "ANYCITY, ANYSTATE  00000"));
  EXPECT_EQ(Invoice(2).InvoiceNumber(), 2);
}

// --- Customers

TEST_F(PointOfSale, CashSaleWithoutLinesStillTakesAnInvoiceNumber) {
  folder.Write("INVOICE.INI", " 1001\r\n");
  Visit(Salesperson("1") + Rate() + kCash + Close());
  const InvoiceRecord r = Invoice(1);
  EXPECT_EQ(r.Status(), 0);
  EXPECT_EQ(r.InvoiceNumber(), 1002);
  EXPECT_EQ(r.CustomerKind(), 0);
  EXPECT_EQ(r.CustomerSlot(), 0);
  EXPECT_EQ(TrimRight(r.CustomerName()), "CASH CUSTOMER");
  EXPECT_EQ(r.SaleTotal(), 0);
  EXPECT_EQ(r.SaleDate(), 12212026);
  EXPECT_EQ(folder.Read("INVOICE.INI"), " 1002\r\n");
  EXPECT_TRUE(Showed(1, 1, "INVOICE NO.  1002"));
  EXPECT_TRUE(Showed(22, 1, "NAME: CASH CUSTOMER"));
  EXPECT_TRUE(Showed(22, 38, "PHONE: NONE"));
}

TEST_F(PointOfSale, CustomerFoundByTelephone) {
  AddCustomer(AddByPhone("2125551234", "JOHN Q", "SMITH"));
  Visit(Salesperson("1") + Rate() + ByPhone("2125551234") + Close());
  const InvoiceRecord r = Invoice(1);
  EXPECT_EQ(r.CustomerKind(), 2125551234.0);
  const auto c =
      Open(kCustomerFileName, CustomerRecord::kLength).Get<CustomerRecord>(r.CustomerSlot());
  EXPECT_EQ(c.Phone(), 2125551234.0);
  EXPECT_EQ(TrimRight(r.CustomerName()), "JOHN Q SMITH");
  EXPECT_TRUE(Showed(22, 1, "NAME: JOHN Q SMITH"));
  EXPECT_TRUE(Showed(22, 38, "PHONE: (212) 555-1234"));
  EXPECT_TRUE(Showed(23, 1, "ADDRESS: 1 MAIN ST ALBANY, NY 12203"));
}

TEST_F(PointOfSale, CustomerByNameFoundOrNotOnRecord) {
  AddCustomer(AddByName("ANN", "BAKER"));
  Visit(Salesperson("1") + Rate() + "{ENTER}baker{ENTER}ANN{ENTER}" + Close(false, false) +  //
        "x" + Rate() + "{ENTER}Smith{ENTER}JO{ENTER}" + Close(false, false) +                //
        "x" + Rate() + ByPhone("5551112222") + "Jones{ENTER}AL{ENTER}" + Close());
  EXPECT_EQ(Invoice(1).CustomerKind(), 1);
  EXPECT_EQ(TrimRight(Invoice(1).CustomerName()), "ANN BAKER");
  EXPECT_TRUE(Showed(23, 1, "ADDRESS: 9 ELM ST TROY, NY 12180"));
  EXPECT_TRUE(Showed(20, 36, "FIRST NAME: "));
  EXPECT_EQ(Invoice(2).CustomerKind(), 1);
  EXPECT_EQ(TrimRight(Invoice(2).CustomerName()), "JO SMITH");
  EXPECT_EQ(Invoice(3).CustomerKind(), 1);
  EXPECT_EQ(TrimRight(Invoice(3).CustomerName()), "AL Jones");
  EXPECT_TRUE(Showed(20, 9, "CUSTOMER NOT ON RECORD - PRESS RETURN FOR "));
  EXPECT_TRUE(Showed(20, 36, "FIRST NAME "));
}

// A telephone number not on record, then a name: the invoice keeps the last slot the walk of
// the number's chain visited, its tail (no search for a free slot beyond it).
TEST_F(PointOfSale, ANamedCustomerOfAnAbsentNumberKeepsTheLastSlotTheWalkVisited) {
  const Capacities& caps = inst.caps;
  const double stored = 5551112222;
  const double absent = stored + 2 * caps.CustomerPrimeSlots;  // the same home slot
  AddCustomer(AddByPhone("5551112222", "JOHN Q", "SMITH"));
  const std::int64_t home = CustomerHomeSlot(caps, stored);
  ASSERT_EQ(CustomerHomeSlot(caps, absent), home);
  ASSERT_LT(home, caps.CustomerSlots());
  Visit(Salesperson("1") + Rate() + ByPhone(std::to_string(static_cast<std::int64_t>(absent))) +
        "Jones{ENTER}AL{ENTER}" + Close());
  EXPECT_TRUE(Showed(20, 9, "CUSTOMER NOT ON RECORD - PRESS RETURN FOR "));
  EXPECT_EQ(Invoice(1).CustomerKind(), 1);
  EXPECT_EQ(Invoice(1).CustomerSlot(), home);
}

TEST(TelephoneEntry, KeyByKey) {
  struct Case {
    const char* keys;
    double number;
  } cases[] = {
      {"2125551234{ENTER}", 2125551234},
      {"{ENTER}", 0},
      {"2{ENTER}25551234{ENTER}", 2025551234},  // Enter after the first key is a key
      {"212555{BS}91234{ENTER}", 2125591234},
      {"2125551239{BS}4x", 2125551234},  // Backspace after the tenth digit
      {"0123456789{ENTER}", 0},          // below 999999999: no telephone
  };
  for (const Case& c : cases) {
    ScriptBackend backend(c.keys);
    Console con(backend);
    EXPECT_EQ(TelephoneEntry(con, 20, 34), c.number) << c.keys;
    EXPECT_FALSE(backend.KeysLeft()) << c.keys;
  }
}

// The template is drawn black on light grey; afterwards the sale goes on in the colours it had
// (the point of sale's own, from the menu), not in light grey on black.
TEST(TelephoneEntry, KeepsTheColoursOfTheSaleScreen) {
  constexpr int kBlack = 0, kLightGrey = 7;
  ScriptBackend backend("{ENTER}");
  Console con(backend);
  con.SetColours(kBlack, kLightGrey);
  TelephoneEntry(con, 20, 34);
  EXPECT_EQ(con.screen().Foreground(), kBlack);
  EXPECT_EQ(con.screen().Background(), kLightGrey);
  EXPECT_EQ(con.screen().At(20, 34).bg, kLightGrey);
}

// --- Lines

struct WithStock : PointOfSale {
  WithStock() {
    bolt = AddItem("BOLT", 0.5f);
    AddLots(bolt, {{30126, 40}, {20126, 20}});
    nut = AddItem("NUT", 0.25f, 10);
    AddLots(nut, {{110126, 12}});
  }
  std::int64_t bolt = 0, nut = 0;
};

// A name or a stock number holding a comma is refused as line input refuses it, and asked again
// where it was typed, not on the rows below (the customer rows, the next sale line).
TEST_F(WithStock, AnAnswerOfTwoItemsIsAskedAgainInItsPlace) {
  Visit(Salesperson("1") + Rate() + "{ENTER}SMITH, JR{ENTER}SMITH{ENTER}JO{ENTER}" +
        "BOLT,NUT{ENTER}" + Line("BOLT", "2") + Close());
  EXPECT_TRUE(Showed(19, 9, "Redo from start"));
  EXPECT_EQ(TrimRight(Invoice(1).CustomerName()), "JO SMITH");
  // The print question as well: asked again at row 20, the closing screen left whole.
  Visit(Salesperson("1") + Rate() + kCash + "N{ENTER}{ENTER}" + "P,Q{ENTER}P{ENTER}" +
        "Y{ENTER}x{ENTER}");
  EXPECT_TRUE(PrintedLine("     CUSTOMER NAME   CASH CUSTOMER "));
  for (const Screen& screen : pos_backend.History())
    EXPECT_NE(screen.RowText(21).rfind("Redo from start", 0), 0u);
  EXPECT_FLOAT_EQ(Invoice(1).SaleTotal(), 1.08f);  // 2 bolts at .50, tax .08
  for (const Screen& screen : pos_backend.History()) {
    EXPECT_NE(screen.RowText(22).rfind("Redo from start", 0), 0u);
    EXPECT_NE(screen.RowText(7).rfind("Redo from start", 0), 0u);
  }
}

TEST_F(WithStock, ALineRefusedAtItsConfirmationLeavesNothing) {
  Visit(Salesperson("1") + Rate() + kCash + "BOLT{ENTER}12{ENTER}N{ENTER}" + Line("NUT", "3") +
        Close());
  EXPECT_FLOAT_EQ(static_cast<float>(Invoice(1).SaleTotal()), 0.81f);  // 0.75 + 0.06 tax
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{40, 20}));
  EXPECT_EQ(LotQuantities(nut), std::vector<float>{9});
  EXPECT_TRUE(Showed(20, 9, "STOCK BELOW REORDER AFTER THIS SALE -"));
  EXPECT_TRUE(Showed(20, 47, " 9 LEFT"));
}

TEST_F(WithStock, LinesOfOneItemCountWhatTheEarlierLinesTake) {
  Visit(Salesperson("1") + Rate() + kCash + Line("NUT", "8") + "NUT{ENTER}8{ENTER}" +
        "4{ENTER}{ENTER}" + Close());
  EXPECT_TRUE(Showed(20, 9, "NOT ENOUGH INVENTORY-  4  IS AVAILABLE"));
  EXPECT_EQ(Item(nut).PurchaseFlag(), 254);  // 8 + 4: every lot used up
}

TEST_F(WithStock, AssemblyAvailabilityCountsTheComponentsOtherLinesTake) {
  const auto kit = AddItem("KIT", 3);
  AddComponents(kit, {{nut, 2}, {bolt, 1}});
  // 4 nuts sold on their own leave 8: enough for 4 kits, not for 5.
  Visit(Salesperson("1") + Rate() + kCash + Line("NUT", "4") + "KIT{ENTER}5{ENTER}" +
        "4{ENTER}{ENTER}" + Close());
  EXPECT_TRUE(Showed(20, 9, "NOT ENOUGH INVENTORY-  4  IS AVAILABLE"));
  EXPECT_EQ(Item(nut).PurchaseFlag(), 254);
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{40, 16}));
}

// A component record naming an item deleted since (here CMP-1, whose slot BOLT now holds):
// the assembly cannot be made, the clerk is told which component is missing, and BOLT's lots
// are not touched.
TEST_F(WithStock, AnAssemblyWithADeletedComponentIsNotSold) {
  const auto kit = AddItem("KIT", 3);
  StockStore(inst).AddComponents(kit, {{"CMP-1", bolt, 2}, {"NUT", nut, 1}});
  Visit(Salesperson("1") + Rate() + kCash + "KIT{ENTER}1{ENTER}" + "0{ENTER}N{ENTER}" + Close());
  EXPECT_TRUE(Showed(20, 9, "COMPONENT CMP-1 IS NO LONGER IN STOCK"));
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{40, 20}));
  EXPECT_EQ(LotQuantities(nut), std::vector<float>{12});
}

TEST_F(WithStock, FourteenthLineMovesToPageTwoAndTheThirtiethEndsTheTable) {
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += Line("BOLT", "1");
  // No "N": the 30th line leads straight to the tax-exempt question.
  Visit(Salesperson("1") + Rate() + kCash + lines + "{ENTER}{ENTER}Y{ENTER}x{ENTER}");
  EXPECT_TRUE(Showed(22, 68, "PAGE NO. 2"));
  EXPECT_TRUE(Showed(6, 1, " 14"));
  EXPECT_TRUE(Showed(18, 1, " 26"));
  EXPECT_TRUE(Showed(22, 68, "PAGE NO. 3"));
  EXPECT_TRUE(Showed(9, 1, " 30"));
  EXPECT_FALSE(Showed(10, 1, " 31"));
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{30}));
  EXPECT_FLOAT_EQ(static_cast<float>(Invoice(1).SaleTotal()),
                  16.13f);  // 15.00 and 1.125 tax rounded to 1.13
}

TEST_F(WithStock, EditAnyLineAndComeBackFromAnEmptyAnswer) {
  std::string lines;
  for (int i = 0; i < 14; ++i) lines += Line("BOLT", "1");
  Visit(Salesperson("1") + Rate() + kCash + "E{ENTER}" +  // no lines yet: back to the prompt
        lines +                                           // page 2 holds line 14
        "E{ENTER}{ENTER}" +                               // empty line number: back to the prompt
        "E{ENTER}20{ENTER}2{ENTER}" +                     // beyond the lines, then line 2 of page 1
        "NUT{ENTER}3{ENTER}" +                            // a new item and quantity for it
        Close());
  EXPECT_TRUE(Showed(20, 9, "INVALID LINE NUMBER - TRY AGAIN"));
  EXPECT_TRUE(Showed(7, 5, "NUT"));  // line 2 edited on its own page
  EXPECT_EQ(LotQuantities(nut), std::vector<float>{9});
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{40, 7}));
  EXPECT_FLOAT_EQ(static_cast<float>(Invoice(1).SaleTotal()), 7.79f);  // 7.25 and 0.54 tax
}

// --- Closing

TEST_F(WithStock, TaxExemptSaleAsksTheNumberTwice) {
  Visit(Salesperson("1") + Rate() + kCash + Line("BOLT", "2") + "N{ENTER}" +
        "y{ENTER}A1{ENTER}B2{ENTER}tx-1{ENTER}TX-1{ENTER}" + "P{ENTER}Y{ENTER}x{ENTER}");
  EXPECT_TRUE(Showed(20, 9, "ENTERED DIFFERENT NUMBER-TRY AGAIN"));
  EXPECT_TRUE(PrintedLine("CUSTOMER TAX NUMBER :  tx-1"));
  EXPECT_TRUE(Showed(21, 57, "TOTAL TAX     $   0.00"));
  EXPECT_EQ(Invoice(1).SaleTotal(), 1.0);
}

TEST_F(WithStock, PrintedInvoiceLineByLine) {
  AddCustomer(AddByPhone("2125551234", "JOHN Q", "SMITH"));
  pos_backend.SetTime({2026, 12, 21, 14, 5, 9});
  Visit(Salesperson("2") + Rate() + ByPhone("2125551234") + Line("bolt", "12") + Line("NUT", "2") +
        Close(true));
  const std::string dashes = "     " + std::string(67, '-');
  const std::vector<std::string> expected = {
      "     INVOICE NO. :  1                                      PAGE:  1 ",
      "                             CORNER HARDWARE",
      "                             12 MILL ROAD",
      "                             TROY, NY  12180",
      " ",
      "                             PHONE: (518) 555-0100",
      " ",
      " ",
      " ",
      "     CUSTOMER NAME   JOHN Q SMITH",
      "     ADDRESS         1 MAIN ST",
      "                     ALBANY, NY 12203",
      "                                                         DATE:  12-21-2026",
      "     TELEPHONE       (212) 555-1234                      TIME:  2:05:09 PM",
      " ",
      " ",
      dashes,
      "     STOCK           ITEM               QUANITY       PRICE       TOTAL",
      "     NUMBER       DESCRIPTION          PURCHASED      EACH        PRICE",
      dashes,
      "     bolt     ITEM BOLT                      12       0.5000          6.00",
      "     NUT      ITEM NUT                        2       0.2500          0.50",
      " ",
      " ",
      "                                         NUMBER OF ITEMS              14",
      "                                         TOTAL SALE             $   6.50",
      "                                         TOTAL TAX              $   0.49",
      "                                         GRAND TOTAL            $   6.99",
      " ",
      " ",
      "CUSTOMER TAX NUMBER :  ",
      " ",
      "SALESMAN:   LEE CHAN" + std::string(91, ' '),
      " ",
      "THANK YOU__CALL AGAIN",
      "\f",
  };
  const auto printed = Printed();
  ASSERT_GE(printed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(printed[i], expected[i]) << "printed line " << i + 1;
  EXPECT_TRUE(Showed(2, 61, "TIME:   2:05:09 PM"));
}

TEST_F(PointOfSale, DayTotalsGrowSaleBySale) {
  HoldDay(355, 100, 7.5f, 107.5f);
  const auto ten = AddItem("TEN", 10);
  AddLots(ten, {{10126, 5}});
  const std::string sale = Rate() + kCash + Line("TEN", "1") + "N{ENTER}{ENTER}{ENTER}";
  Visit(Salesperson("1") + sale + "{ENTER}" + "x" + sale + "Y{ENTER}" + "xY{ENTER}");
  const DayTotalsRecord after = Today();
  EXPECT_EQ(after.DayStatus(), 0);
  EXPECT_FLOAT_EQ(after.DaySales(), 120);
  EXPECT_FLOAT_EQ(after.DayTax(), 9);
  EXPECT_FLOAT_EQ(after.DayTotal(), 129);
  const std::string shown = "12-21-2026     $  120.00         $    9.00       $  129.00";
  EXPECT_TRUE(Showed(5, 1, shown));
  EXPECT_TRUE(Showed(1, 24, "DAILY SALES TOTAL"));
  const std::vector<std::string> printed = {
      "                       DAILY SALES TOTAL",
      "TODAY'S          TOTAL GROSS          TOTAL           TOTAL",
      " DATE               SALES              TAX            SALES",
      " ",
      shown,
      "",
      "\f"};
  EXPECT_EQ(Printed(), printed);
}

TEST_F(PointOfSale, ASecondVisitContinuesTheDayTotals) {
  const auto ten = AddItem("TEN", 10);
  AddLots(ten, {{10126, 5}});
  Visit(Salesperson("1") + Rate() + kCash + Line("TEN", "1") + Close());
  Visit(Salesperson("1") + Rate() + kCash + Line("TEN", "2") + Close());
  EXPECT_FLOAT_EQ(Today().DaySales(), 30);
  EXPECT_EQ(Invoice(2).InvoiceNumber(), 2);
}

// A visit from 23:59:42 on 12-31-2026 with the day at 100.00 / 10.00 / 110.00: sale 1 closes
// before midnight, sale 2 (2.00 + 0.20) after. The new year's record used to get 103.00 and the
// daily total showed 103.00 for 01-01-2027. Each sale goes to its own day; the clerk is told
// that the new year's file was made; the daily total is that day's alone.
TEST_F(PointOfSale, AVisitPastMidnightStartsTheNewDayFromItsOwnRecord) {
  HoldDay(365, 100, 10, 110);
  AddLots(AddItem("ONE", 1), {{10126, 5}});
  AddLots(AddItem("TWO", 2), {{10126, 5}});
  rate = 0.1f;
  pos_backend.SetTime({2026, 12, 31, 23, 59, 42});
  Visit(Salesperson("1") + Rate() + kCash + Line("ONE", "1") + Close(false, false) + "x" + Rate() +
        kCash + "{WAIT 30}" + Line("TWO", "1") + Close());
  EXPECT_TRUE(Showed(1, 62, "DATE:  12-31-2026"));
  EXPECT_TRUE(Showed(1, 62, "DATE:  01-01-2027"));
  const DayTotalsRecord last_day =
      Open("Y2026.DAT", DayTotalsRecord::kLength).Get<DayTotalsRecord>(365);
  EXPECT_FLOAT_EQ(last_day.DaySales(), 101);
  EXPECT_FLOAT_EQ(last_day.DayTotal(), 111.1f);
  const DayTotalsRecord first_day =
      Open("Y2027.DAT", DayTotalsRecord::kLength).Get<DayTotalsRecord>(1);
  EXPECT_FLOAT_EQ(first_day.DaySales(), 2);
  EXPECT_FLOAT_EQ(first_day.DayTax(), 0.2f);
  EXPECT_FLOAT_EQ(first_day.DayTotal(), 2.2f);
  EXPECT_TRUE(
      Showed(19, 1, "Y2027.DAT HAS BEEN CREATED - THE NEW YEAR'S DAILY TOTALS ARE KEPT IN IT"));
  EXPECT_TRUE(Showed(5, 1, "01-01-2027     $    2.00         $    0.20       $    2.20"));
  EXPECT_EQ(Invoice(2).SaleDate(), 1012027);
}

TEST_F(PointOfSale, AFullInvoiceFileIsSaidPlainly) {
  RecordFile invoices = Open(kInvoiceFileName, InvoiceRecord::kLength);
  for (int n = 1; n <= inst.caps.InvoiceSlots; ++n) {
    InvoiceRecord r = InvoiceRecord::Empty();
    r.SetStatus(0);
    r.SetInvoiceNumber(n);
    invoices.Put(n, r);
  }
  const std::string full = folder.Read("INVOICE.DAT");
  Visit(Salesperson("1") + Rate() + kCash + Close());
  EXPECT_TRUE(Showed(24, 1, "THE INVOICE FILE IS FULL - THIS INVOICE WAS NOT STORED"));
  EXPECT_EQ(folder.Read("INVOICE.DAT"), full);
  EXPECT_EQ(folder.Read("INVOICE.INI"), " 6\r\n");  // the counter goes on past the stored 5
  EXPECT_EQ(Today().DayStatus(), 0);
}

TEST_F(WithStock, APrinterThatIsNotReadyIsSkippedAndNeverUndoesTheSale) {
  pos_backend.PrinterNotReady(1);
  Visit(Salesperson("1") + Rate() + kCash + Line("BOLT", "2") + "N{ENTER}{ENTER}P{ENTER}" +
        "{WAIT 1}s" + "Y{ENTER}x{ENTER}");
  EXPECT_TRUE(Showed(21, 1, "THE PRINTER IS NOT READY - NOTHING WAS PRINTED"));
  EXPECT_TRUE(Showed(22, 1, "THE PRINTER IS OFF LINE"));
  EXPECT_TRUE(Showed(23, 1, "PRESS T TO TRY AGAIN OR S TO SKIP THIS PRINTOUT"));
  EXPECT_TRUE(pos_backend.Printouts().empty());
  // After the skip the notice goes and the closing screen stands again under the next question.
  const Screen* asked = nullptr;
  for (const Screen& s : pos_backend.History())
    if (s.RowText(20).find("IS THIS THE LAST SALE OF THE DAY?") != std::string::npos) asked = &s;
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->RowText(21).substr(0, 66),
            "NAME: CASH CUSTOMER" + std::string(37, ' ') + "TOTAL TAX ");
  EXPECT_EQ(asked->RowText(22).substr(0, 68),
            "ADDRESS:  ," + std::string(45, ' ') + "GRAND TOTAL ");
  EXPECT_EQ(asked->RowText(23).substr(0, 72),
            "PHONE: NONE" + std::string(45, ' ') + "NUMBER OF ITEMS ");
  EXPECT_EQ(Invoice(1).InvoiceNumber(), 1);
  EXPECT_EQ(LotQuantities(bolt), (std::vector<float>{40, 18}));
  EXPECT_FLOAT_EQ(Today().DaySales(), 1);
}

TEST_F(WithStock, AFailedCloseLeavesEveryFileAsBefore) {
  // A year file cut short (damaged): today's record cannot be written, so the whole close fails.
  folder.Write("Y2026.DAT", folder.Read("Y2026.DAT").substr(0, 25 * 100));
  const std::string lots = folder.Read("PURCHASE.DAT"), stock = folder.Read("STOCK.DAT");
  Visit(Salesperson("1") + Rate() + kCash + Line("BOLT", "25") + "N{ENTER}{ENTER}" +
        "R" +  // try again: the same failure
        "x" +  // give the sale up
        "Y{ENTER}x{ENTER}");
  EXPECT_TRUE(Showed(20, 1, "THE SALE COULD NOT BE STORED - NO FILE WAS CHANGED"));
  // The notice took row 20 whole; its label comes back for the questions that follow.
  EXPECT_TRUE(Showed(20, 1, "STATUS: IS THIS THE LAST SALE OF THE DAY? [N]"));
  EXPECT_EQ(folder.Read("PURCHASE.DAT"), lots);
  EXPECT_EQ(folder.Read("STOCK.DAT"), stock);
  EXPECT_EQ(Invoice(1), InvoiceRecord::Empty());
  EXPECT_EQ(folder.Read("INVOICE.INI"), " 0\r\n");
}

TEST_F(PointOfSale, CtrlCIsSwallowedDuringTheVisit) {
  Visit("{CTRL+C}{CTRL+SHIFT+C}" + Salesperson("1") + Rate() + kCash + Close());
  EXPECT_EQ(Invoice(1).InvoiceNumber(), 1);
}

}  // namespace
}  // namespace shelfward
