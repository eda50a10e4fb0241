// tills_fixture: the shop of the real-till test (tills_tmux_test.sh) and its customer check.
//
//   tills_fixture stock DIR START NUMBER...
//       stocks the folder shop DIR: each NUMBER an item of its own (the n-th priced n dollars,
//       not taxed, no price breaks, no reorder level) with one lot of START; sales person 1 and
//       the company record.
//   tills_fixture find DIR FILE
//       in the shop DIR (a folder or a till of a database shop), each line of FILE, "PHONE LAST
//       FIRST" (a customer kept by telephone) or "- LAST FIRST" (one kept by name), must be
//       found by its key from its home slot with that name, and listed in the name index. Prints
//       each customer that is not; ends with status 1 when any is not.
// Built with the tests only.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "company/company_record.h"
#include "customers/customer_index.h"
#include "customers/customer_store.h"
#include "customers/customer_test_files.h"
#include "sale/sale_test_files.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_store.h"
#include "store/database/database_shop.h"
#include "store/installation.h"
#include "values/bytes.h"

using namespace shelfward;

namespace {

int Stock(const std::filesystem::path& folder, float start, int count, char** numbers) {
  const Installation inst{DataDir(folder), ReadCapacities(DataDir(folder))};
  StockStore store(inst);
  for (int i = 0; i < count; ++i) {
    StockRecord r = StockRecord::Empty();
    r.SetDescription("TILL ITEM " + std::to_string(i + 1));
    r.SetUnitCode('1');
    r.SetTaxable('N');
    r.SetPrice1(static_cast<float>(i + 1));
    r.SetBreakCount('0');
    r.SetReorderLevel(0);
    std::int64_t slot = 0;
    if (store.AddItem(numbers[i], r, slot) != StoreResult::Done ||
        store.AddLot(slot, numbers[i], 10126, start, 0.5f) != StoreResult::Done) {
      std::fprintf(stderr, "tills_fixture: %s not stored\n", numbers[i]);
      return 1;
    }
  }
  RecordFile salesmen = inst.dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
  salesmen.Put(1, SalespersonRecord::InUse("PAT MORGAN"));
  RecordFile company = inst.dir.OpenRecords(kCompanyFileName, CompanyRecord::kLength);
  company.Put(1, testing::SampleCompany());
  return 0;
}

int Find(const std::filesystem::path& folder, const std::string& list) {
  const DataDir dir = OpenShopFolder(folder);
  const Installation inst{dir, ReadCapacities(dir)};
  CustomerStore store(inst);
  const RecordFile& index = store.Index(CustomerIndexKind::Name);
  std::set<std::int64_t> by_name;
  for (std::int64_t n = 2; n <= IndexCount(index); ++n)
    if (IndexEntryUsed(index, n)) by_name.insert(IndexEntrySlot(index, n));
  std::ifstream in(list);
  std::string phone, last, first;
  int found = 0, lost = 0;
  while (in >> phone >> last >> first) {
    const CustomerKey key = phone == "-" ? testing::NameKey(inst.caps, last, first)
                                         : testing::PhoneKey(inst.caps, std::stod(phone));
    std::int64_t slot = key.home;
    std::string fault;
    if (store.Find(key, slot) != SeekResult::RecordFound) {
      fault = "not found by its key";
    } else {
      const CustomerRecord r = store.Read(slot);
      if (TrimRight(r.LastName()) != last || TrimRight(r.FirstName()) != first)
        fault = "found as " + TrimRight(r.FirstName()) + " " + TrimRight(r.LastName());
      else if (!by_name.count(slot))
        fault = "not in the name index";
    }
    if (fault.empty()) {
      ++found;
    } else {
      ++lost;
      std::cout << "customer " << phone << " " << last << " " << first << ": " << fault << "\n";
    }
  }
  std::cout << found << " customers found, " << lost << " not\n";
  return lost == 0 && found > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stock" && argc >= 5) return Stock(argv[2], std::stof(argv[3]), argc - 4, argv + 4);
    if (mode == "find" && argc == 4) return Find(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: tills_fixture stock DIR START NUMBER...\n"
                 "       tills_fixture find DIR FILE\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tills_fixture: %s\n", e.what());
    return 1;
  }
}
