// The store's test kit, header only:
//
//   SmallCapacities()     files of a few records, so that probing, wrapping and a full file are
//                         easy to reach and each fault run copies little
//   CheckCapacities()     the installation of the integrity check's tests and fuzz target
//   ArchiveCapacities()   the installations the backup, restore and export tests copy whole
//   FileText(path)        a whole file's bytes
//   TestInstallation      a data folder of the test's own (removed at its end) and an
//                         installation on it with the given capacities
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "store/capacities.h"
#include "store/files.h"
#include "values/testing/temp_folder.h"

namespace shelfward::testing {

inline Capacities SmallCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 6,  // 9 customer slots
      .PurchaseSlots = 12,
      .LocationSlots = 10,
      .ComponentSlots = 10,
      .InvoiceSlots = 5,
      .SalespersonSlots = 9,
  };
}

// The check's fuzz corpus is made for these values: changing one makes its inputs mean other
// files.
inline Capacities CheckCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 13,
      .PurchaseSlots = 10,
      .LocationSlots = 10,
      .ComponentSlots = 10,
      .InvoiceSlots = 6,
      .SalespersonSlots = 9,
  };
}

inline Capacities ArchiveCapacities() {
  return Capacities{
      .StockSlots = 7,
      .CustomerPrimeSlots = 11,
      .PurchaseSlots = 5,
      .LocationSlots = 4,
      .ComponentSlots = 3,
      .InvoiceSlots = 4,
      .SalespersonSlots = 3,
  };
}

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TestInstallation {
  explicit TestInstallation(Capacities caps = {}, std::string_view name = "shelfward")
      : folder(name), inst{DataDir(folder.path()), caps} {}
  TestInstallation(const TestInstallation&) = delete;
  TestInstallation& operator=(const TestInstallation&) = delete;

  TempFolder folder;  // first: `inst` names it
  Installation inst;
};

}  // namespace shelfward::testing
