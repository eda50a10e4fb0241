/*
 * Fills a small shop and offers, by name, operations that each write to such a shop.
 * MakeCheckTemplate has to come first for the WritingOperations table: its entries look up the
 * customers and the items A1, B2 and C3 stored there, without checking that they exist. Each entry
 * takes the installation as its argument and opens its own stores and files, so the tables hold no
 * state of a shop. WritingOperationNamed searches both tables.
 */
#include "setup/testing/writing_operations.h"

#include <gtest/gtest.h>

#include "company/firmcard.h"
#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_index.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "customers/customer_store.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "ledger/year_file.h"
#include "sale/sale.h"
#include "sale/sale_close.h"
#include "salesperson/reproll.h"
#include "salesperson/salesperson_record.h"
#include "setup/installation.h"
#include "stock/stock_store.h"
#include "store/operation.h"

namespace shelfward::testing {
namespace {

// Stores a customer the way customer entry does: a slot from its chain, the record, its entries.
std::int64_t AddCustomer(const Installation& inst, double phone, const std::string& last,
                         const std::string& first) {
  ScriptBackend backend;
  Console con(backend);
  RecordFile customers = inst.dir.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  // One value serves for the home slot, the seek and the record, so all three agree on the name.
  std::string key_last = last;
  // A customer with a phone is keyed by the phone, and the names given to the seek are then blank;
  // phone 0 means keyed by last name.
  std::int64_t home =
      phone != 0 ? CustomerKeySlot(inst.caps, phone) : CustomerHomeSlot(inst.caps, key_last);
  // Starts at the home slot and is used afterwards as the place found, which may be another one
  // when the home slot is taken.
  std::int64_t slot = home;
  // NoRecord is the good result when adding: the key must not be in the file yet.
  EXPECT_EQ(
      SeekCustomerSlot(customers, inst.caps, phone != 0 ? "" : first, phone != 0 ? "" : key_last,
                       phone, slot, SeekMode::Add, IndexMoveFollower(inst.dir, inst.caps)),
      SeekResult::NoRecord);
  // Read back from the file and not begun from an empty image, so fields that are not set below
  // keep what the slot holds.
  CustomerRecord r = customers.Get<CustomerRecord>(slot);
  r.SetStatus(CustomerRecord::kUsed);
  r.SetLastName(key_last);
  r.SetFirstName(first);
  r.SetCity("DAYTON");
  r.SetState("OH");
  r.SetZipCode("45402");
  r.SetPhone(phone);
  // The home slot is stored even when the record lies elsewhere. The field has 16 bits.
  r.SetHomeSlot(static_cast<std::int16_t>(home));
  customers.Put(slot, r);
  // The index entries are made from the finished record and its final slot, so this comes last.
  AddIndexEntries(inst.dir, inst.caps, r, slot);
  return slot;
}

}  // namespace

// Three customers are keyed by phone and one by name, so that both kinds are there for the
// operations below.
void MakeCheckTemplate(const Installation& inst) {
  CreateInstallation(inst.dir, inst.caps, "2026");
  AddCustomer(inst, 2125551234, "", "");
  AddCustomer(inst, 2125551234 + 12, "", "");  // the same home slot: a chain of two
  AddCustomer(inst, 0, "BAKER", "ANN");
  AddCustomer(inst, 9375550100, "", "");
  ScriptBackend backend;
  Console con(backend);
  StockStore store(inst);
  for (const char* number : {"A1", "B2", "C3"}) {
    // Set by AddItem; the lots and locations that follow are attached to this slot.
    std::int64_t slot = 0;
    EXPECT_EQ(store.AddItem(number, StockRecord::Empty(), slot), StoreResult::Done);
    EXPECT_EQ(store.AddLot(slot, number, 10526, 5, 2.5f), StoreResult::Done);
    EXPECT_EQ(store.AddLot(slot, number, 10626, 7, 2.0f), StoreResult::Done);
    // The numbers of the two locations, 3 + 9, come to the same 12 as those of the two lots, 5 +
    // 7.
    EXPECT_EQ(store.AddLocations(slot, number, {{"SHELF 1", 3}, {"BACK", 9}}), StoreResult::Done);
  }
  auto a1 = store.FindItem("A1");
  auto b2 = store.FindItem("B2");
  // B2 becomes a component of A1, so deleting A1 or making it a plain item has a component to deal
  // with.
  EXPECT_EQ(store.AddComponents(a1->slot, {{"B2", b2->slot, 2}}), StoreResult::Done);
  RecordFile invoices = inst.dir.OpenRecords("INVOICE.DAT", InvoiceRecord::kLength);
  for (int n : {1, 2}) {
    InvoiceRecord r = InvoiceRecord::Empty();
    r.SetStatus(0);
    r.SetInvoiceNumber(1000 + n);
    invoices.Put(n, r);
  }
  // The counter must agree with the last invoice stored above: records 1 and 2 carry numbers 1001
  // and 1002.
  inst.dir.ReplaceSettingLine("INVOICE.INI", " 1002");
}

const std::vector<WritingOperation>& WritingOperations() {
  // Being static, it can be used in the lambdas below without a capture, and it is still there
  // when they run after this function has returned.
  static const double phone = 2125551234 + 24;  // the home slot of the template's chain of two
  // Makes a table entry from `body`: each run builds its own console and store. `body` is captured
  // by copy, because the parameter is gone by the time the entry runs.
  auto with_customers = [](const std::function<void(CustomerStore&, const DataDir&)>& body) {
    return [body](const Installation& inst) {
      ScriptBackend backend;
      Console con(backend);
      CustomerStore store(inst);
      body(store, inst.dir);
    };
  };
  auto with_stock = [](const std::function<void(StockStore&)>& body) {
    return [body](const Installation& inst) {
      ScriptBackend backend;
      Console con(backend);
      StockStore store(inst);
      body(store);
    };
  };
  // The lowest slot in use. The search has no upper limit, so the shop must hold at least one
  // customer.
  auto first_customer = [](CustomerStore& s) {
    std::int64_t slot = 1;
    while (s.Read(slot).IsFree()) ++slot;
    return slot;
  };
  static const std::vector<WritingOperation> ops = {
      {"customer add", with_customers([](CustomerStore& s, const DataDir& dir) {
         // One scope around Reserve and Add, committed once after both, makes the two steps a
         // single operation.
         OperationScope both(dir, {});
         CustomerKey key;
         key.phone = phone;
         key.home = CustomerKeySlot(s.caps(), key.phone);
         std::int64_t slot = key.home;
         s.Reserve(key, slot);
         CustomerRecord data = CustomerRecord::Empty();
         data.SetLastName("KING");
         s.Add(slot, key, data);
         both.Commit();
       })},
      {"customer change", with_customers([=](CustomerStore& s, const DataDir&) {
         // The lambda captures by copy, so first_customer stays usable after this function has
         // returned.
         const std::int64_t slot = first_customer(s);
         CustomerKey key;
         key.phone = s.Read(slot).Phone();
         CustomerRecord after = s.Read(slot);
         after.SetCity("BUFFALO");
         s.Change(slot, key, s.Read(slot), after);
       })},
      {"customer rename", with_customers([=](CustomerStore& s, const DataDir&) {
         // Passes over free slots and customers with a phone; in the template this stops at BAKER,
         // the one keyed by name.
         std::int64_t slot = 1;
         while (s.Read(slot).IsFree() || s.Read(slot).Phone() != 0) ++slot;
         CustomerRecord after = s.Read(slot);
         after.SetLastName("ZIMMER");
         s.Rename(slot, s.Read(slot), after);
       })},
      {"customer delete",
       with_customers([=](CustomerStore& s, const DataDir&) { s.Delete(first_customer(s)); })},
      {"stock item add", with_stock([](StockStore& s) {
         std::int64_t slot = 0;
         s.AddItem("D4", StockRecord::Empty(), slot);
       })},
      {"purchase lot add",
       with_stock([](StockStore& s) { s.AddLot(s.FindItem("B2")->slot, "B2", 10726, 3, 1.5f); })},
      {"stock item delete",
       with_stock([](StockStore& s) { s.DeleteItem(s.FindItem("A1")->slot); })},
      {"stock item change to a plain item", with_stock([](StockStore& s) {
         // A1 is the template's item with a component, so the change to a plain item has something
         // to undo.
         const auto a1 = s.FindItem("A1");
         s.ChangeItem(a1->slot, a1->item, false);
       })},
      {"locations add", with_stock([](StockStore& s) {
         // C3 already has SHELF 1 and BACK from the template; these two come on top.
         s.AddLocations(s.FindItem("C3")->slot, "C3", {{"TOP", 1}, {"FLOOR", 2}});
       })},
      {"first lot release", with_stock([](StockStore& s) {
         // The template gives B2 two lots, so front() has one to take.
         const auto b2 = s.FindItem("B2");
         s.ReleaseLot(b2->slot, s.Lots(b2->item).front().record);
       })},
      {"component add", with_stock([](StockStore& s) {
         // B2 is itself a component of A1, so this adds a second level below A1.
         s.AddComponents(s.FindItem("B2")->slot, {{"C3", s.FindItem("C3")->slot, 1}});
       })},
      {"close of a sale",
       [](const Installation& inst) {
         ScriptBackend backend;
         Console con(backend);
         StockStore store(inst);
         RecordFile invoices = inst.dir.OpenRecords(kInvoiceFileName, InvoiceRecord::kLength);
         Sale sale;
         sale.customer.first_name = "CASH CUSTOMER";
         SaleLine line;
         line.item_slot = store.FindItem("C3")->slot;
         line.quantity = 6;
         line.line_total = 15;
         sale.lines.push_back(line);
         // The number after the template's counter of 1002.
         sale.invoice_number = 1003;
         // Works on the lines, so it has to follow the last push_back and come before the close.
         CountTotals(sale);
         DayTotals day{100, 7.5f, 107.5f};
         CloseSale(inst, store, invoices, sale, "12-21-2026", day);
       }},
  };
  return ops;
}

// Kept apart from the table above: these entries use neither CustomerStore nor StockStore, and
// they need none of the template's customers or items.
const std::vector<WritingOperation>& ProgramWritingOperations() {
  static const std::vector<WritingOperation> ops = {
      {"reproll write",
       [](const Installation& inst) {
         RecordFile file = OpenSalespersonFile(inst.dir);
         WriteSalesperson(inst.dir, file, 2, SalespersonRecord::InUse("BOB"));
       }},
      {"firmcard write",
       [](const Installation& inst) {
         ScriptBackend backend;
         Console con(backend);
         // All keys are queued before RunFirmcard starts, since nobody types while it runs. After
         // the name, five fields are passed with ENTER alone, then Y is entered.
         backend.Type("N{ENTER}BOLT & NUT{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}Y{ENTER}");
         RunFirmcard(con, inst);
       }},
      {"year file creation", [](const Installation& inst) { CreateYearFile(inst.dir, "2027"); }},
  };
  return ops;
}

// Gives a copy of the entry's function. An unknown name is recorded as a test failure and gives an
// empty function, which throws std::bad_function_call if it is called.
std::function<void(const Installation&)> WritingOperationNamed(std::string_view what) {
  for (const auto* table : {&WritingOperations(), &ProgramWritingOperations()})
    for (const WritingOperation& o : *table)
      if (what == o.what) return o.run;
  ADD_FAILURE() << "no operation " << what;
  return {};
}

}  // namespace shelfward::testing
