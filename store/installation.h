// The files of an installation as the store knows them: every file an operation may write and
// the most bytes each may hold with the installation's capacities. The journal's bounds are read
// from here (a start refuses a journal that names anything else), so every program checks its
// journal without knowing the records. Each record's owner keeps its layout; setup, which makes
// the files, checks at compile time that this list agrees with every owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/capacities.h"
#include "store/files.h"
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

// --- The installation's capacities -------------------------------------------------------
//
// CAPACITY.INI holds them, one line "name=N" each (CR LF), written by setup; a folder without it
// has the capacities of Capacities{}, so a shop made before the file existed keeps its sizes.
// The names and what N counts:
//   customers      customers the shop holds: the keyed scheme's P is the smallest prime above
//                  N (the indexes hold P - 1 entries), CUSTOMER.DAT has P + INT(P / 2) slots
//   items          records of STOCK.DAT and STOCK.INX
//   lots           records of PURCHASE.DAT
//   locations      records of LOCATE.DAT
//   components     records of UNIT.DAT
//   invoices       records of INVOICE.DAT
//   salespersons   sales-person numbers (records of SALESMAN.DAT)
inline constexpr std::string_view kCapacityFileName = "CAPACITY.INI";

// A capacity setting that cannot be used: a malformed CAPACITY.INI or command-line list, or a
// size outside what the record formats allow. what() says which and why.
class CapacityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One kind of capacity: its name, the most the record formats allow and why.
struct CapacityKind {
  std::string_view name;
  std::int64_t most;
  std::string_view why;  // the limit's reason, for the refusal
};
extern const CapacityKind kCapacityKinds[7];

// The value of one kind in `caps` (customers: P - 1) and the capacities with it set to `n`
// (customers: P becomes the smallest prime above n). Unknown name: CapacityError.
std::int64_t CapacityOf(const Capacities& caps, std::string_view name);
Capacities WithCapacity(Capacities caps, std::string_view name, std::int64_t n);

// "NAME=N[,NAME=N...]" applied to `caps`; CapacityError for an unknown name, a name given twice,
// a number that is not a whole number, or a size below 1 or above the kind's limit (the message
// names the limit and its reason).
Capacities ApplyCapacityList(Capacities caps, std::string_view list);

// The capacities of the installation in `dir`: CAPACITY.INI when it is there, otherwise the
// defaults. CapacityError naming the file when it is malformed or outside the limits; DiskError
// when it cannot be read. Every program and every setup mode reads its capacities here, after
// FinishCapacitySwitch.
Capacities ReadCapacities(const DataDir& dir);
// CAPACITY.INI's text for `caps`: every kind, one line each, CR LF.
std::string CapacityText(const Capacities& caps);
// The same on one line for people: "customers=2002, items=4000, ...".
std::string CapacitySummary(const Capacities& caps);

// --- Switching in files made whole beside the old ones -------------------------------------
//
// A change of capacities builds every file it changes as NAME.new beside NAME (store/new_file.h,
// NewFile::Keep), CAPACITY.INI.new among them. SwitchInNewFiles then writes the list of their
// names to CAPACITY.SWP (itself made whole first): from that moment the change has happened.
// It renames each NAME.new over NAME, makes the renames durable and removes the list. A start
// after a crash (FinishCapacitySwitch, under the folder's lock, before anything else is read)
// finds the list and finishes the renames; without the list the *.new files are leftovers of a
// change that never happened and are removed, so the folder is as it was before it began.
inline constexpr std::string_view kSwitchListName = "CAPACITY.SWP";

// Switches in NAME.new for every name in `names` (each must be complete and flushed).
void SwitchInNewFiles(const DataDir& dir, const std::vector<std::string>& names);
// Finishes a switch a crash cut short, or removes the leftovers of a change that never reached
// it (NAME.new of every installed record file and of CAPACITY.INI). Returns whether a switch was
// finished. The caller holds the folder as its writer.
bool FinishCapacitySwitch(const DataDir& dir);
// Whether a switch was cut short in `dir` (for a reader that may not finish it).
bool CapacitySwitchPending(const DataDir& dir);

}  // namespace shelfward
