// sale_fixture DIR: stocks an installation for the point-of-sale terminal test. Two items with
// lots (BOLT with price breaks at 10 and 50, NUT below its reorder level after a sale), sales
// person 1 and the company record. Built with the tests only.
#include <cstdio>
#include <exception>

#include "company/company_record.h"
#include "console/script_backend.h"
#include "sale/sale_test_files.h"
#include "salesperson/salesperson_record.h"
#include "stock/stock_store.h"

using namespace shelfward;

namespace {

StockRecord Item(const char* description, float price1, char breaks, float reorder) {
  StockRecord r = StockRecord::Empty();
  r.SetDescription(description);
  r.SetUnitCode('1');
  r.SetTaxable('Y');
  r.SetPrice1(price1);
  r.SetBreakCount(breaks);
  r.SetReorderLevel(reorder);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sale_fixture DIR\n");
    return 2;
  }
  try {
    const Installation inst{DataDir(argv[1]), Capacities{}};
    ScriptBackend backend;
    Console con(backend);
    StockStore store(inst);
    std::int64_t bolt = 0, nut = 0;
    StockRecord b = Item("HEX BOLT 1/4 INCH", 0.5f, '2', 5);
    b.SetBreak1(10);
    b.SetPrice2(0.4f);
    b.SetBreak2(50);
    b.SetPrice3(0.3f);
    store.AddItem("BOLT-14", b, bolt);
    store.AddLot(bolt, "BOLT-14", 30126, 40, 0.2f);
    store.AddLot(bolt, "BOLT-14", 20126, 20, 0.2f);
    store.AddItem("NUT-14", Item("HEX NUT 1/4 INCH", 0.25f, '0', 10), nut);
    store.AddLot(nut, "NUT-14", 110126, 12, 0.1f);

    RecordFile salesmen = inst.dir.OpenRecords(kSalespersonFileName, SalespersonRecord::kLength);
    salesmen.Put(1, SalespersonRecord::InUse("PAT MORGAN"));
    RecordFile company = inst.dir.OpenRecords(kCompanyFileName, CompanyRecord::kLength);
    company.Put(1, testing::SampleCompany());
    std::printf("BOLT-14 in slot %lld, NUT-14 in slot %lld\n", static_cast<long long>(bolt),
                static_cast<long long>(nut));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sale_fixture: %s\n", e.what());
    return 1;
  }
  return 0;
}
