// The stock store: STOCK.DAT, STOCK.INX and the three chains an item owns (its purchase lots in
// PURCHASE.DAT, its locations in LOCATE.DAT, an assembly's components in UNIT.DAT). Dialogues
// read through it and change the files only through its operations; the order of the writes of
// every operation, and what follows a record that moves, live here.
//
// Opening a store opens the four data files (FileNotFound when one is missing) and STOCK.INX,
// which is created with StockSlots free entries when it is missing.
//
// Reading. An item's chain is empty when its flag is 254, its head is 0 or the head record is
// free; a walk stops at a free record. A chain damaged on disk (a link outside its file, a loop)
// throws DamagedFile before anything is written.
//
// Writing. Every operation below that writes runs inside one OperationScope on the store's files
// (it joins an operation the caller already has open, such as the close of a sale), and opens
// nothing during its writes: either all of its writes land or none does.
//
// Moves. When a stock record moves to another slot (an add relocating a foreign record out of
// its home slot, or a delete moving a chain head's successor into the head slot), everything
// that names the old slot follows it in the same operation: its STOCK.INX entry, the StockSlot of
// its lots and locations, and the ComponentSlot of every component naming it. STOCK.INX never
// keeps two entries that lead to one slot: entries naming the slot a record moves into, or the
// slot a new item is added in, belonged to a deleted item and are taken out.
//
// Progress. The store never draws and never waits: an add that moves a foreign record from
// inside its chain calls the `getting_stocks` callback the caller gave, and the dialogue shows
// "GETTING STOCKS" for it once the operation is over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stock/stock_records.h"
#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kStockFileName = "STOCK.DAT";
inline constexpr std::string_view kStockIndexFileName = "STOCK.INX";
inline constexpr std::string_view kPurchaseFileName = "PURCHASE.DAT";
inline constexpr std::string_view kLocationFileName = "LOCATE.DAT";
inline constexpr std::string_view kComponentFileName = "UNIT.DAT";

// The most locations and components one item lists.
inline constexpr int kMaxLocations = 18;
inline constexpr int kMaxComponents = 18;

struct FoundItem {
  std::int64_t slot;
  StockRecord item;
};

// A member of an owned chain: its record number in its file and its bytes.
template <class R>
struct ChainMember {
  std::int64_t record;
  R data;
};
using Lot = ChainMember<PurchaseRecord>;
using Place = ChainMember<LocationRecord>;
using Part = ChainMember<ComponentRecord>;

// Quantity on hand and what it cost: Q is the sum of the lot quantities (single precision, as
// the lots hold them), C the sum of price x quantity (double precision), A = C / Q or 0.
struct LotTotals {
  float quantity = 0;
  double cost = 0;
  double average = 0;
};

// The lots of `item` in PURCHASE.DAT (opened by a reader of its own, such as the export), as
// StockStore::Totals counts them. DamagedFile when the item's chain leaves the file or loops.
LotTotals LotTotalsIn(const RecordFile& purchases, const Capacities& caps, const StockRecord& item);

// A new location or component as the clerk typed it.
struct NewPlace {
  std::string text;  // stored upper case, cut to 15
  std::int32_t quantity;
};
struct NewPart {
  std::string number;  // the component's stock number; stored upper case, cut to 15
  std::int64_t slot;   // the component item's slot in STOCK.DAT
  float required;
};

enum class StoreResult { Done, FileFull };

// What a delete did: an item that assemblies list as a component is kept (deleting it would
// leave them naming a free slot, which the next item added there would fill), and `used_by`
// names those assemblies by stock number.
struct DeleteResult {
  bool deleted = false;
  std::vector<std::string> used_by;
};

class StockImage;

class StockStore {
 public:
  explicit StockStore(const Installation& inst, std::function<void()> getting_stocks = {});
  // Leaves what it kept for the next store of the folder (see Kept below).
  ~StockStore();
  StockStore(const StockStore&) = delete;
  StockStore& operator=(const StockStore&) = delete;

  const Capacities& caps() const { return inst_.caps; }
  const DataDir& dir() const { return inst_.dir; }  // for the lists' page reads

  // --- Items
  // The item with this stock number (any case), looked up from its home slot; nothing written.
  std::optional<FoundItem> FindItem(std::string_view number) const;
  // The record in a slot (1..StockSlots), free or not.
  StockRecord ItemAt(std::int64_t slot) const;

  // Stores a new item: reserves its slot (moving a foreign record out of its home slot if need
  // be, which calls `getting_stocks` when that record was not its chain's tail), writes the
  // data fields of `item` with the chain fields of the slot, StockNumber = `number` upper-cased
  // and HomeSlot, and adds its STOCK.INX entry. FileFull: no free slot; nothing written. The
  // new slot is returned through `slot`.
  StoreResult AddItem(std::string_view number, const StockRecord& item, std::int64_t& slot);
  // Rewrites the item's data fields (description, unit, taxable, prices, breaks, reorder level,
  // break count) from `item`; its chains and key stay as stored. `assembly` false for an
  // assembly releases all its components and clears AssemblyFlag / ComponentHead; true for a
  // plain item sets AssemblyFlag 0.
  void ChangeItem(std::int64_t slot, const StockRecord& item, bool assembly);
  // Deletes the item with its lots, locations and components and frees its slot, unless other
  // assemblies list it as a component: then nothing is written and they are named.
  DeleteResult DeleteItem(std::int64_t slot);
  // The stock numbers of the assemblies (other than the item itself) that list the item in
  // `slot` as a component, in slot order. An assembly whose own chain is damaged is passed over.
  std::vector<std::string> AssembliesUsing(std::int64_t slot) const;

  // --- Purchase lots
  std::vector<Lot> Lots(const StockRecord& item) const;
  LotTotals Totals(const StockRecord& item) const;
  // The sum of the lot quantities; 0 when the item has none or a free record is met in its
  // chain.
  float OnHandQuantity(const StockRecord& item) const;
  // Quantity-weighted price of the lots; 0 when the quantity is 0.
  double AverageUnitCost(const StockRecord& item) const;
  // Appends a lot after the item's last one (the first lot: the first free record). The free
  // record is searched from the record after the tail up to PurchaseSlots, then from record 1
  // (from record 1 for a first lot). FileFull: no free record; nothing written.
  StoreResult AddLot(std::int64_t item_slot, std::string_view typed_number, float date,
                     float quantity, float price);
  // Rewrites one lot's date, price and quantity.
  void ChangeLot(std::int64_t record, float date, float price, float quantity);
  // Sets one lot's quantity (what is left in it after a sale).
  void SetLotQuantity(std::int64_t record, float quantity);
  // Deletes one lot of the item in `item_slot`; deleting the first moves the second into its
  // record (PurchaseHead stays valid); deleting the last sets PurchaseFlag 254, PurchaseHead 0.
  void ReleaseLot(std::int64_t item_slot, std::int64_t record);
  // The lot the stock is taken from first: the smallest date number above 0 and below 999999,
  // the earlier one in the chain on equal dates; nothing when no lot has a usable date.
  std::optional<Lot> OldestLot(const StockRecord& item) const;
  // Takes q out of the lots of the item in `item_slot`, in one operation: pass after pass the
  // OldestLot gives what it holds and is released once empty (as ReleaseLot). Ends when q is
  // taken (nothing for q <= 0), when the item has no lots left, or when no lot carries a usable
  // date number (nothing more is taken for the item then).
  void TakeFromLots(std::int64_t item_slot, float q);

  // --- Locations
  std::vector<Place> Locations(const StockRecord& item) const;
  // The text of the item's first location ("" when it has none).
  std::string FirstLocationText(const StockRecord& item) const;
  // Appends the locations after the item's last one (or starts its chain), all or none. The
  // first goes into the first free record from record 1, each further one into the next free
  // record above the previous one. FileFull: fewer free records than
  // locations; nothing written.
  StoreResult AddLocations(std::int64_t item_slot, std::string_view typed_number,
                           const std::vector<NewPlace>& places);
  // Rewrites one location's text and quantity with the item's stock number and slot.
  void ChangeLocation(std::int64_t record, const NewPlace& place, std::string_view typed_number,
                      std::int64_t item_slot);
  void ReleaseLocation(std::int64_t item_slot, std::int64_t record);

  // --- Components
  std::vector<Part> Components(const StockRecord& item) const;
  // The item a component names: the record at its ComponentSlot, when that slot is in use and
  // holds the component's stock number. Nothing when that item has gone (its slot free, or
  // taken by another item since): a sale takes nothing from a slot that is not the component.
  std::optional<StockRecord> ComponentItem(const ComponentRecord& part) const;
  // As AddLocations, in UNIT.DAT; a new chain sets AssemblyFlag 0 and ComponentHead.
  StoreResult AddComponents(std::int64_t item_slot, const std::vector<NewPart>& parts);
  void ChangeComponent(std::int64_t record, const NewPart& part);
  // Frees one component of the assembly in `item_slot`. Freeing the last one sets ComponentHead 0
  // (AssemblyFlag stays 0: the item is still an assembly, without components).
  void ReleaseComponent(std::int64_t item_slot, std::int64_t record);

  // --- STOCK.INX
  // Rewrites the index from STOCK.DAT: one entry per used slot in ascending key order (equal
  // keys in slot order), the rest free. Leaves it as it is when no slot is used. (The dialogue
  // shows ShowSortingStock before it.) Only the span of entries that changed is written.
  void RebuildStockIndex();
  // The same from the STOCK.DAT of an image taken of this store (a listing's, so that the file
  // is read once); returns the slots of the entries written, in index order (none when no slot
  // is used and the index was left alone).
  std::vector<std::int64_t> RebuildStockIndex(const StockImage& image);
  // The slots the index leads to, in its order: entries from record 1 up to the first free one;
  // entries whose slot lies outside the file are passed over. Free slots are not filtered.
  std::vector<std::int64_t> IndexedSlots() const;

  // Whether images of STOCK.INX or UNIT.DAT are kept from the last operation (for tests).
  bool KeepsImages() const;

 private:
  friend class StockImage;
  void FollowMove(std::int64_t from, std::int64_t to);
  // Takes out the live entries naming `drop`, re-points those naming `from` to `to` and adds
  // `append` (when given) after the last live entry: in the image of the index the open
  // IndexEdits holds.
  void RewriteIndex(std::int64_t drop, std::int64_t from, std::int64_t to,
                    const StockIndexEntry* append = nullptr);
  void AddIndexEntryInScope(std::string_view number, std::int64_t slot);
  std::vector<std::int64_t> RebuildIndexFrom(std::span<const std::uint8_t> items);
  void ReleaseAllComponents(std::int64_t slot);
  // Whether some record of UNIT.DAT in use names the item in `slot`: when none does, no assembly
  // lists it, and STOCK.DAT need not be read whole to find them.
  bool AnyComponentMayName(std::int64_t slot) const;

  // The index edits of one operation on the image of STOCK.INX (an add that moves a record and
  // adds an entry edits it twice), each edit's changed span written by Write before the
  // operation commits. Ended without Write (the operation failed), the image holds what the file
  // never got and goes.
  class IndexEdits {
   public:
    explicit IndexEdits(StockStore& store) : store_(store) {}
    IndexEdits(const IndexEdits&) = delete;
    IndexEdits& operator=(const IndexEdits&) = delete;
    ~IndexEdits();
    void Write();

   private:
    StockStore& store_;
  };

  // What the add, delete and change read whole: STOCK.INX (with where its entries end and which
  // entry names which slot) and UNIT.DAT. Read for an operation, it is kept for the next one
  // while the files' change marks (DataDir::ChangeMark) are what the store's last commit left
  // them: taken from the marks at the start of the operation, plus one for each of the two files
  // it wrote. A file without a mark (no folder lock, no back end keeping marks), an operation
  // that joined one the store did not open, a write of STOCK.INX in the operation that did not
  // come from the image, an operation dropped: the images go and the next operation reads the
  // files again. What is written is the same either way. A store gone leaves them to the next
  // store made for the folder (FolderWrites::parked).
  struct Kept;
  struct IndexImage;
  struct Images;
  class Operation;
  friend class Operation;
  // The image of STOCK.INX for the open operation, read now when none is kept.
  IndexImage& Index();
  // UNIT.DAT as the open operation (or, with none open, the folder) sees it, read whole: the
  // kept image, brought up to the operation's own writes, when it may be used; else read into
  // `own`.
  std::vector<std::uint8_t>& PartsNow(std::vector<std::uint8_t>& own) const;

  const Installation& inst_;
  std::function<void()> getting_stocks_;
  mutable RecordFile stock_;
  mutable RecordFile index_;
  mutable RecordFile purchases_;
  mutable RecordFile locations_;
  mutable RecordFile components_;
  std::unique_ptr<Kept> kept_;
};

// STOCK.DAT, PURCHASE.DAT and LOCATE.DAT of a store read whole, each in one read, for a listing
// that goes through every item: the readers below answer as the store's readers of the same name
// do (the same damage found, the same records past a short file asked of the file), from memory.
// It shows the files as they were when it was taken, so it serves a dialogue that writes nothing
// while it lists (only one program opens a data folder). It reads through the store's files: it
// may not outlive the store.
class StockImage {
 public:
  explicit StockImage(const StockStore& store);

  StockRecord ItemAt(std::int64_t slot) const;
  LotTotals Totals(const StockRecord& item) const;
  float OnHandQuantity(const StockRecord& item) const;
  std::vector<Place> Locations(const StockRecord& item) const;
  std::string FirstLocationText(const StockRecord& item) const;

 private:
  friend class StockStore;
  const StockStore& store_;
  std::vector<std::uint8_t> items_, lots_, places_;
};

// Purchase dates: typed as mm/dd/yy (characters 1-2, 4-5 and the last two make the number
// mmddyy, whatever the separators are) and shown from the number's digits (5 digits d1..d5 as
// "0d1/d2d3/d4d5", 6 as "d1d2/d3d4/d5d6", any other count as they stand).
float PurchaseDateNumber(std::string_view typed);
std::string PurchaseDateText(float date);

}  // namespace shelfward
