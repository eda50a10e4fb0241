// The files of an installation as the store knows them: every file an operation may write and
// the most bytes each may hold with the installation's capacities. The journal's bounds are read
// from here (a start refuses a journal that names anything else), so every program checks its
// journal without knowing the records. Each record's owner keeps its layout; setup, which makes
// the files, checks at compile time that this list agrees with every owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/capacities.h"
#include "store/journal.h"

namespace shelfward {

// A pre-formatted record file: its name, its record length and the records it holds.
struct InstalledRecordFile {
  std::string_view name;
  std::size_t record_length;
  std::int64_t (*records)(const Capacities& caps);
};

inline constexpr InstalledRecordFile kInstalledRecordFiles[] = {
    {"STOCK.DAT", 140, [](const Capacities& c) -> std::int64_t { return c.StockSlots; }},
    {"STOCK.INX", 20, [](const Capacities& c) -> std::int64_t { return c.StockSlots; }},
    {"CUSTOMER.DAT", 102, [](const Capacities& c) -> std::int64_t { return c.CustomerSlots(); }},
    {"CUSTNAME.INX", 46, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"CUSTCITY.INX", 24, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"CUSTSTAT.INX", 11, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"CUSTZIP.INX", 18, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"CUSTPHON.INX", 14, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"CUSTREC.INX", 10, [](const Capacities& c) -> std::int64_t { return c.CustomerPrimeSlots; }},
    {"PURCHASE.DAT", 67, [](const Capacities& c) -> std::int64_t { return c.PurchaseSlots; }},
    {"LOCATE.DAT", 75, [](const Capacities& c) -> std::int64_t { return c.LocationSlots; }},
    {"UNIT.DAT", 34, [](const Capacities& c) -> std::int64_t { return c.ComponentSlots; }},
    {"INVOICE.DAT", 77, [](const Capacities& c) -> std::int64_t { return c.InvoiceSlots; }},
    {"COMPANY.DAT", 140, [](const Capacities&) -> std::int64_t { return 1; }},
    {"SALESMAN.DAT", 101, [](const Capacities& c) -> std::int64_t { return c.SalespersonSlots; }},
};

// The year sales files: "Y", the year's text as SALES.INI holds it, ".DAT"; one record a day.
inline constexpr std::size_t kInstalledYearRecordLength = 25;
inline constexpr std::int64_t kInstalledYearRecords = 366;

// The text files an operation may write (the settings and the menus), each at most this long.
inline constexpr std::string_view kInstalledTextFiles[] = {
    "INVOICE.INI",  "TAX.INI",      "OPENPAGE.INI", "SALES.INI",
    "MAINMENU.DAT", "CUSTMENU.DAT", "STOKMENU.DAT", "SALEMENU.DAT",
};
inline constexpr std::uint64_t kMostTextBytes = 64 << 10;

// Whether `name` is one of the text files.
constexpr bool IsInstalledTextFile(std::string_view name) {
  for (std::string_view text : kInstalledTextFiles)
    if (text == name) return true;
  return false;
}

// The files of an installation of `caps` an operation may write and the most bytes each may
// hold: every record file at its capacity (the year files too), the settings and menu files at
// kMostTextBytes.
JournalBounds InstallationJournalBounds(const Capacities& caps);

}  // namespace shelfward
