/*
 * Turns the sizes of a shop into limits and text, reads them back, and switches enlarged files in
 * so that an interruption leaves either the old shop or a change that can be completed. Settings
 * from a list or from the capacity file go through the same check, ApplySetting, before they reach
 * a Capacities. For a switch the caller first writes each NAME.new; the list file then marks the
 * change as made, and the renames follow. FinishCapacitySwitch later completes a switch whose list
 * is still there, or clears away new files that no list names.
 */
#include "store/installation.h"

#include <map>
#include <optional>
#include <string>

#include "values/errors.h"

namespace shelfward {

// The returned function owns its map, so it does not depend on caps afterwards.
JournalBounds InstallationJournalBounds(const Capacities& caps) {
  std::map<std::string, std::uint64_t, std::less<>> most;
  // The length is widened to 64 bits before multiplying: ten million records of, say, 500 bytes
  // make 5,000,000,000, more than 32 bits hold.
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    most[std::string(file.name)] =
        std::uint64_t{file.record_length} * static_cast<std::uint64_t>(file.records(caps));
  for (std::string_view name : kInstalledTextFiles) most[std::string(name)] = kMostTextBytes;
  return [most = std::move(most)](std::string_view name) -> std::optional<std::uint64_t> {
    if (auto it = most.find(name); it != most.end()) return it->second;
    // Year files are known by shape alone: Y, one to seven characters, then .DAT. Y.DAT itself,
    // with five characters, is too short, and the characters between are not checked.
    if (name.size() > 5 && name.size() <= 12 && name.front() == 'Y' && name.ends_with(".DAT"))
      return std::uint64_t{kInstalledYearRecordLength} * kInstalledYearRecords;
    return std::nullopt;
  };
}

}  // namespace shelfward

namespace shelfward {

// Each entry holds the name, the largest size and the reason shown when it is exceeded; the order
// is also that of the texts written below. For customers, 21,840 gives the prime 21,841, and
// 21,841 + 10,920 = 32,761 slots still fit. One customer more needs a prime above 21,845, which
// takes the slots past 32,767.
const CapacityKind kCapacityKinds[7] = {
    {"customers", 21840,
     "CUSTOMER.DAT's links are 16-bit record numbers, so its P + INT(P / 2) slots (P the "
     "smallest prime above the customers) stay within 32,767"},
    {"items", 32767, "records tied by 16-bit record numbers: at most 32,767 in one file"},
    {"lots", 32767, "records tied by 16-bit record numbers: at most 32,767 in one file"},
    {"locations", 32767, "records tied by 16-bit record numbers: at most 32,767 in one file"},
    {"components", 32767, "records tied by 16-bit record numbers: at most 32,767 in one file"},
    {"invoices", 10'000'000, "INVOICE.DAT holds at most 10,000,000 invoices"},
    {"salespersons", 999, "the sales-person editor's number entry has room for three digits"},
};

namespace {

// Tries divisors up to the square root; for the largest customer prime, 21,841, that ends at 147.
bool IsPrime(std::int64_t n) {
  if (n < 2) return false;
  for (std::int64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

// Also called just to check a name, with the result unused: it throws for an unknown one and lists
// the valid names.
const CapacityKind& KindNamed(std::string_view name) {
  for (const CapacityKind& kind : kCapacityKinds)
    if (kind.name == name) return kind;
  std::string names;
  for (const CapacityKind& kind : kCapacityKinds)
    names += (names.empty() ? "" : ", ") + std::string(kind.name);
  throw CapacityError("unknown capacity '" + std::string(name) + "' (the names are " + names + ")");
}

// Customers have no entry because their field holds a prime and not the count. Callers must deal
// with that name first and check the others with KindNamed, or they would use a null pointer.
int* FieldOf(Capacities& caps, std::string_view name) {
  if (name == "items") return &caps.StockSlots;
  if (name == "lots") return &caps.PurchaseSlots;
  if (name == "locations") return &caps.LocationSlots;
  if (name == "components") return &caps.ComponentSlots;
  if (name == "invoices") return &caps.InvoiceSlots;
  if (name == "salespersons") return &caps.SalespersonSlots;
  return nullptr;
}

std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

// "name=N" into `caps`; `seen` collects the names so that none is given twice.
void ApplySetting(Capacities& caps, std::string_view item, std::vector<std::string>& seen) {
  const auto eq = item.find('=');
  if (eq == std::string_view::npos)
    throw CapacityError("'" + std::string(item) + "' is not NAME=N");
  const std::string name = Trimmed(item.substr(0, eq));
  const std::string number = Trimmed(item.substr(eq + 1));
  const CapacityKind& kind = KindNamed(name);
  // The list of seen names spans the whole input, so a repeat on a later line of the file is
  // refused too.
  for (const std::string& s : seen)
    if (s == name) throw CapacityError("the capacity " + name + " is given twice");
  seen.push_back(name);
  std::int64_t n = 0;
  // At most twelve digits keep n below 10^12, far inside 64 bits. A longer number is refused as
  // not being whole, and so is an empty one.
  bool digits = !number.empty() && number.size() <= 12;
  for (char c : number) {
    if (c < '0' || c > '9') digits = false;
    if (digits) n = n * 10 + (c - '0');
  }
  if (!digits) throw CapacityError(name + "=" + number + ": the size is not a whole number");
  // A minus sign has already failed the digit check, so only zero can arrive here.
  if (n < 1) throw CapacityError(name + "=0: a shop holds at least one of each");
  if (n > kind.most)
    throw CapacityError(name + "=" + number + " is more than the " + std::to_string(kind.most) +
                        " the files allow: " + std::string(kind.why));
  // The range check has to come first, because WithCapacity narrows n to int without checking it.
  caps = WithCapacity(caps, name, n);
}

}  // namespace

std::int64_t CapacityOf(const Capacities& caps, std::string_view name) {
  KindNamed(name);
  // P - 1 is the largest count that leads to the prime P. Counts 97 to 100 all give 101, so a shop
  // set to 98 reports 100; setting 100 gives 101 again, so writing and rereading the sizes changes
  // nothing.
  if (name == "customers") return caps.CustomerPrimeSlots - 1;
  // The const_cast only lets FieldOf be shared; the field is read, not written.
  return *FieldOf(const_cast<Capacities&>(caps), name);
}

Capacities WithCapacity(Capacities caps, std::string_view name, std::int64_t n) {
  KindNamed(name);
  if (name == "customers") {
    // The search starts above n, so a prime n does not stand for itself: 101 customers give 103.
    std::int64_t p = n + 1;
    while (!IsPrime(p)) ++p;
    caps.CustomerPrimeSlots = static_cast<int>(p);
  } else {
    *FieldOf(caps, name) = static_cast<int>(n);
  }
  return caps;
}

Capacities ApplyCapacityList(Capacities caps, std::string_view list) {
  std::vector<std::string> seen;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    // An empty list or a trailing comma yields an empty item, which ApplySetting refuses for lack
    // of an equals sign.
    ApplySetting(caps,
                 list.substr(start, comma == std::string_view::npos ? list.npos : comma - start),
                 seen);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return caps;
}

Capacities ReadCapacities(const DataDir& dir) {
  if (!dir.Exists(kCapacityFileName)) return Capacities{};
  std::vector<std::string> lines;
  try {
    lines = dir.ReadLines(kCapacityFileName);
  } catch (const FileNotFound&) {
    // The file can disappear between the check and the reading; that counts as no file, hence the
    // default sizes.
    return Capacities{};
  }
  // Starts from the defaults, so a capacity the file does not name keeps its default size.
  Capacities caps;
  std::vector<std::string> seen;
  int number = 0;
  for (const std::string& line : lines) {
    // Blank lines are counted as well, so that the number in an error message is the line's place
    // in the file.
    ++number;
    if (Trimmed(line).empty()) continue;
    try {
      ApplySetting(caps, line, seen);
    } catch (const CapacityError& e) {
      throw CapacityError(std::string(kCapacityFileName) + " in " + dir.root().string() +
                          ", line " + std::to_string(number) + ": " + e.what());
    }
  }
  return caps;
}

// Writes the NAME=N lines that ReadCapacities takes back.
std::string CapacityText(const Capacities& caps) {
  std::string text;
  for (const CapacityKind& kind : kCapacityKinds)
    text += std::string(kind.name) + "=" + std::to_string(CapacityOf(caps, kind.name)) + "\r\n";
  return text;
}

std::string CapacitySummary(const Capacities& caps) {
  std::string text;
  for (const CapacityKind& kind : kCapacityKinds)
    text += (text.empty() ? "" : ", ") + std::string(kind.name) + "=" +
            std::to_string(CapacityOf(caps, kind.name));
  return text;
}

namespace {

std::string NewName(std::string_view name) { return std::string(name) + ".new"; }

// Renames every listed NAME.new still there over NAME, makes it durable, removes the list.
void FinishSwitch(const DataDir& dir, const std::vector<std::string>& names) {
  // A name whose .new is gone was renamed by an earlier try, so the function can be run again
  // after stopping anywhere.
  for (const std::string& name : names)
    if (dir.Exists(NewName(name))) dir.files().Rename(dir.PathOf(NewName(name)), dir.PathOf(name));
  // The renames must be durable before the list goes. In the other order a crash could leave old
  // and new files mixed, with no list to finish from.
  dir.files().SyncFolder(dir.root());
  dir.Remove(kSwitchListName);
}

}  // namespace

void SwitchInNewFiles(const DataDir& dir, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += name + "\r\n";
  dir.files().SyncFolder(dir.root());  // every NAME.new is in the folder before the list names it
  try {
    // The moment of change: until the list stands under its name the old files count, afterwards
    // the new ones do.
    dir.ReplaceWhole(kSwitchListName, list);
  } catch (...) {
    // The call can fail after the list is already in place. The change then counts as made and the
    // renames must go on.
    if (!CapacitySwitchPending(dir)) throw;  // the change has not happened
  }
  // From here on the change has happened: a step that fails is tried once more, and what is
  // still not done is finished by the next start.
  try {
    FinishSwitch(dir, names);
  } catch (const std::exception&) {
    try {
      FinishSwitch(dir, names);
    } catch (const std::exception& e) {
      throw DiskError(std::string("the shop is grown, but not every file was switched in (") +
                      e.what() + "); the next start of setup or of a program finishes it");
    }
  }
}

bool CapacitySwitchPending(const DataDir& dir) { return dir.Exists(kSwitchListName); }

bool FinishCapacitySwitch(const DataDir& dir) {
  if (CapacitySwitchPending(dir)) {
    std::vector<std::string> names;
    // The names come from the list and not from the caller, so a later start can finish a switch
    // it knows nothing else about.
    for (const std::string& line : dir.ReadLines(kSwitchListName))
      if (!Trimmed(line).empty()) names.push_back(Trimmed(line));
    FinishSwitch(dir, names);
    return true;
  }
  // With no list the change never happened and the old files are still the shop. The .new files,
  // the list's own among them, are remains of a try that stopped early.
  std::vector<std::string> leftovers{NewName(kCapacityFileName), NewName(kSwitchListName)};
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    leftovers.push_back(NewName(file.name));
  bool removed = false;
  for (const std::string& name : leftovers)
    if (dir.Exists(name)) {
      dir.files().Remove(dir.PathOf(name));
      removed = true;
    }
  if (removed) dir.files().SyncFolder(dir.root());
  return false;
}

}  // namespace shelfward
