#include "keyed/chain.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "store/operation.h"
#include "values/errors.h"

namespace shelfward {

namespace {

using Record = std::vector<std::uint8_t>;

// One keyed file seen through its description: record access and the chain fields.
class Chain {
 public:
  Chain(const RecordFile& file, const KeyedFile& kf) : file_(file), kf_(kf), l_(*kf.layout) {
    // The window's buffer of an earlier chain of this thread: its pages are in memory already.
    std::vector<Record>& spare = SpareWindows();
    if (!spare.empty()) {
      window_ = std::move(spare.back());
      spare.pop_back();
    }
  }
  ~Chain() {
    std::vector<Record>& spare = SpareWindows();
    if (spare.size() < kSpareWindows) spare.push_back(std::move(window_));
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  const KeyedFile& kf() const { return kf_; }
  const ChainLayout& layout() const { return l_; }
  std::string Name() const { return std::string(l_.file_name); }

  // A slot handed in by the caller.
  void CheckSlot(std::int64_t n, const char* what) const {
    if (n < 1 || n > kf_.slots)
      throw std::out_of_range(Name() + ": " + what + " " + std::to_string(n) +
                              " lies outside 1 to " + std::to_string(kf_.slots));
  }

  // Reads go through a window of neighbouring records read in one go: a chain's members and
  // the free slots after its tail mostly lie close together, so a walk and its probe cost a
  // few reads instead of one per record. Every write through the chain keeps the window true.
  Record Read(std::int64_t n) const {
    if (!InWindow(n)) Fill(n, kWalkWindow);
    Record r(l_.record_length);
    if (!InWindow(n)) {
      file_.Read(n, r);  // outside the file: the file's own report
      return r;
    }
    const auto at = window_.begin() + static_cast<std::ptrdiff_t>(Offset(n));
    std::copy(at, at + static_cast<std::ptrdiff_t>(l_.record_length), r.begin());
    return r;
  }
  void Write(RecordFile& file, std::int64_t n, const Record& r) const {
    file.Write(n, r);
    if (InWindow(n))
      std::copy(r.begin(), r.end(), window_.begin() + static_cast<std::ptrdiff_t>(Offset(n)));
  }
  // After a hook, which may touch the file behind the chain's back.
  void Forget() const { window_count_ = 0; }
  Record Empty() const { return EmptyImage(l_); }

  bool IsFree(const Record& r) const { return r[l_.status] == kChainFree; }
  bool HasNext(const Record& r) const { return r[l_.next_flag] != kChainFree; }
  bool HasPrev(const Record& r) const { return r[l_.prev_flag] != kChainFree; }
  std::int64_t RawNext(const Record& r) const { return GetLink(l_, r, l_.next_link); }
  std::int64_t RawPrev(const Record& r) const { return GetLink(l_, r, l_.prev_link); }
  std::int64_t RawHome(const Record& r) const { return GetLink(l_, r, *l_.home_slot); }

  // Links that are about to be followed: inside the file and not naming their own record.
  std::int64_t NextOf(const Record& r, std::int64_t at) const {
    return Checked(RawNext(r), at, "NextLink");
  }
  std::int64_t PrevOf(const Record& r, std::int64_t at) const {
    return Checked(RawPrev(r), at, "PrevLink");
  }
  std::int64_t HomeOf(const Record& r, std::int64_t at) const {
    std::int64_t v = RawHome(r);
    if (v < 1 || v > kf_.slots) throw Damaged(at, "HomeSlot", v);
    return v;
  }

  void SetNext(Record& r, std::int64_t n) const {
    r[l_.next_flag] = kChainUsed;
    PutLink(l_, r, l_.next_link, n);
  }
  void ClearNext(Record& r) const {
    r[l_.next_flag] = kChainFree;
    PutLink(l_, r, l_.next_link, 0);
  }
  void SetPrev(Record& r, std::int64_t n) const {
    r[l_.prev_flag] = kChainUsed;
    PutLink(l_, r, l_.prev_link, n);
  }
  void ClearPrev(Record& r) const {
    r[l_.prev_flag] = kChainFree;
    PutLink(l_, r, l_.prev_link, 0);
  }
  void SetNextLinkOnly(Record& r, std::int64_t n) const { PutLink(l_, r, l_.next_link, n); }
  void SetPrevLinkOnly(Record& r, std::int64_t n) const { PutLink(l_, r, l_.prev_link, n); }
  void SetHome(Record& r, std::int64_t n) const { PutLink(l_, r, *l_.home_slot, n); }

  DamagedFile Damaged(std::int64_t at, const char* field, std::int64_t value) const {
    return DamagedFile(Name() + " is damaged: the " + field + " of record " + std::to_string(at) +
                       " names record " + std::to_string(value) + ", outside 1 to " +
                       std::to_string(kf_.slots));
  }
  DamagedFile Damaged(const std::string& what) const {
    return DamagedFile(Name() + " is damaged: " + what);
  }

  // Counts the records of one walk; a walk that meets more records than the file holds goes
  // round a loop.
  void Step(std::int64_t& walked, std::int64_t from) const {
    if (++walked > kf_.slots)
      throw Damaged("the chain through record " + std::to_string(from) +
                    " runs longer than the file (a loop of links)");
  }

  // The first free slot after `start`: add 1, wrap from bound + 1 to 1, pass over `skip`; one
  // full round at most.
  // The window grows as the probe goes on, so a long run of records in use costs few reads.
  std::optional<std::int64_t> Probe(std::int64_t start, std::int64_t bound,
                                    std::int64_t skip) const {
    std::int64_t t = start;
    std::int64_t ahead = kWalkWindow;
    for (std::int64_t i = 0; i < bound; ++i) {
      t = t % bound + 1;
      if (t == skip) continue;
      if (!InWindow(t)) {
        Fill(t, std::min(ahead, bound - t + 1));
        ahead = std::min(ahead * 2, kProbeWindow);
      }
      if (InWindow(t) ? window_[Offset(t) + l_.status] == kChainFree : IsFree(Read(t))) return t;
    }
    return std::nullopt;
  }

 private:
  std::int64_t Checked(std::int64_t v, std::int64_t at, const char* field) const {
    if (v < 1 || v > kf_.slots) throw Damaged(at, field, v);
    if (v == at)
      throw Damaged("the " + std::string(field) + " of record " + std::to_string(at) +
                    " names the record itself");
    return v;
  }

  static constexpr std::int64_t kWalkWindow = 16;
  static constexpr std::int64_t kProbeWindow = 1024;
  static constexpr std::size_t kSpareWindows = 4;

  static std::vector<Record>& SpareWindows() {
    thread_local std::vector<Record> spare;
    return spare;
  }

  bool InWindow(std::int64_t n) const {
    return n >= window_first_ && n < window_first_ + window_count_;
  }
  std::size_t Offset(std::int64_t n) const {
    return static_cast<std::size_t>(n - window_first_) * l_.record_length;
  }
  // Records n.. up to `k` of them, the file's slots and its end.
  void Fill(std::int64_t n, std::int64_t k) const {
    window_count_ = 0;
    const std::int64_t last = std::min({n + k - 1, kf_.slots, file_.Count()});
    if (n < 1 || last < n) return;
    // The buffer only grows: a smaller window uses its front, with nothing zeroed first.
    const std::size_t bytes = static_cast<std::size_t>(last - n + 1) * l_.record_length;
    if (window_.size() < bytes) window_.resize(bytes);
    file_.ReadRange(n, std::span<std::uint8_t>(window_.data(), bytes));
    window_first_ = n;
    window_count_ = last - n + 1;
  }

  const RecordFile& file_;
  const KeyedFile& kf_;
  const ChainLayout& l_;
  mutable std::vector<std::uint8_t> window_;
  mutable std::int64_t window_first_ = 0;
  mutable std::int64_t window_count_ = 0;
};

// The first free slot after `start` (Chain::Probe), asked first of the caller's statuses when it
// keeps them; their answer stands only when its record is free.
std::optional<std::int64_t> ProbeFree(const Chain& c, const ChainHooks& hooks, std::int64_t start,
                                      std::int64_t bound, std::int64_t skip) {
  if (hooks.next_free) {
    const std::optional<std::int64_t> told = hooks.next_free(start, bound, skip);
    if (told && *told >= 1 && *told <= bound && *told <= c.kf().slots && *told != skip &&
        c.IsFree(c.Read(*told)))
      return told;
  }
  return c.Probe(start, bound, skip);
}

void Keep(const Record& r, Bytes out) {
  if (out.empty()) return;
  std::copy(r.begin(), r.end(), out.begin());
}

void CheckBuffer(const ChainLayout& l, ConstBytes buffer, const char* what) {
  if (!buffer.empty() && buffer.size() != l.record_length)
    throw std::invalid_argument(std::string(what) + " must hold " +
                                std::to_string(l.record_length) + " bytes");
}

void ReleaseIn(RecordFile& file, const Chain& c, std::int64_t s, SeekMode mode,
               const ChainHooks& hooks, const ChainOwner* owner) {
  Record r = c.Read(s);
  const bool next = c.HasNext(r);
  const bool prev = c.HasPrev(r);
  if (!next && !prev) {
    // The only record of its chain.
    if (owner && (owner->slot < 1 || owner->slot > owner->slots))
      throw std::out_of_range(c.Name() + ": owner slot " + std::to_string(owner->slot) +
                              " lies outside " + std::string(owner->layout->file_name) + " (1 to " +
                              std::to_string(owner->slots) + ")");
    c.Write(file, s, c.Empty());
    if (owner) {
      // The member goes first: an owner head naming a free record already reads as no list.
      Record o(owner->layout->record_length);
      owner->file->Read(owner->slot, o);
      o[owner->flag_offset] = kChainFree;
      PutLink(*owner->layout, o, owner->head_offset, 0);
      owner->file->Write(owner->slot, o);
      Keep(o, owner->copy);
    }
  } else if (!next) {
    // The tail of a longer chain.
    const std::int64_t q = c.PrevOf(r, s);
    if (mode != SeekMode::Add) {
      Record qr = c.Read(q);
      c.ClearNext(qr);
      c.Write(file, q, qr);
    }
    c.Write(file, s, c.Empty());
  } else if (prev) {
    // Inside a chain: join its neighbours.
    const std::int64_t a = c.PrevOf(r, s);
    const std::int64_t b = c.NextOf(r, s);
    if (a == b) throw c.Damaged("record " + std::to_string(s) + " has one record on both sides");
    Record ar = c.Read(a);
    c.SetNextLinkOnly(ar, b);
    c.Write(file, a, ar);
    Record br = c.Read(b);
    c.SetPrevLinkOnly(br, a);
    c.Write(file, b, br);
    c.Write(file, s, c.Empty());
  } else {
    // The head of a longer chain: its successor moves into the head slot, so the chain (and an
    // owner's head field) keeps its first slot.
    const std::int64_t b = c.NextOf(r, s);
    Record moved = c.Read(b);
    std::optional<std::int64_t> after;
    if (c.HasNext(moved)) {
      after = c.NextOf(moved, b);
      if (*after == s)
        throw c.Damaged("records " + std::to_string(s) + " and " + std::to_string(b) +
                        " link to each other in a loop");
    }
    const bool in_use = !c.IsFree(moved);
    c.ClearPrev(moved);
    // The copy lands before the old slot is emptied, so an interruption leaves the chain whole.
    c.Write(file, s, moved);
    if (after) {
      Record cr = c.Read(*after);
      c.SetPrevLinkOnly(cr, s);
      c.Write(file, *after, cr);
    }
    c.Write(file, b, c.Empty());
    if (in_use && hooks.moved) {
      hooks.moved(b, s);
      c.Forget();
    }
  }
  if (hooks.after_release) {
    hooks.after_release();
    c.Forget();
  }
}

// Moves the foreign record X out of home slot s to the end of its own chain. Returns false,
// with nothing written, when the relocation probe finds no free slot.
bool Relocate(RecordFile& file, const Chain& c, std::int64_t s, const Record& x,
              const ChainHooks& hooks) {
  const KeyedFile& kf = c.kf();
  if (!c.HasPrev(x))
    throw c.Damaged("record " + std::to_string(s) +
                    " heads a chain but does not lie in its home slot");
  const std::int64_t x_prev = c.PrevOf(x, s);
  if (c.HasNext(x) && c.RawNext(x) == x_prev)
    throw c.Damaged("record " + std::to_string(s) + " has one record on both sides");

  // 1. The tail T of X's chain. A free last member is a reservation that was never written:
  // it cannot stay linked ahead of the moved record (a walk would stop at it and never reach
  // the record), so the record joins after the last member in use and the reservation is
  // dropped.
  std::int64_t t = kf.relocation_walk_from_head ? c.HomeOf(x, s) : s;
  Record tr = t == s ? x : c.Read(t);
  if (c.IsFree(tr))
    throw c.Damaged("record " + std::to_string(s) + " names the free slot " + std::to_string(t) +
                    " as its home");
  bool passed_s = t == s;
  std::optional<std::int64_t> reserved;
  std::int64_t walked = 1;
  while (c.HasNext(tr)) {
    const std::int64_t n = c.NextOf(tr, t);
    c.Step(walked, s);
    Record nr = c.Read(n);
    if (c.IsFree(nr)) {
      if (c.HasNext(nr))
        throw c.Damaged("the free record " + std::to_string(n) + " inside the chain of record " +
                        std::to_string(s) + " has a successor");
      reserved = n;
      break;
    }
    t = n;
    tr = std::move(nr);
    passed_s = passed_s || t == s;
  }
  if (!passed_s)
    throw c.Damaged("record " + std::to_string(s) + " is not in the chain of its home slot");

  // 2. The new slot f.
  const std::optional<std::int64_t> f = ProbeFree(c, hooks, t, kf.relocation_bound, s);
  if (!f) return false;

  // 3. The record that will precede the moved copy.
  const std::int64_t p = t == s ? x_prev : t;

  if (reserved) {
    Record last = c.Read(t);
    c.ClearNext(last);
    c.Write(file, t, last);
    if (*reserved != *f) c.Write(file, *reserved, c.Empty());
  }
  if (t != s && hooks.relocating_from_inside) {
    hooks.relocating_from_inside();
    c.Forget();
  }

  // 4. The copy at f becomes the chain's tail, and p leads to it. The copy lands before p is
  // re-pointed: an interruption between the two then leaves X reached in s and a stray copy at
  // f, instead of p leading to a free slot and X (a tail) cut off from its chain.
  Record copy = c.Read(s);
  copy[c.layout().status] = kChainUsed;
  c.ClearNext(copy);
  c.SetPrev(copy, p);
  c.Write(file, *f, copy);
  Record pr = c.Read(p);
  c.SetNext(pr, *f);
  c.Write(file, p, pr);

  // 5. Free s: as a tail (its predecessor already leads to f) or from inside (its neighbours
  // are joined).
  ReleaseIn(file, c, s, SeekMode::Add, hooks, nullptr);
  if (hooks.moved) {
    hooks.moved(s, *f);
    c.Forget();
  }
  return true;
}

// The walk of a lookup from the home slot `s`: along the chain until a record holds the key
// (true) or the chain ends (false). `s` is left at the match, at the free slot the walk met (a
// free home slot, or a reservation at the tail) or at the chain's tail; `r` holds its record.
bool WalkChain(const Chain& c, const KeyMatch& matches, std::int64_t& s, Record& r) {
  const std::int64_t home = s;
  r = c.Read(s);
  std::int64_t walked = 1;
  for (;;) {
    if (c.IsFree(r)) return false;
    if (matches(r)) return true;
    // A foreign occupant of the home slot is walked through: its chain never holds the key.
    if (!c.HasNext(r)) return false;
    const std::int64_t n = c.NextOf(r, s);
    c.Step(walked, home);
    s = n;
    r = c.Read(s);
  }
}

}  // namespace

SeekResult SeekSlot(RecordFile& file, const KeyedFile& kf, const KeyMatch& matches,
                    std::int64_t& slot, SeekMode mode, const ChainHooks& hooks, Bytes last_read) {
  const Chain c(file, kf);
  CheckBuffer(c.layout(), last_read, "the record buffer");
  const std::int64_t home = slot;
  c.CheckSlot(home, "home slot");

  if (mode == SeekMode::Add) {
    const Record r = c.Read(home);
    if (c.IsFree(r) && c.HasPrev(r)) {
      // The free home slot still carries another chain's reservation, left by an add that
      // was interrupted: the caller would write the new head over it with that chain's
      // predecessor link. The reservation is undone first.
      CancelReservation(file, kf, home);
      c.Forget();
    } else if (!c.IsFree(r) && !matches(r) && c.RawHome(r) != home) {
      // A foreign record occupies the key's home slot: move it to the end of its own chain.
      if (!Relocate(file, c, home, r, hooks)) {
        Keep(r, last_read);
        return SeekResult::FileFull;
      }
      if (!c.IsFree(c.Read(home)))
        throw c.Damaged("home slot " + std::to_string(home) + " stayed in use");
    }
  }

  std::int64_t s = home;
  Record r;
  const bool found = WalkChain(c, matches, s, r);
  if (found || c.IsFree(r)) {
    slot = s;
    Keep(r, last_read);
    return found ? SeekResult::RecordFound : SeekResult::NoRecord;
  }

  // End of the chain at s, key absent: the first free slot after the tail.
  const std::optional<std::int64_t> t = ProbeFree(c, hooks, s, kf.main_bound, 0);
  if (!t) {
    Keep(r, last_read);
    return SeekResult::FileFull;
  }
  if (mode == SeekMode::Add) {
    // Reserve t: linked as the new tail but still free until the caller writes it. The
    // reservation is written before the tail leads to it, so an interruption between the two
    // leaves no chain leading to a slot that another chain's probe could hand out.
    Record reservation = c.Empty();
    c.SetPrev(reservation, s);
    c.SetHome(reservation, home);
    c.Write(file, *t, reservation);
    Record tail = c.Read(s);
    c.SetNext(tail, *t);
    tail[c.layout().status] = kChainUsed;
    c.Write(file, s, tail);
  }
  slot = *t;
  Keep(c.Read(*t), last_read);
  return SeekResult::NoRecord;
}

SeekResult FindSlot(const RecordFile& file, const KeyedFile& kf, const KeyMatch& matches,
                    std::int64_t& slot, Bytes last_read) {
  const Chain c(file, kf);
  CheckBuffer(c.layout(), last_read, "the record buffer");
  c.CheckSlot(slot, "home slot");
  Record r;
  const bool found = WalkChain(c, matches, slot, r);
  Keep(r, last_read);
  return found ? SeekResult::RecordFound : SeekResult::NoRecord;
}

void ReleaseSlot(RecordFile& file, const KeyedFile& kf, std::int64_t slot, SeekMode mode,
                 const ChainHooks& hooks, const ChainOwner* owner) {
  const Chain c(file, kf);
  c.CheckSlot(slot, "record");
  if (owner) CheckBuffer(*owner->layout, owner->copy, "the owner's record buffer");
  ReleaseIn(file, c, slot, mode, hooks, owner);
}

void CancelReservation(RecordFile& file, const KeyedFile& kf, std::int64_t slot) {
  const Chain c(file, kf);
  c.CheckSlot(slot, "reserved slot");
  Record r = c.Read(slot);
  if (!c.IsFree(r) || !c.HasPrev(r)) return;
  if (c.HasNext(r))
    throw c.Damaged("the reserved slot " + std::to_string(slot) + " has a successor");
  const std::int64_t p = c.PrevOf(r, slot);
  Record pr = c.Read(p);
  if (c.HasNext(pr) && c.RawNext(pr) == slot) {
    c.ClearNext(pr);
    c.Write(file, p, pr);
  }
  c.Write(file, slot, c.Empty());
}

std::vector<std::string> ChainProblems(const RecordFile& file, const KeyedFile& kf) {
  const Chain c(file, kf);
  const bool hashed = kf.layout->home_slot.has_value();
  std::vector<std::string> problems;
  auto problem = [&](std::int64_t n, const std::string& what) {
    problems.push_back("record " + std::to_string(n) + ": " + what);
  };
  auto in_range = [&](std::int64_t v) { return v >= 1 && v <= kf.slots; };

  std::vector<Record> all(static_cast<std::size_t>(kf.slots) + 1);
  for (std::int64_t n = 1; n <= kf.slots; ++n) all[static_cast<std::size_t>(n)] = c.Read(n);
  auto at = [&](std::int64_t n) -> const Record& { return all[static_cast<std::size_t>(n)]; };

  for (std::int64_t n = 1; n <= kf.slots; ++n) {
    const Record& r = at(n);
    if (c.HasNext(r)) {
      const std::int64_t nx = c.RawNext(r);
      if (!in_range(nx))
        problem(n, "NextLink " + std::to_string(nx) + " outside the file");
      else if (!c.HasPrev(at(nx)) || c.RawPrev(at(nx)) != n)
        problem(n, "successor " + std::to_string(nx) + " does not lead back");
      if (c.IsFree(r)) problem(n, "free but has a successor");
    } else if (c.RawNext(r) != 0) {
      problem(n, "no successor but NextLink " + std::to_string(c.RawNext(r)));
    }
    if (c.HasPrev(r)) {
      const std::int64_t pv = c.RawPrev(r);
      if (!in_range(pv))
        problem(n, "PrevLink " + std::to_string(pv) + " outside the file");
      else if (!c.HasNext(at(pv)) || c.RawNext(at(pv)) != n)
        problem(n, "predecessor " + std::to_string(pv) + " does not lead here");
    } else if (c.RawPrev(r) != 0) {
      problem(n, "no predecessor but PrevLink " + std::to_string(c.RawPrev(r)));
    }
    if (!hashed || (c.IsFree(r) && !c.HasPrev(r))) continue;
    // Hashed: back to the head, which must lie in its home slot, the slot every member names.
    std::int64_t head = n;
    std::int64_t steps = 0;
    bool broken = false;
    while (c.HasPrev(at(head))) {
      const std::int64_t pv = c.RawPrev(at(head));
      if (!in_range(pv) || ++steps > kf.slots) {
        broken = true;
        break;
      }
      head = pv;
    }
    if (broken) {
      problem(n, "no way back to a chain head");
      continue;
    }
    if (c.IsFree(at(head))) problem(n, "its chain head " + std::to_string(head) + " is free");
    if (c.RawHome(at(head)) != head)
      problem(n, "its chain head " + std::to_string(head) + " lies outside its home slot " +
                     std::to_string(c.RawHome(at(head))));
    if (c.RawHome(r) != head)
      problem(n, "HomeSlot " + std::to_string(c.RawHome(r)) + " in the chain headed at " +
                     std::to_string(head));
  }
  return problems;
}

}  // namespace shelfward
