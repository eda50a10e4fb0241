#include "salesperson/reproll.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "forms/dialogue.h"
#include "store/operation.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

std::string_view Title(EntryMode s) {
  switch (s) {
    case EntryMode::Add:
      return "                ADD SALESMAN DATA ENTRY";
    case EntryMode::Change:
      return "             MODIFY SALESMAN DATA ENTRY";
    case EntryMode::Delete:
      break;
  }
  return "             DELETE SALESMAN DATA ENTRY";
}

// The number shown in prompts and messages: leading blank, digits, trailing blank.
std::string Printed(int n) { return SingleToText(static_cast<float>(n)) + " "; }

void Blank(Console& con, int row, int col, int width) {
  con.ShowAt(row, col, std::string(static_cast<std::size_t>(width), ' '));
}

// Nearest whole number, a half going to the even neighbour.
std::int64_t RoundHalfEven(double v) {
  double whole = std::floor(v);
  double rest = v - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return static_cast<std::int64_t>(whole);
}

// Asks for a sales-person number until one lies in 1..SalespersonSlots; returns it rounded.
// The add screen asks again in place; modify and delete clear the screen and start over.
std::int64_t EnterNumber(Console& con, const Capacities& caps, EntryMode screen) {
  const int slots = caps.SalespersonSlots;
  for (;;) {
    con.ShowAt(5, 1, Title(screen));
    con.ShowAt(7, 1, "ENTER SALESMAN NUMBER (1 TO " + Printed(slots) + "): ");
    if (screen == EntryMode::Add) Blank(con, 7, 37, 16);
    // Letters are refused with "Redo from start" on row 8 and the number asked again here.
    double value = AskNumberAt(con, 7, 37, "", false, NumberKind::Single, {8, 1});
    if (value >= 1 && value <= slots) return RoundHalfEven(value);

    con.ShowAt(8, 1, "INVALID NUMBER-ENTER A NUMBER 1 TO " + Printed(slots));
    con.Pause(5);
    if (screen == EntryMode::Add) {
      Blank(con, 8, 1, 48);
      Blank(con, 7, 1, 48);
    } else {
      Blank(con, 8, 1, 38);
      con.ClearScreen();
    }
  }
}

void ShowMenu(Console& con) {
  con.ClearScreen();
  con.ShowAt(1, 20, "SALES PERSON DATA ENTRY MENU");
  con.ShowAt(3, 1, "CODE      FUNCTION");
  con.ShowAt(4, 1, "1-      ADD A SALESMAN");
  con.ShowAt(5, 1, "2-      MODIFY A SALESMAN");
  con.ShowAt(6, 1, "3-      DELETE A SALESMAN");
  con.ShowAt(7, 1, "4-      END PROGRAM");
  con.ShowAt(9, 1, "SELECT A NUMBER 1 TO 4");
}

}  // namespace

RecordFile OpenSalespersonFile(const DataDir& dir) {
  return dir.OpenOrCreateRecords(kSalespersonFileName, SalespersonRecord::kLength,
                                 /*may_grow=*/true);
}

SalespersonRecord ReadSalesperson(const RecordFile& file, std::int64_t n) {
  if (n > file.Count()) return SalespersonRecord::Empty();
  return file.Get<SalespersonRecord>(n);
}

void WriteSalesperson(const DataDir& dir, RecordFile& file, std::int64_t n,
                      const SalespersonRecord& record) {
  OperationScope op(dir, {&file});
  for (std::int64_t gap = file.Count() + 1; gap < n; ++gap)
    file.Put(gap, SalespersonRecord::Empty());
  file.Put(n, record);
  op.Commit();
}

void AddSalesperson(Console& con, const Installation& inst) {
  RecordFile file = OpenSalespersonFile(inst.dir);
  con.ClearScreen();
  for (;;) {
    std::int64_t n = EnterNumber(con, inst.caps, EntryMode::Add);
    SalespersonRecord record = ReadSalesperson(file, n);
    switch (record.State()) {
      case SalespersonState::InUse:
        con.ShowAt(8, 1, "SALESMAN RECORD ALREADY EXISTS");
        Blank(con, 10, 1, 59);
        con.MoveCursor(10, 1);
        if (!AskYesNo(con, "DO YOU WANT TO ENTER ANOTHER SALEMAN NUMBER? Y OR N ", true, YesNo::No))
          return;
        break;
      case SalespersonState::Free: {
        con.ShowAt(8, 1, "ENTER SALESMAN NAME");
        con.MoveCursor(8, 22);
        std::string name = con.AskLine("", false);
        if (name.empty()) return;
        WriteSalesperson(inst.dir, file, n, SalespersonRecord::InUse(name));
        con.MoveCursor(9, 1);
        if (!AskYesNo(con, "DO YOU WANT TO ENTER ANOTHER SALEMAN NUMBER ", true, YesNo::No)) return;
        con.ClearScreen();
        break;
      }
      case SalespersonState::Neither:
        return;
    }
  }
}

namespace {

// Asks for the number of a salesman to modify or delete and shows the name kept under it. A free
// number gets "RECORD DOES NOT EXIST" for five seconds; then, as for a record in neither state,
// there is nothing to work on.
std::optional<std::int64_t> EnterExistingNumber(Console& con, const Installation& inst,
                                                const RecordFile& file, EntryMode mode) {
  con.ClearScreen();
  const std::int64_t n = EnterNumber(con, inst.caps, mode);
  const SalespersonRecord record = ReadSalesperson(file, n);
  switch (record.State()) {
    case SalespersonState::InUse:
      con.ShowAt(8, 1, record.SalespersonName());
      return n;
    case SalespersonState::Free:
      con.ShowAt(8, 1, "RECORD DOES NOT EXIST");
      con.Pause(5);
      return std::nullopt;
    case SalespersonState::Neither:
      break;
  }
  return std::nullopt;
}

}  // namespace

void ModifySalesperson(Console& con, const Installation& inst) {
  RecordFile file = OpenSalespersonFile(inst.dir);
  const auto n = EnterExistingNumber(con, inst, file, EntryMode::Change);
  if (!n) return;
  std::string new_name;  // the last name typed in this modification
  for (;;) {
    con.MoveCursor(9, 1);
    if (AskYesNo(con, "IS THIS NAME CORRECT? Y OR N", true, YesNo::Yes)) break;
    con.MoveCursor(8, 1);
    new_name = con.AskLine("", false);
  }
  if (!new_name.empty()) WriteSalesperson(inst.dir, file, *n, SalespersonRecord::InUse(new_name));
}

void DeleteSalesperson(Console& con, const Installation& inst) {
  RecordFile file = OpenSalespersonFile(inst.dir);
  const auto n = EnterExistingNumber(con, inst, file, EntryMode::Delete);
  if (!n) return;
  con.MoveCursor(9, 1);
  if (AskYesNo(con, "DO YOU WANT TO DELETE THIS RECORD? Y OR N", true, YesNo::No))
    WriteSalesperson(inst.dir, file, *n, SalespersonRecord::Empty());
}

void RunReproll(Console& con, const Installation& inst) {
  for (;;) {
    ShowMenu(con);
    std::string choice = con.WaitKey();
    if (choice == "1") {
      AddSalesperson(con, inst);
    } else if (choice == "2") {
      ModifySalesperson(con, inst);
    } else if (choice == "3") {
      DeleteSalesperson(con, inst);
    } else {
      // Every choice reopens the file, so even the end creates a missing one.
      OpenSalespersonFile(inst.dir);
      if (choice == "4") return;
    }
  }
}

}  // namespace shelfward
