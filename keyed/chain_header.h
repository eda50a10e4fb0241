// The chain header of a keyed file's record, written once for every record type that carries
// one: Status, NextFlag / NextLink, PrevFlag / PrevLink and, in a hashed file, HomeSlot. The
// record type R keeps its own layout table (kStatus, kNextFlag, kNextLink, kPrevFlag, kPrevLink
// and kHomeSlot where hashed); the header reads and writes the fields at R's offsets, its links
// in the form Links gives. It adds no bytes: R stays a FixedRecord of its own length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "values/bytes.h"

namespace shelfward {

// How a file's links (and HomeSlot) are stored.
struct SingleLinks {  // IEEE single holding a whole number
  using Type = float;
  static Type Get(ConstBytes r, std::size_t at) { return GetSingle(r, at); }
  static void Put(Bytes r, std::size_t at, Type v) { PutSingle(r, at, v); }
};
struct LongLinks {  // 32-bit integer
  using Type = std::int32_t;
  static Type Get(ConstBytes r, std::size_t at) { return GetInt32(r, at); }
  static void Put(Bytes r, std::size_t at, Type v) { PutInt32(r, at, v); }
};
struct Int16FieldLinks {  // 16-bit integer, then two blanks
  using Type = std::int16_t;
  static Type Get(ConstBytes r, std::size_t at) { return GetInt16Field(r, at); }
  static void Put(Bytes r, std::size_t at, Type v) { PutInt16Field(r, at, v); }
};

template <class R, class Links>
struct ChainHeader {
  using Link = typename Links::Type;

  std::uint8_t Status() const { return GetByte(Self().span(), R::kStatus); }
  void SetStatus(std::uint8_t v) { PutByte(Self().span(), R::kStatus, v); }
  std::uint8_t NextFlag() const { return GetByte(Self().span(), R::kNextFlag); }
  void SetNextFlag(std::uint8_t v) { PutByte(Self().span(), R::kNextFlag, v); }
  Link NextLink() const { return Links::Get(Self().span(), R::kNextLink); }
  void SetNextLink(Link v) { Links::Put(Self().span(), R::kNextLink, v); }
  std::uint8_t PrevFlag() const { return GetByte(Self().span(), R::kPrevFlag); }
  void SetPrevFlag(std::uint8_t v) { PutByte(Self().span(), R::kPrevFlag, v); }
  Link PrevLink() const { return Links::Get(Self().span(), R::kPrevLink); }
  void SetPrevLink(Link v) { Links::Put(Self().span(), R::kPrevLink, v); }
  // Hashed files only (R::kHomeSlot).
  Link HomeSlot() const { return Links::Get(Self().span(), R::kHomeSlot); }
  void SetHomeSlot(Link v) { Links::Put(Self().span(), R::kHomeSlot, v); }
  // Single links only: the record numbers they name (RecordNumberOf).
  std::int64_t NextSlot() const { return RecordNumberOf(NextLink()); }
  std::int64_t PrevSlot() const { return RecordNumberOf(PrevLink()); }

 private:
  const R& Self() const { return static_cast<const R&>(*this); }
  R& Self() { return static_cast<R&>(*this); }
};

}  // namespace shelfward
