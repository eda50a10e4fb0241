#include "sale/sale_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "forms/dialogue.h"
#include "sale/sale_screen.h"
#include "stock/stock_number.h"
#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr int kFirstLineRow = 6;
constexpr int kLastLineRow = kFirstLineRow + kLinesPerPage - 1;  // 18

// A number in a line of output: its text and the blank after it.
std::string Shown(float value) { return SingleToText(value) + " "; }

std::string ShortageText(float available) {
  return "NOT ENOUGH INVENTORY- " + Shown(available) + " IS AVAILABLE";
}

// The line table's place on the screen: which lines the page shows and where the next goes.
struct Table {
  int row = kFirstLineRow;  // where the next new line is entered
  int first = 1;            // the first line number of the page shown
};

int LastOfPage(int first) { return std::min(first + kLinesPerPage - 1, kMaxSaleLines); }

void ShowTotal(Console& con, const Sale& sale) {
  float total = 0;
  for (const SaleLine& l : sale.lines) total += l.line_total;
  con.ShowAt(20, 67, FormatPicture("#######.##", double{total}));
}

void ShowPricing(Console& con, const SaleLine& line, int row) {
  con.ShowAt(row, 46, std::string(1, line.tax_mark));
  con.ShowAt(row, 60, FormatPicture("####.####", double{line.unit_price}));
  con.ShowAt(row, 70, FormatPicture("######.####", double{line.line_total}));
}

// The page whose first line is `first`: its number after "PAGE NO.", its line numbers and the
// lines of the sale on it.
void DrawPage(Console& con, const Sale& sale, int first) {
  con.ClearScreen();
  con.ShowAt(20, 1, "STATUS: ");
  con.ShowAt(20, 60, "TOTAL: ");
  ShowTotal(con, sale);
  con.ShowAt(22, 68,
             "PAGE NO." + SingleToText(static_cast<float>((first - 1) / kLinesPerPage + 1)));
  for (int n = first; n <= LastOfPage(first); ++n) {
    const int row = n - first + kFirstLineRow;
    con.ShowAt(row, 1, SingleToText(static_cast<float>(n)));
    if (n > static_cast<int>(sale.lines.size())) continue;
    const SaleLine& l = sale.lines[static_cast<std::size_t>(n - 1)];
    con.ShowAt(row, 5, l.stock_number);
    con.ShowAt(row, 21, l.description);
    con.ShowAt(row, 53, SingleToText(l.quantity));
    ShowPricing(con, l, row);
  }
}

// The availability check of a line of `q` of `item`: the shortage message and false when the
// lots (or an assembly's components) do not hold it after the other lines. `on_hand` gets what
// the item has left for this line (0 for an assembly).
bool Available(Console& con, const StockStore& store, const Sale& sale, std::int64_t slot,
               const StockRecord& item, float q, std::optional<std::size_t> except,
               float& on_hand) {
  // Any flag but a plain item's is checked as an assembly.
  if (!item.IsPlainItem()) {
    on_hand = 0;
    return AssemblyAvailability(con, store, sale, item, q, except);
  }
  on_hand = AvailableForLine(store, sale, slot, item, except);
  if (q <= on_hand) return true;
  ShowNotice(con, 20, 9, ShortageText(on_hand), 5);
  BlankRow(con, 20, 9, 59);
  return false;
}

// The stock number of a line being edited, typed at its row: the line's own item for an empty
// answer, else the item found for the new number.
FoundItem EditedItem(Console& con, const StockStore& store, SaleLine& line, int row) {
  for (;;) {
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "ENTER STOCK NO.");
    BlankRow(con, row, 5, 20);
    const std::string typed = AnswerAt(con, row, 5, "");
    if (typed.empty()) {
      con.ShowAt(row, 5, line.stock_number);
      return {line.item_slot, store.ItemAt(line.item_slot)};
    }
    // The row below may hold a line of the sale: the message of a bad number shows at row 21.
    con.MoveCursor(21, 9);
    if (CheckStockNumber(con, typed, store.caps()).verdict == StockNumberVerdict::Invalid) {
      BlankRow(con, 21, 9);
      continue;
    }
    const auto found = store.FindItem(typed);
    if (!found) {
      BlankRow(con, 20, 9, 59);
      con.ShowAt(20, 9, typed + " DOES NOT EXIST");
      BlankRow(con, row, 5, 20);
      con.ShowAt(row, 5, line.stock_number);
      con.Pause(3);
      continue;
    }
    BlankRow(con, row, 5, 20);
    con.ShowAt(row, 5, typed);
    line.stock_number = typed;
    line.item_slot = found->slot;
    line.description = found->item.Description();
    con.ShowAt(row, 21, line.description);
    return *found;
  }
}

// "E" at the stock-number prompt: a line of the sale (on this page or an earlier one) gets a
// new stock number and quantity and is priced again. An empty line number, or a sale without
// lines, goes back to the prompt.
void EditLine(Console& con, StockStore& store, Sale& sale, const Table& table, float tax_rate) {
  if (sale.lines.empty()) return;
  int n = 0;
  for (;;) {
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "ENTER LINE NUMBER TO EDIT ? ");
    const auto answer = NumberAt(con, 20, 37, NumberKind::Integer, true);
    if (!answer) return;
    n = static_cast<int>(*answer);
    if (n >= 1 && n <= static_cast<int>(sale.lines.size())) break;
    BlankRow(con, 20, 9, 59);
    ShowNotice(con, 20, 9, "INVALID LINE NUMBER - TRY AGAIN", 2);
  }
  // A line of an earlier page is edited on its own page, shown for the while.
  const int page_first =
      n >= table.first ? table.first : (n - 1) / kLinesPerPage * kLinesPerPage + 1;
  if (page_first != table.first) DrawPage(con, sale, page_first);
  const int row = n - page_first + kFirstLineRow;
  const std::size_t index = static_cast<std::size_t>(n - 1);
  SaleLine& line = sale.lines[index];

  const FoundItem found = EditedItem(con, store, line, row);
  for (;;) {
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "ENTER NUMBER OF ITEMS");
    BlankRow(con, row, 53, 59);
    const auto typed = NumberAt(con, row, 53, NumberKind::Single, true);
    const float q = typed && *typed != 0 ? static_cast<float>(*typed) : line.quantity;
    BlankRow(con, row, 53, 59);
    con.ShowAt(row, 53, SingleToText(q));
    float on_hand = 0;
    if (!Available(con, store, sale, found.slot, found.item, q, index, on_hand)) continue;
    PriceLine(line, found.item, q, tax_rate);
    break;
  }
  ShowPricing(con, line, row);
  ShowTotal(con, sale);
  if (page_first != table.first) DrawPage(con, sale, table.first);
}

}  // namespace

float TakenByOtherLines(const StockStore& store, const Sale& sale, std::int64_t slot,
                        std::optional<std::size_t> except) {
  float taken = 0;
  for (std::size_t i = 0; i < sale.lines.size(); ++i) {
    if (except && i == *except) continue;
    const SaleLine& l = sale.lines[i];
    if (l.quantity <= 0) continue;
    const StockRecord item = store.ItemAt(l.item_slot);
    if (item.IsPlainItem()) {
      if (l.item_slot == slot) taken += l.quantity;
    } else if (item.IsAssembly()) {
      for (const Part& p : store.Components(item))
        if (p.data.ComponentSlotNumber() == slot && p.data.QuantityRequired() > 0 &&
            store.ComponentItem(p.data))
          taken += p.data.QuantityRequired() * l.quantity;
    }
  }
  return taken;
}

float AvailableForLine(const StockStore& store, const Sale& sale, std::int64_t slot,
                       const StockRecord& item, std::optional<std::size_t> except) {
  return store.OnHandQuantity(item) - TakenByOtherLines(store, sale, slot, except);
}

bool AssemblyAvailability(Console& con, const StockStore& store, const Sale& sale,
                          const StockRecord& assembly, float q, std::optional<std::size_t> except) {
  for (const Part& p : store.Components(assembly)) {
    const std::int64_t slot = p.data.ComponentSlotNumber();
    const float required = p.data.QuantityRequired();
    const float need = required * q;
    // A component deleted since it was listed (its slot free or another item's) has nothing
    // on hand: the assembly cannot be made of it.
    const std::optional<StockRecord> part = store.ComponentItem(p.data);
    if (!part) {
      if (need <= 0) continue;
      ShowNotice(con, 20, 9,
                 "COMPONENT " + TrimRight(p.data.ComponentNumber()) + " IS NO LONGER IN STOCK", 5);
      BlankRow(con, 20, 9, 59);
      return false;
    }
    const float left = AvailableForLine(store, sale, slot, *part, except);
    if (need <= left) continue;
    const float can_make = required > 0 ? std::floor(left / required) : 0.0f;
    ShowNotice(con, 20, 9, ShortageText(can_make), 5);
    BlankRow(con, 20, 9, 59);
    return false;
  }
  return true;
}

void EnterSaleLines(Console& con, StockStore& store, Sale& sale, float tax_rate) {
  con.SetWindow(6, 21);
  Table table;
  for (;;) {
    // The stock-number prompt.
    con.Pause(2);
    BlankRow(con, table.row, 5, 80);
    BlankRow(con, 20, 9, 59);
    con.ShowAt(20, 9, "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT");
    BlankRow(con, 21, 9);
    const std::string typed = AnswerAt(con, table.row, 5, "");
    BlankRow(con, table.row, 5, 20);
    const std::string choice = UpperCase(typed);
    if (choice == "N") return;
    if (choice == "E") {
      EditLine(con, store, sale, table, tax_rate);
      continue;
    }
    // The message of a bad number shows on the row below, clear of its line number.
    con.MoveCursor(table.row + 1, 5);
    if (CheckStockNumber(con, typed, store.caps()).verdict == StockNumberVerdict::Invalid) {
      BlankRow(con, table.row + 1, 5);
      continue;
    }
    const auto found = store.FindItem(typed);
    if (!found) {
      con.ShowAt(table.row, 5, typed + " DOES NOT EXIST");
      continue;
    }
    const int row = table.row;
    con.ShowAt(row, 5, typed);
    SaleLine line;
    line.stock_number = typed;
    line.item_slot = found->slot;
    line.description = found->item.Description();
    con.ShowAt(row, 21, line.description);

    float q = 0, on_hand = 0;
    for (;;) {
      BlankRow(con, row, 44);
      BlankRow(con, 20, 9, 59);
      con.ShowAt(20, 9, "ENTER NUMBER OF ITEMS");
      q = static_cast<float>(*NumberAt(con, row, 54, NumberKind::Single));
      if (Available(con, store, sale, found->slot, found->item, q, std::nullopt, on_hand)) break;
    }
    PriceLine(line, found->item, q, tax_rate);
    ShowPricing(con, line, row);

    if (on_hand - q < found->item.ReorderLevel()) {
      BlankRow(con, 20, 9, 59);
      con.ShowAt(20, 9, "STOCK BELOW REORDER AFTER THIS SALE -");
      if (found->item.IsPlainItem()) con.ShowAt(20, 47, Shown(on_hand - q) + "LEFT");
      con.Pause(3);
      BlankRow(con, 20, 9, 59);
    }

    BlankRow(con, 20, 9, 59);
    if (!AskBracketedYesNo(con, 20, 9, "IS THIS ENTRY CORRECT? Y OR N [Y]")) {
      BlankRow(con, row, 5, 80);
      BlankRow(con, 20, 9, 59);
      continue;
    }
    sale.lines.push_back(line);
    ++table.row;
    ShowTotal(con, sale);

    if (table.row > kLastLineRow) {
      table.row = kFirstLineRow;
      table.first += kLinesPerPage;
      DrawPage(con, sale, table.first);
    } else if (static_cast<int>(sale.lines.size()) >= kMaxSaleLines) {
      con.Pause(2);
      BlankRow(con, table.row, 5, 80);
      BlankRow(con, 20, 9, 59);
      return;
    }
  }
}

}  // namespace shelfward
