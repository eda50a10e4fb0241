// Capacities as a setting of the installation (setup --capacity) and the growing of a shop
// (setup --grow): the settings read and refused, a new shop of the sizes asked for, every record
// found again and every reference to a slot still right after growing, and a crash at any change
// of a grow leaving the shop as it was or as grown.
#include "setup/grow.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "console/script_backend.h"
#include "customers/customer_file.h"
#include "customers/customer_keys.h"
#include "customers/customer_record.h"
#include "ledger/invoice_file.h"
#include "ledger/invoice_record.h"
#include "setup/check.h"
#include "setup/command_line.h"
#include "setup/demo.h"
#include "setup/installation.h"
#include "setup/modes.h"
#include "stock/stock_number.h"
#include "stock/stock_store.h"
#include "store/installation.h"
#include "store/testing/fault_test_kit.h"
#include "store/testing/test_kit.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

using testing::FileText;

TEST(CapacitySetting, ListsAreReadOrRefusedWithTheLimitNamed) {
  const Capacities grown = ApplyCapacityList({}, "customers=5000, items=9000,invoices=200000");
  EXPECT_EQ(grown.CustomerPrimeSlots, 5003);  // the smallest prime above 5000
  EXPECT_EQ(CapacityOf(grown, "customers"), 5002);
  EXPECT_EQ(grown.StockSlots, 9000);
  EXPECT_EQ(grown.InvoiceSlots, 200000);
  EXPECT_EQ(grown.PurchaseSlots, Capacities{}.PurchaseSlots);
  EXPECT_EQ(CapacityOf(Capacities{}, "customers"), 2002);  // today's shop: P = 2003
  const Capacities most =
      ApplyCapacityList({},
                        "customers=21840,items=32767,lots=32767,locations=32767,components=32767,"
                        "invoices=10000000,salespersons=999");
  EXPECT_EQ(most.CustomerPrimeSlots, 21841);
  EXPECT_LE(most.CustomerSlots(), 32767);

  const struct {
    const char* list;
    const char* said;
  } refused[] = {
      {"customers=21841", "21840"},
      {"items=32768", "32767"},
      {"lots=40000", "32767"},
      {"invoices=10000001", "10000000"},
      {"salespersons=1000", "999"},
      {"shelves=3", "unknown capacity 'shelves'"},
      {"items=12x", "not a whole number"},
      {"items=0", "at least one"},
      {"items=5,items=6", "twice"},
      {"items", "not NAME=N"},
  };
  for (const auto& r : refused) {
    try {
      ApplyCapacityList({}, r.list);
      ADD_FAILURE() << r.list << " was taken";
    } catch (const CapacityError& e) {
      EXPECT_NE(std::string(e.what()).find(r.said), std::string::npos)
          << r.list << ": " << e.what();
    }
  }
}

TEST(CapacitySetting, TheFileRoundTripsAndAMalformedOneNamesItself) {
  TempFolder folder("capacity-file");
  const DataDir dir(folder.path());
  EXPECT_EQ(ReadCapacities(dir), Capacities{});  // no file: today's capacities
  const Capacities caps = ApplyCapacityList({}, "customers=300,lots=25000,salespersons=120");
  dir.ReplaceWhole(kCapacityFileName, CapacityText(caps));
  EXPECT_EQ(ReadCapacities(dir), caps);
  EXPECT_NE(FileText(dir.PathOf(kCapacityFileName)).find("customers=306\r\n"), std::string::npos);

  dir.ReplaceWhole(kCapacityFileName, "items=4000\r\nlots=many\r\n");
  try {
    ReadCapacities(dir);
    ADD_FAILURE() << "a malformed file was read";
  } catch (const CapacityError& e) {
    EXPECT_NE(std::string(e.what()).find("CAPACITY.INI"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
  }
}

int RunSetup(const std::vector<std::string>& words, std::string* said = nullptr) {
  std::vector<std::string> args{"setup"};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  auto parsed = ParseSetupCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  int status = std::holds_alternative<int>(parsed)
                   ? std::get<int>(parsed)
                   : RunSetupCommand(std::get<SetupCommand>(parsed), out, err);
  if (said) *said = out.str() + err.str();
  return status;
}

TEST(SetupCapacity, MakesANewShopOfTheSizesAskedForAndRefusesWhatTheFilesCannotHold) {
  TempFolder folder("setup-capacity");
  const std::string shop = (folder.path() / "shop").string();
  std::string said;
  ASSERT_EQ(RunSetup({"--capacity", "customers=40,items=50,invoices=70", shop}, &said), 0) << said;
  const DataDir dir(shop);
  const Capacities caps = ReadCapacities(dir);
  EXPECT_EQ(caps.CustomerPrimeSlots, 41);
  EXPECT_EQ(std::filesystem::file_size(dir.PathOf("CUSTOMER.DAT")), 61u * 102);
  EXPECT_EQ(std::filesystem::file_size(dir.PathOf("CUSTNAME.INX")), 41u * 46);
  EXPECT_EQ(std::filesystem::file_size(dir.PathOf("STOCK.DAT")), 50u * 140);
  EXPECT_EQ(std::filesystem::file_size(dir.PathOf("INVOICE.DAT")), 70u * 77);
  EXPECT_EQ(CheckInstallation(dir, caps), std::vector<std::string>{});
  EXPECT_EQ(RunSetup({"--check", shop}, &said), 0) << said;  // the check reads the setting itself
  // Again with the same sizes: nothing to do; with others: refused, use --grow.
  EXPECT_EQ(RunSetup({"--capacity", "customers=40,items=50,invoices=70", shop}), 0);
  EXPECT_EQ(RunSetup({"--capacity", "items=60", shop}, &said), 1);
  EXPECT_NE(said.find("--grow"), std::string::npos) << said;

  // An old shop (no setting) stays without one under a plain setup.
  const std::string old = (folder.path() / "old").string();
  ASSERT_EQ(RunSetup({old}), 0);
  EXPECT_FALSE(DataDir(old).Exists(kCapacityFileName));
  EXPECT_EQ(RunSetup({"--capacity", "items=5000", old}, &said), 1);

  // Refused sizes create nothing, not even the folder.
  const std::string none = (folder.path() / "none").string();
  EXPECT_EQ(RunSetup({"--capacity", "customers=30000", none}, &said), 1);
  EXPECT_NE(said.find("21840"), std::string::npos) << said;
  EXPECT_FALSE(std::filesystem::exists(none));
}

// What a customer is, apart from where it lies.
std::string CustomerData(const CustomerRecord& r) {
  return std::string(r.bytes.begin() + CustomerRecord::kLastName, r.bytes.end());
}

// The demo shop (default capacities, customers, items with lots, locations and assemblies, a
// month of invoices), before and after growing it.
class GrownShop : public ::testing::Test {
 protected:
  void SetUp() override { MakeDemoShop(dir_, "06-15-2026"); }

  TempFolder folder_{"grow"};
  DataDir dir_{folder_.path()};
  ScriptBackend unseen_;
  Console con_{unseen_};
};

TEST_F(GrownShop, EveryCustomerItemAndReferenceIsFoundAgainAfterGrowing) {
  const Capacities now = ReadCapacities(dir_);
  // Before: every customer, the customer each invoice names, every item with its members.
  std::vector<CustomerRecord> customers;
  {
    const RecordFile f = dir_.OpenRecordsToRead(kCustomerFileName, CustomerRecord::kLength);
    for (std::int64_t s = 1; s <= f.Count(); ++s)
      if (const auto r = f.Get<CustomerRecord>(s); !r.IsFree()) customers.push_back(r);
  }
  std::map<std::int64_t, std::string> invoice_customer;  // invoice record -> customer's data
  {
    const RecordFile f = dir_.OpenRecordsToRead(kCustomerFileName, CustomerRecord::kLength);
    const RecordFile inv = dir_.OpenRecordsToRead(kInvoiceFileName, InvoiceRecord::kLength);
    for (std::int64_t n = 1; n <= inv.Count(); ++n)
      if (const auto i = inv.Get<InvoiceRecord>(n); i.Status() != 254 && i.CustomerSlot() > 0)
        invoice_customer[n] = CustomerData(f.Get<CustomerRecord>(i.CustomerSlot()));
  }
  struct ItemView {
    std::string data;
    std::vector<std::string> lots, places, parts;
  };
  auto view_items = [&](const Capacities& caps) {
    std::map<std::string, ItemView> items;
    const Installation inst{dir_, caps};
    StockStore store(inst);
    const RecordFile f = dir_.OpenRecordsToRead(kStockFileName, StockRecord::kLength);
    for (std::int64_t s = 1; s <= f.Count(); ++s) {
      const StockRecord r = f.Get<StockRecord>(s);
      if (r.Status() == 254) continue;
      const std::string number = TrimRight(r.StockNumber());
      const auto found = store.FindItem(number);
      EXPECT_TRUE(found && found->slot == s) << number << " not found by its number";
      ItemView v{std::string(r.bytes.begin() + 1, r.bytes.begin() + 101), {}, {}, {}};
      for (const Lot& l : store.Lots(r)) {
        EXPECT_EQ(l.data.StockSlotNumber(), s) << number;
        v.lots.emplace_back(l.data.bytes.begin() + 11, l.data.bytes.begin() + 43);
      }
      for (const Place& p : store.Locations(r)) {
        EXPECT_EQ(p.data.StockSlot(), s) << number;
        v.places.emplace_back(p.data.bytes.begin() + 11, p.data.bytes.begin() + 50);
      }
      for (const Part& p : store.Components(r)) {
        const auto part = store.ComponentItem(p.data);
        EXPECT_TRUE(part.has_value()) << number << ": a component leads to no item";
        if (part) v.parts.push_back(TrimRight(part->StockNumber()));
      }
      items[number] = v;
    }
    return items;
  };
  const auto items_before = view_items(now);
  ASSERT_GT(customers.size(), 20u);
  ASSERT_GT(invoice_customer.size(), 5u);

  std::string said;
  ASSERT_EQ(RunSetup({"--grow", "customers=5000,items=9000,lots=30000,invoices=60000",
                      folder_.path().string()},
                     &said),
            0)
      << said;
  const Capacities grown = ReadCapacities(dir_);
  EXPECT_EQ(grown.CustomerPrimeSlots, 5003);
  EXPECT_EQ(grown.StockSlots, 9000);
  EXPECT_EQ(CheckInstallation(dir_, grown), std::vector<std::string>{});
  EXPECT_FALSE(dir_.Exists(kSwitchListName));

  // Every customer by its key (telephone or name, as it was entered), with its index entries.
  RecordFile file = dir_.OpenRecords(kCustomerFileName, CustomerRecord::kLength);
  EXPECT_EQ(file.Count(), grown.CustomerSlots());
  for (const CustomerRecord& c : customers) {
    const bool by_phone = c.HomeSlot() < now.CustomerPrimeSlots;
    std::string last = by_phone ? "" : c.LastName();
    std::int64_t slot =
        by_phone ? CustomerHomeSlot(grown, c.Phone()) : CustomerHomeSlot(grown, last);
    ASSERT_EQ(
        SeekCustomerSlot(file, grown, Trim(c.FirstName()), last, c.Phone(), slot, SeekMode::Other),
        SeekResult::RecordFound)
        << c.LastName();
    EXPECT_EQ(CustomerData(file.Get<CustomerRecord>(slot)), CustomerData(c));
  }
  // Every invoice names the same customer as before.
  const RecordFile inv = dir_.OpenRecordsToRead(kInvoiceFileName, InvoiceRecord::kLength);
  EXPECT_EQ(inv.Count(), 60000);
  for (const auto& [n, data] : invoice_customer)
    EXPECT_EQ(CustomerData(file.Get<CustomerRecord>(inv.Get<InvoiceRecord>(n).CustomerSlot())),
              data)
        << "invoice record " << n;
  // Every item by its number, with the same lots, locations and components.
  const auto items_after = view_items(grown);
  ASSERT_EQ(items_after.size(), items_before.size());
  for (const auto& [number, v] : items_before) {
    const ItemView& w = items_after.at(number);
    EXPECT_EQ(w.data, v.data) << number;
    EXPECT_EQ(w.lots, v.lots) << number;
    EXPECT_EQ(w.places, v.places) << number;
    EXPECT_EQ(w.parts, v.parts) << number;
  }

  // Never smaller, never past the limits: refused, nothing changed.
  const auto snapshot = FolderSnapshot(folder_.path());
  EXPECT_EQ(RunSetup({"--grow", "items=8000", folder_.path().string()}, &said), 1);
  EXPECT_NE(said.find("never shrinks"), std::string::npos) << said;
  EXPECT_EQ(RunSetup({"--grow", "customers=22000", folder_.path().string()}, &said), 1);
  EXPECT_NE(said.find("21840"), std::string::npos) << said;
  EXPECT_EQ(FolderSnapshot(folder_.path()), snapshot);
}

// A grow cut by a crash (or failing) at any of its changes: the next start finds the shop as
// it was or as grown, and the check clean for the capacities it then reads.
TEST(GrowFaults, ACrashOrFailureAtAnyChangeLeavesTheShopAsItWasOrAsGrown) {
  TempFolder folder("grow-faults");
  const Capacities now = testing::CheckCapacities();
  const DataDir dir(folder.path());
  CreateInstallation(dir, now, "2026");
  {
    ScriptBackend unseen;
    Console con(unseen);
    const Installation inst{dir, now};
    StockStore store(inst);
    for (const char* number : {"A1", "B22", "C333"}) {
      std::int64_t slot = StockHomeSlot(number, now);
      StockRecord item = StockRecord::Empty();
      item.SetDescription(std::string("ITEM ") + number);
      ASSERT_EQ(store.AddItem(number, item, slot), StoreResult::Done);
    }
  }
  const Capacities grown = ApplyCapacityList(now, "items=23,lots=14,customers=20");
  FaultReport report = RunFaultTests(
      Installation{dir, now},
      [&](const Installation& inst) { GrowInstallation(inst.dir, now, grown); },
      {.check = [&](const Installation& inst) {
        // The small shop before has no setting of its own; grown, it has one.
        return CheckInstallation(
            inst.dir, inst.dir.Exists(kCapacityFileName) ? ReadCapacities(inst.dir) : now);
      }});
  EXPECT_GT(report.changes, 20);
  for (const auto& tally : report.tallies) {
    EXPECT_GT(tally.before, 0) << FaultKindName(tally.kind);
    // Once the switch list is written nothing needs room: a full disk never cuts a grow after it.
    if (tally.kind != FaultKind::DiskFull) {
      EXPECT_GT(tally.after, 0) << FaultKindName(tally.kind);
    }
  }
}

}  // namespace
}  // namespace shelfward
