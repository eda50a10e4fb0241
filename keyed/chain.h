// Seek, Relocate and Release, written once over the chain description of a keyed file. Each
// record's owner wraps them in its file's named operations (customers/customer_file.h,
// stock/stock_file.h) with the file's description, key rule and notices.
//
// Slots count from 1. A chain's records are tied by NextFlag/NextLink and PrevFlag/PrevLink;
// in a hashed file every record also carries its key's home slot, and a chain's head always
// lies in that home slot.
//
// Damage on disk (a link outside 1 to `slots`, a link naming its own record, a walk longer than
// the file) throws DamagedFile; every operation reads and checks what it will follow before it
// writes anything. A slot number handed in by the caller outside 1 to `slots` is a programming
// error: std::out_of_range.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keyed/keyed.h"
#include "keyed/layouts.h"
#include "store/files.h"

namespace shelfward {

// A chain description with the capacities of one installation.
struct KeyedFile {
  const ChainLayout* layout;
  std::int64_t slots;             // records of the file; every link lies in 1..slots
  std::int64_t main_bound;        // W: the probe for a free slot after a chain's tail wraps here
  std::int64_t relocation_bound;  // R: the probe for a relocated record's new slot wraps here
  // Relocate walks the foreign record's chain from its head (its HomeSlot) instead of from the
  // home slot it occupies; both reach the same tail.
  bool relocation_walk_from_head = false;
};

// Whether a record in use holds the sought key.
using KeyMatch = std::function<bool(ConstBytes record)>;

// The first free slot a probe from `start` would find (add 1, wrap from `bound` + 1 to 1, pass
// over `skip`, one round), told by a caller that keeps the statuses of the file's slots; nullopt
// when it does not know them (or knows of no free slot). The answer is checked against its
// record before it is used: a slot found in use makes the probe read the file as without it.
using NextFreeSlot = std::function<std::optional<std::int64_t>(
    std::int64_t start, std::int64_t bound, std::int64_t skip)>;

// What the files differ in besides their description.
struct ChainHooks {
  std::function<void()> after_release;           // at the end of every Release (also in Relocate)
  std::function<void()> relocating_from_inside;  // Relocate of a record that is not its tail
  MoveObserver moved;
  NextFreeSlot next_free;  // may be empty: the probes read the file
};

// The owner of an owned chain: the record (in a file of `slots` records described by `layout`)
// whose flag and head are cleared when the chain's last member is released.
struct ChainOwner {
  const ChainLayout* layout;
  RecordFile* file;
  std::int64_t slots;
  std::int64_t slot;
  std::size_t flag_offset;
  std::size_t head_offset;
  Bytes copy;  // the caller's copy of the owner record (may be empty)
};

// Finds the key from its home slot `slot`, or (mode Add) reserves a slot for it. On return
// `slot` is the found or reserved slot; `last_read` (record length, or empty) holds the record
// read there. FileFull: no free slot in one round of the probe; nothing was written and `slot`
// is unchanged.
SeekResult SeekSlot(RecordFile& file, const KeyedFile& kf, const KeyMatch& matches,
                    std::int64_t& slot, SeekMode mode, const ChainHooks& hooks = {},
                    Bytes last_read = {});

// Looks the key up from its home slot `slot` and writes nothing: the walk of SeekSlot without
// its probe for the free slot after the chain's tail. On RecordFound `slot` is the key's slot;
// on NoRecord the slot the walk ended at: the free home slot, a free slot reserved at the
// chain's tail, or the tail itself. `last_read` as for SeekSlot.
SeekResult FindSlot(const RecordFile& file, const KeyedFile& kf, const KeyMatch& matches,
                    std::int64_t& slot, Bytes last_read = {});

// Deletes the record in `slot` and repairs its chain (the head keeps its slot: a released head's
// successor moves into it). Mode Add leaves the predecessor of a released tail alone.
void ReleaseSlot(RecordFile& file, const KeyedFile& kf, std::int64_t slot, SeekMode mode,
                 const ChainHooks& hooks = {}, const ChainOwner* owner = nullptr);

// Undoes an add's reservation that was never written: a free slot linked at a chain's tail is
// unlinked from its predecessor and written as the empty image. A free home slot, or a slot
// that holds a record by now, is left as it is.
void CancelReservation(RecordFile& file, const KeyedFile& kf, std::int64_t slot);

// Every breach of the chain rules in the file, one line each (empty when sound): links inside
// the file, symmetric and agreeing with their flags; in hashed files every head in its home slot
// and every member carrying its head's slot; a free member only as a chain's tail.
std::vector<std::string> ChainProblems(const RecordFile& file, const KeyedFile& kf);

}  // namespace shelfward
