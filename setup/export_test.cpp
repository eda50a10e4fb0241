/*
 * Checks the CSV text rules by themselves, then the whole export against literal files. The Export
 * fixture writes records straight into a new installation, without the programs' stores, so each
 * test knows every byte it should get back. Its records refer to one another by record number
 * (item to lot, assembly to components, invoice to customer), so a record moved to another slot
 * needs its links changed too. The last test goes through the setup command itself.
 */
#include "setup/export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "company/company_record.h"
#include "customers/customer_record.h"
#include "forms/test_kit.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "salesperson/salesperson_record.h"
#include "setup/csv.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "stock/stock_records.h"
#include "values/testing/temp_folder.h"
#include "values/errors.h"

namespace shelfward {
namespace {

using testing::FileText;

// Quotes are put round a field that holds a comma, a quote or a line break, or has a blank at
// either end, and a quote inside is doubled. An apostrophe needs nothing.
TEST(Csv, AwkwardFieldsAreQuotedAsRfc4180Says) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAIN TEXT", "PLAIN TEXT"},
      {"", ""},
      {"SMITH, JR", "\"SMITH, JR\""},
      {"6\" NAIL", "\"6\"\" NAIL\""},
      {"\"", "\"\"\"\""},
      {" LEADING", "\" LEADING\""},
      {"TRAILING ", "\"TRAILING \""},
      {"TWO\r\nLINES", "\"TWO\r\nLINES\""},
      {"O'BRIEN", "O'BRIEN"},
  };
  for (const auto& [field, csv] : cases) EXPECT_EQ(CsvField(field), csv) << field;
}

TEST(Csv, StoredTextIsTrimmedAndBecomesUtf8) {
  // Some literals are split because a hex escape takes in all the hex digits that follow: without
  // the split, the 5 after \x9C and the B after \xB3 would become part of the code. The last case
  // gives its length, since the text would otherwise end at the first zero.
  const std::pair<std::string, std::string> cases[] = {
      {"  MAIN ST      ", "MAIN ST"},
      {"M\x9A"
       "NCHEN",
       "M\xC3\x9C"
       "NCHEN"},                   // 154: U with diaeresis
      {"CAF\x82", "CAF\xC3\xA9"},  // 130: e with acute
      {"\x9C"
       "5 OFF",
       "\xC2\xA3"
       "5 OFF"},  // 156: pound sign
      {"A\xB3"
       "B",
       "A\xE2\x94\x82"
       "B"},                           // 179: box-drawing vertical
      {std::string("X\0\0", 3), "X"},  // code 0 is a blank, trimmed
  };
  for (const auto& [stored, utf8] : cases) EXPECT_EQ(CsvText(stored), utf8) << stored;
  CsvTable table({"a", "b"});
  table.AddRow({"1", "x,y"});
  // Lines end in CR LF, the header and the last one included, while rows() leaves the header out.
  EXPECT_EQ(table.text(), "a,b\r\n1,\"x,y\"\r\n");
  EXPECT_EQ(table.rows(), 1);
}

// A small installation holding one record of each kind (a few of some), awkward texts included.
class Export : public ::testing::Test {
 protected:
  Export() : dir_(tmp_.path() / "shop") {
    // Makes the record files that the rest of the constructor opens and fills, Y2026.DAT among
    // them.
    CreateInstallation(dir_, testing::ArchiveCapacities(), "2026");

    auto customers = dir_.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
    CustomerRecord c = CustomerRecord::Empty();
    c.SetStatus(0);
    c.SetPhone(2125551234.0);
    c.SetLastName("O'BRIEN, JR");
    c.SetFirstName("JOHN \"J\"");
    c.SetStreet("1 MAIN ST");
    c.SetCity(
        "M\x9A"
        "NCHEN");
    c.SetState("IL");
    c.SetZipCode("62701");
    customers.Put(3, c);
    // Has no telephone and no address, so that the export must leave those fields empty. Records 3
    // and 12 have gaps around them, which shows that slot is the record number and not a running
    // count.
    CustomerRecord n = CustomerRecord::Empty();
    n.SetStatus(0);
    n.SetLastName("BAKER");
    n.SetFirstName("ANN");
    customers.Put(12, n);

    auto stock = dir_.OpenRecords("STOCK.DAT", StockRecord::kLength);
    StockRecord w = StockRecord::Empty();
    w.SetStatus(0);
    w.SetStockNumber("AB-100");
    w.SetDescription("WIDGET, LARGE");
    // Exported by name: '2' as POUND, and '6' below as ASSEMBLY.
    w.SetUnitCode('2');
    w.SetTaxable('Y');
    w.SetBreakCount('2');
    w.SetPrice1(2.5f);
    w.SetBreak1(10);
    w.SetPrice2(2.25f);
    w.SetBreak2(50);
    w.SetPrice3(2.0f);
    w.SetPrice4(9.0f);  // beyond the break count: not exported
    w.SetReorderLevel(20);
    w.SetPurchaseFlag(0);  // its one lot: PURCHASE.DAT record 4
    w.SetPurchaseHead(4);
    stock.Put(2, w);
    StockRecord kit = StockRecord::Empty();
    kit.SetStatus(0);
    kit.SetStockNumber("KIT-1");
    kit.SetDescription("BOLT KIT");
    kit.SetUnitCode('6');
    kit.SetTaxable('N');
    // A blank break count is exported as 0.
    kit.SetBreakCount(' ');
    kit.SetPrice1(19.99f);
    // Flag 0 makes the item an assembly, and its chain of components starts at record 2 of
    // UNIT.DAT.
    kit.SetAssemblyFlag(0);
    kit.SetComponentHead(2);
    stock.Put(5, kit);

    // The chain runs against the file order, record 2 and then record 1, so the expected rows come
    // out right only if the links are followed.
    auto units = dir_.OpenRecords("UNIT.DAT", ComponentRecord::kLength);
    ComponentRecord first = ComponentRecord::Empty();
    first.SetStatus(0);
    first.SetComponentNumber("AB-100");
    first.SetComponentSlot(2);
    first.SetQuantityRequired(3);
    first.SetNextFlag(0);
    first.SetNextLink(1);
    units.Put(2, first);
    ComponentRecord second = ComponentRecord::Empty();
    second.SetStatus(0);
    // BOLT has no stock record of its own; its row is still expected, with the number taken from
    // the component.
    second.SetComponentNumber("BOLT");
    second.SetQuantityRequired(4);
    second.SetPrevFlag(0);
    second.SetPrevLink(2);
    units.Put(1, second);

    auto lots = dir_.OpenRecords("PURCHASE.DAT", PurchaseRecord::kLength);
    PurchaseRecord lot = PurchaseRecord::Empty();
    lot.SetStatus(0);
    // In small letters on purpose: the export must give AB-100.
    lot.SetStockNumber("ab-100");
    lot.SetPurchaseDate(120126);
    lot.SetPurchaseQuantity(40);
    // Exact in binary and halfway between two cents, so it pins the rounding: 1.13 is expected.
    lot.SetPurchasePrice(1.125f);
    lot.SetStockSlot(2);
    lots.Put(4, lot);

    auto places = dir_.OpenRecords("LOCATE.DAT", LocationRecord::kLength);
    LocationRecord place = LocationRecord::Empty();
    place.SetStatus(0);
    place.SetStockNumber("AB-100");
    place.SetLocationText("SHELF 3");
    place.SetLocationQuantity(25);
    places.Put(1, place);

    auto invoices = dir_.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
    InvoiceRecord sale = InvoiceRecord::Empty();
    sale.SetStatus(0);
    sale.SetInvoiceNumber(8);
    sale.SetSaleDate(12212026);
    sale.SetSaleTotal(123.456);
    // Neither 0 nor 1, so it is the telephone number of the customer, whose record is number 3 in
    // the next line.
    sale.SetCustomerKind(2125551234.0);
    sale.SetCustomerSlot(3);
    sale.SetCustomerName("JOHN \"J\" O'BRIEN, JR");
    invoices.Put(2, sale);
    // CustomerKind and CustomerSlot stay as Empty() leaves them, which must read as a cash sale
    // with no slot.
    InvoiceRecord cash = InvoiceRecord::Empty();
    cash.SetStatus(0);
    cash.SetInvoiceNumber(7);
    // January 5, 2026: the number has seven digits because the month has no leading zero.
    cash.SetSaleDate(1052026);
    cash.SetSaleTotal(5);
    cash.SetCustomerName("CASH CUSTOMER");
    invoices.Put(1, cash);

    auto year = dir_.OpenRecords("Y2026.DAT", DayTotalsRecord::kLength);
    DayTotalsRecord day = DayTotalsRecord::Empty();
    day.SetDayStatus(0);
    day.SetDaySales(100);
    day.SetDayTax(6);
    day.SetDayTotal(106);
    year.Put(DayRecordNumber("12", 21, LeapFlag(2026)), day);
    // The copy keeps status 0, so March 1 counts as stored too. It is written after December 21
    // but must be exported before it.
    DayTotalsRecord march = day;
    march.SetDaySales(0.5f);
    march.SetDayTax(0.03f);
    march.SetDayTotal(0.53f);
    year.Put(DayRecordNumber("03", 1, LeapFlag(2026)), march);

    auto people = dir_.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
    // Record 1 stays free, so the number column must show 2.
    people.Put(2, SalespersonRecord::InUse("ANN LEE"));

    auto company = dir_.OpenRecords(kCompanyFileName, CompanyRecord::kLength);
    CompanyRecord firm = CompanyRecord::Empty();
    firm.SetCompanyName("SMITH & SONS, HARDWARE");
    firm.SetCompanyStreet("12 ELM ST");
    firm.SetCompanyCity("DAYTON");
    firm.SetCompanyState("OH");
    firm.SetCompanyZip("45402");
    firm.SetCompanyPhone("(937) 555-0100");
    company.Put(1, firm);
  }

  // Must stay declared before dir_: members are made in this order, and dir_ takes its path from
  // tmp_.
  TempFolder tmp_;
  DataDir dir_;
};

TEST_F(Export, EveryKindOfRecordAsLiteralCsv) {
  const auto out = tmp_.path() / "csv";
  const auto files = ExportInstallation(dir_, out);
  const std::map<std::string, std::string> expected = {
      {"customers.csv",
       "slot,telephone,last_name,first_name,street,city,state,zip\r\n"
       "3,(212) 555-1234,\"O'BRIEN, JR\",\"JOHN \"\"J\"\"\",1 MAIN ST,M\xC3\x9C"
       "NCHEN,IL,62701\r\n"
       "12,,BAKER,ANN,,,,\r\n"},
      {"stock_items.csv",
       "stock_number,description,unit,taxable,reorder_level,assembly,break_count,price_1,"
       "break_1,price_2,break_2,price_3,break_3,price_4,break_4,price_5,on_hand\r\n"
       "AB-100,\"WIDGET, LARGE\",POUND,Y,20,N,2,2.50,10,2.25,50,2.00,,,,,40\r\n"
       "KIT-1,BOLT KIT,ASSEMBLY,N,0,Y,0,19.99,,,,,,,,,0\r\n"},
      {"purchase_lots.csv",
       "stock_number,purchase_date,quantity,unit_cost\r\n"
       "AB-100,2026-12-01,40,1.13\r\n"},
      {"locations.csv", "stock_number,location,quantity\r\nAB-100,SHELF 3,25\r\n"},
      {"components.csv",
       "assembly,component,quantity_required\r\nKIT-1,AB-100,3\r\nKIT-1,BOLT,4\r\n"},
      {"invoices.csv",
       "invoice_number,date,customer,telephone,customer_slot,customer_name,total\r\n"
       "7,2026-01-05,cash,,,CASH CUSTOMER,5.00\r\n"
       "8,2026-12-21,by telephone,(212) 555-1234,3,\"JOHN \"\"J\"\" O'BRIEN, JR\",123.46\r\n"},
      {"day_totals.csv",
       "date,sales,tax,total\r\n2026-03-01,0.50,0.03,0.53\r\n2026-12-21,100.00,6.00,106.00\r\n"},
      {"salespersons.csv", "number,name\r\n2,ANN LEE\r\n"},
      {"company.csv",
       "name,street,city,state,zip,telephone\r\n"
       "\"SMITH & SONS, HARDWARE\",12 ELM ST,DAYTON,OH,45402,(937) 555-0100\r\n"},
  };
  // The equal sizes, together with the look-up of each name below, show that no file is missing or
  // extra.
  ASSERT_EQ(files.size(), expected.size());
  for (const ExportedFile& file : files) {
    ASSERT_TRUE(expected.count(file.name)) << file.name;
    EXPECT_EQ(FileText(out / file.name), expected.at(file.name)) << file.name;
  }
}

// LOCATE.DAT is read after several other tables are already built. That the output folder does not
// even exist afterwards shows that reading is finished before anything is created.
TEST_F(Export, AMissingRecordFileWritesNothing) {
  std::filesystem::remove(dir_.PathOf("LOCATE.DAT"));
  const auto out = tmp_.path() / "csv";
  EXPECT_THROW(ExportInstallation(dir_, out), FileNotFound);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(Export, SetupNamesEachFileWithItsRowsAndKeepsTheDataFolderClean) {
  SetupCommand command;
  command.mode = SetupMode::Export;
  command.dir = dir_.root().string();
  command.out = (tmp_.path() / "csv").string();
  std::ostringstream out, err;
  EXPECT_EQ(RunSetupCommand(command, out, err), 0) << err.str();
  // The start of the printed path differs from run to run, so just its end is looked for. The two
  // counts cover both the plural and the singular wording.
  EXPECT_NE(out.str().find("csv/customers.csv: 2 rows\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("csv/company.csv: 1 row\n"), std::string::npos) << out.str();

  // The added "/." spells the data folder in another way, so comparing the two paths as plain text
  // would not be enough to refuse it.
  command.out = dir_.root().string() + "/.";
  std::ostringstream out2, err2;
  EXPECT_EQ(RunSetupCommand(command, out2, err2), 1);
  EXPECT_EQ(err2.str(),
            "setup: the CSV files go into a folder of their own, not into the data folder\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.PathOf("customers.csv")));
}

}  // namespace
}  // namespace shelfward
