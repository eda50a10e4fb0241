/*
 * Exercises the customer indexes through real record files: the byte layouts, adding, removing and
 * moving entries, and the sort. A test builds a CustomerFiles folder, changes its indexes through
 * the DataDir forms or by writing records directly, then reopens the files and checks counts,
 * slots, keys or whole images. Record 1 of an index is the header, so the first entry is record 2
 * and the count of an index with n entries is n + 1. The sort tests pass the result of SortIndex
 * to ShowSortPass and read row 20 of a scripted console. One of them compares SortIndex with a
 * plain exchange sort on identical random data.
 */
#include "customers/customer_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/script_backend.h"
#include "customers/customer_list.h"
#include "customers/customer_test_files.h"
#include "customers/index_exchange_sort.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

using testing::CustomerFiles;
using Bytes8 = std::vector<std::uint8_t>;

// Status 0 marks the record as in use; Empty() leaves it free. The telephone number is a double
// because ten digits such as 5185551234 do not fit a 32-bit integer.
CustomerRecord Customer(std::string_view last, std::string_view first, std::string_view city,
                        std::string_view state, std::string_view zip, double phone) {
  CustomerRecord r = CustomerRecord::Empty();
  r.SetStatus(0);
  r.SetLastName(last);
  r.SetFirstName(first);
  r.SetCity(city);
  r.SetState(state);
  r.SetZipCode(zip);
  r.SetPhone(phone);
  return r;
}

// Reads up to the file's own record count, not the count in the header, so the header and the free
// entries are part of the result. Comparing two results therefore shows a change of any byte in
// the file.
std::vector<Bytes8> AllRecords(const RecordFile& f) {
  std::vector<Bytes8> out;
  for (std::int64_t n = 1; n <= f.Count(); ++n) {
    Bytes8 b(f.RecordLength());
    f.Read(n, b);
    out.push_back(b);
  }
  return out;
}

// Opens the file anew for the call, so a test sees what reached the file and not the state of a
// handle it still holds.
std::vector<Bytes8> AllRecords(const DataDir& dir, CustomerIndexKind kind) {
  return AllRecords(OpenCustomerIndex(dir, kind));
}

constexpr CustomerIndexKind kAll[] = {CustomerIndexKind::Name,  CustomerIndexKind::City,
                                      CustomerIndexKind::State, CustomerIndexKind::Zip,
                                      CustomerIndexKind::Phone, CustomerIndexKind::Record};
// City is left out because SortIndex does nothing to that index, so a comparison with the exchange
// sort would fail.
constexpr CustomerIndexKind kSortable[] = {CustomerIndexKind::Name, CustomerIndexKind::State,
                                           CustomerIndexKind::Zip, CustomerIndexKind::Phone,
                                           CustomerIndexKind::Record};

// A State record is 11 bytes: one status byte, a key of 5, one flag byte and a four-byte number,
// low byte first. That number is the slot in an entry and the count in the header. A free entry
// has 254 as status and flag where a used one has 0; the header carries 254 in both places too.
TEST(CustomerIndexImages, FreshHeaderAndFreeEntry) {
  // Byte for byte: what an installation writes.
  EXPECT_EQ(EmptyIndexEntryImage(CustomerIndexKind::State),
            (Bytes8{254, ' ', ' ', ' ', ' ', ' ', 254, 0, 0, 0, 0}));
  EXPECT_EQ(EmptyIndexHeaderImage(CustomerIndexKind::State),
            (Bytes8{254, 'U', 'S', 'O', 'R', 'T', 254, 1, 0, 0, 0}));
  // The sorted marker sits in the key field, so this index needs a number for it: 1 while
  // unsorted, 0 once sorted. The second 1 is the count of an empty index.
  EXPECT_EQ(EmptyIndexHeaderImage(CustomerIndexKind::Record),
            (Bytes8{254, 1, 0, 0, 0, 254, 1, 0, 0, 0}));
  Bytes8 phone = EmptyIndexEntryImage(CustomerIndexKind::Phone);
  EXPECT_EQ(phone, (Bytes8{254, 0, 0, 0, 0, 0, 0, 0, 0, 254, 0, 0, 0, 0}));
  for (CustomerIndexKind kind : kAll) {
    const CustomerIndexInfo& info = IndexInfo(kind);
    EXPECT_EQ(EmptyIndexHeaderImage(kind).size(), info.record_length);
    EXPECT_EQ(EmptyIndexEntryImage(kind).size(), info.record_length);
  }
  // 46 is 1 for the status, 40 for the key, 1 for the flag and 4 for the slot.
  EXPECT_EQ(CustomerNameEntry::Empty().bytes.size(), 46u);
  const auto header = CustomerStateEntry::Header("USORT", 1);
  EXPECT_EQ(Bytes8(header.bytes.begin(), header.bytes.end()),
            EmptyIndexHeaderImage(CustomerIndexKind::State));
  EXPECT_TRUE(CustomerRecord::Empty().IsFree());
}

TEST(CustomerRecordLayout, FieldsAtTheirOffsets) {
  CustomerRecord r = CustomerRecord::Empty();
  EXPECT_EQ(r.bytes[0], 254);
  EXPECT_EQ(r.bytes[11], 254);
  EXPECT_EQ(r.bytes[2], 0);
  EXPECT_EQ(r.bytes[4], ' ');  // an int16 link is followed by two blanks
  // 300 is 1 * 256 + 44, so the low byte 44 comes first and 1 follows.
  r.SetNextLink(300);
  EXPECT_EQ(r.bytes[2], 300 & 0xFF);
  EXPECT_EQ(r.bytes[3], 300 >> 8);
  r.SetLastName("SMITHSONIANINSTITUTE");
  EXPECT_EQ(r.LastName(), "SMITHSONIANINST");  // cut to 15
  EXPECT_EQ(r.bytes[35], ' ');
  r.SetPhone(2125551234);
  EXPECT_EQ(GetDouble(r.bytes, 94), 2125551234);
}

// An entry counts as present when both its value and its slot match. The second identical call
// must therefore leave the count at 2 and record 3 free in all six indexes.
TEST(AddIndexEntries, WritesOneEntryPerIndexAndNoDuplicate) {
  CustomerFiles f;
  CustomerRecord smith = Customer("SMITH", "JOHN Q", "ALBANY", "NY", "12203", 5185551234);
  AddIndexEntries(f.inst.dir, f.inst.caps, smith, 7);
  AddIndexEntries(f.inst.dir, f.inst.caps, smith, 7);  // the same values again: nothing new

  // The last name is padded to 15 characters before the comma and the first name to 15 after it.
  // That makes 31, and nine blanks fill the key to 40.
  auto name = OpenCustomerIndex(f.inst.dir, CustomerIndexKind::Name).Get<CustomerNameEntry>(2);
  EXPECT_EQ(name.Status(), 0);
  EXPECT_EQ(name.Key(), "SMITH          ,JOHN Q         " + std::string(9, ' '));
  EXPECT_EQ(name.Flag(), 0);
  EXPECT_EQ(name.Slot(), 7);
  // The key of this index is the slot itself, so both fields must show 7.
  auto rec = OpenCustomerIndex(f.inst.dir, CustomerIndexKind::Record).Get<CustomerRecEntry>(2);
  EXPECT_EQ(rec.Key(), 7);
  EXPECT_EQ(rec.Slot(), 7);
  auto phone = OpenCustomerIndex(f.inst.dir, CustomerIndexKind::Phone).Get<CustomerPhoneEntry>(2);
  EXPECT_EQ(phone.Key(), 5185551234);

  for (CustomerIndexKind kind : kAll) {
    RecordFile index = OpenCustomerIndex(f.inst.dir, kind);
    EXPECT_EQ(IndexCount(index), 2) << IndexInfo(kind).file_name;
    EXPECT_FALSE(IndexIsSorted(index, kind));
    EXPECT_TRUE(IndexEntryUsed(index, 2));
    EXPECT_EQ(IndexEntrySlot(index, 2), 7);
    EXPECT_FALSE(IndexEntryUsed(index, 3)) << IndexInfo(kind).file_name;
  }

  // A second customer with the same state but another slot gets its own entry.
  AddIndexEntries(f.inst.dir, f.inst.caps, Customer("JONES", "", "TROY", "NY", "12180", 0), 9);
  // NY is already there for slot 7, but slot 9 makes it a different entry: records 2 and 3 are
  // used and the count is 3.
  EXPECT_EQ(IndexCount(OpenCustomerIndex(f.inst.dir, CustomerIndexKind::State)), 3);
}

TEST(AddIndexEntries, FullIndexStaysUnchanged) {
  CustomerFiles f(8);  // 7 entries per index
  // Slots 1 to 7 go into records 2 to 8, which brings the count to 8, the last record of the file.
  // The slot doubles as the telephone number, so the keys of the Phone index are all different.
  for (int slot = 1; slot <= 7; ++slot)
    AddIndexEntries(f.inst.dir, f.inst.caps, Customer("A", "", "", "NY", "", slot), slot);
  auto before = AllRecords(f.inst.dir, CustomerIndexKind::Phone);
  AddIndexEntries(f.inst.dir, f.inst.caps, Customer("B", "", "", "NY", "", 8), 8);
  EXPECT_EQ(AllRecords(f.inst.dir, CustomerIndexKind::Phone), before);
  EXPECT_EQ(IndexCount(OpenCustomerIndex(f.inst.dir, CustomerIndexKind::Phone)), 8);
}

// The three adds fill records 2, 3 and 4 with slots 1, 2 and 3. Removing slot 2 moves record 4
// down to 3 and lowers the count from 4 to 3.
TEST(RemoveIndexEntries, ClosesTheGapAndLowersTheCount) {
  CustomerFiles f;
  const Installation& in = f.inst;
  CustomerRecord a = Customer("ADAMS", "AL", "AMES", "IA", "50010", 1111111111);
  CustomerRecord b = Customer("BAKER", "BO", "BATH", "ME", "04530", 2222222222);
  CustomerRecord c = Customer("CLARK", "CY", "CODY", "WY", "82414", 3333333333);
  AddIndexEntries(in.dir, in.caps, a, 1);
  AddIndexEntries(in.dir, in.caps, b, 2);
  AddIndexEntries(in.dir, in.caps, c, 3);

  // The middle one: the last moves down, its old place is free again.
  RemoveIndexEntries(in.dir, in.caps, b, 2);
  for (CustomerIndexKind kind : kAll) {
    RecordFile index = OpenCustomerIndex(in.dir, kind);
    SCOPED_TRACE(IndexInfo(kind).file_name);
    EXPECT_EQ(IndexCount(index), 3);
    EXPECT_EQ(IndexEntrySlot(index, 2), 1);
    EXPECT_EQ(IndexEntrySlot(index, 3), 3);
    Bytes8 fourth(index.RecordLength());
    index.Read(4, fourth);
    // The vacated record must equal a fresh free entry byte for byte, so no old key or slot stays
    // behind the count.
    EXPECT_EQ(fourth, EmptyIndexEntryImage(kind));
  }
  // The last one.
  RemoveIndexEntries(in.dir, in.caps, c, 3);
  EXPECT_EQ(IndexCount(OpenCustomerIndex(in.dir, CustomerIndexKind::Name)), 2);
  // Values that are not there (wrong slot): nothing changes.
  auto before = AllRecords(in.dir, CustomerIndexKind::Name);
  // The name matches the entry in record 2 but the slot does not (5 instead of 1). Removal needs
  // both, otherwise a customer with the same name could lose its entry.
  RemoveIndexEntries(in.dir, in.caps, a, 5);
  EXPECT_EQ(AllRecords(in.dir, CustomerIndexKind::Name), before);
  // The only one: count 1 and a free entry.
  RemoveIndexEntries(in.dir, in.caps, a, 1);
  for (CustomerIndexKind kind : kAll) {
    RecordFile index = OpenCustomerIndex(in.dir, kind);
    EXPECT_EQ(IndexCount(index), 1);
    EXPECT_FALSE(IndexEntryUsed(index, 2));
  }
}

TEST(MoveIndexEntries, EntriesFollowTheRecord) {
  CustomerFiles f;
  const Installation& in = f.inst;
  AddIndexEntries(in.dir, in.caps, Customer("ADAMS", "AL", "AMES", "IA", "50010", 1), 4);
  AddIndexEntries(in.dir, in.caps, Customer("BAKER", "BO", "BATH", "ME", "04530", 2), 9);
  ScriptBackend backend;
  Console con(backend);
  {
    // Both indexes must carry the sorted marker before the move, or the checks of the marker at
    // the end would prove nothing. The keys are already in order (4, 9 and IA, ME), so the entries
    // stay in records 2 and 3.
    RecordFile rec = OpenCustomerIndex(in.dir, CustomerIndexKind::Record);
    SortIndex(rec, CustomerIndexKind::Record);
    RecordFile state = OpenCustomerIndex(in.dir, CustomerIndexKind::State);
    SortIndex(state, CustomerIndexKind::State);
  }
  // The arguments are the old slot, then the new one. In the Record index the keys 4, 9 become
  // 130, 9, which is no longer ascending; the State keys IA, ME are untouched and keep their
  // marker.
  IndexMoveFollower(in.dir, in.caps)(4, 130);
  for (CustomerIndexKind kind : kAll) {
    RecordFile index = OpenCustomerIndex(in.dir, kind);
    EXPECT_EQ(IndexEntrySlot(index, 2), 130) << IndexInfo(kind).file_name;
    EXPECT_EQ(IndexEntrySlot(index, 3), 9);
    EXPECT_EQ(IndexCount(index), 3);
  }
  RecordFile rec = OpenCustomerIndex(in.dir, CustomerIndexKind::Record);
  EXPECT_EQ(rec.Get<CustomerRecEntry>(2).Key(), 130);
  EXPECT_FALSE(IndexIsSorted(rec, CustomerIndexKind::Record));  // its key order changed
  EXPECT_TRUE(IndexIsSorted(OpenCustomerIndex(in.dir, CustomerIndexKind::State),
                            CustomerIndexKind::State));  // only slots changed
}

// --- Sorting

// Fills an index with entries of the given keys (slots 1, 2, ...), header unsorted.
template <class E>
void FillIndex(const DataDir& dir, CustomerIndexKind kind,
               const std::vector<typename E::KeyType>& keys) {
  // Writes the records directly instead of using AddIndexEntries, so a test can choose the keys
  // and their order freely. Records beyond the given keys are not cleared; the count in the header
  // is what ends the index.
  RecordFile index = OpenCustomerIndex(dir, kind);
  std::int32_t slot = 0;
  for (const auto& key : keys) {
    ++slot;
    index.Put(slot + 1, E::Used(key, slot));
  }
  Bytes8 header = EmptyIndexHeaderImage(kind);
  // The count is the number of the last used record and fills the last four bytes of the header:
  // four keys give 5.
  PutInt32(header, header.size() - 4, static_cast<std::int32_t>(keys.size()) + 1);
  index.Write(1, header);
}

template <class E>
std::vector<typename E::KeyType> Keys(const DataDir& dir, CustomerIndexKind kind) {
  // Reads through the header's count only, in file order. Text keys come back at full width with
  // their trailing blanks, so expected values must be padded as well.
  RecordFile index = OpenCustomerIndex(dir, kind);
  std::vector<typename E::KeyType> out;
  for (std::int64_t n = 2; n <= IndexCount(index); ++n) out.push_back(index.Get<E>(n).Key());
  return out;
}

void Sort(const DataDir& dir, CustomerIndexKind kind, Console& con) {
  RecordFile index = OpenCustomerIndex(dir, kind);
  // SortIndex returns the number of the last pass, and 0 means that nothing was compared, in which
  // case row 20 stays as it was.
  ShowSortPass(con, SortIndex(index, kind));
}

TEST(SortIndex, KeyOrders) {
  CustomerFiles f;
  ScriptBackend backend;
  Console con(backend);
  const DataDir& dir = f.inst.dir;

  // State: blanks before letters, upper case before lower case.
  FillIndex<CustomerStateEntry>(dir, CustomerIndexKind::State, {"ny", "NYC", "NY", "CA"});
  // The keys compare by character code at full width: the blank after NY sorts before the C of
  // NYC, and N (78) before n (110).
  Sort(dir, CustomerIndexKind::State, con);
  EXPECT_EQ(Keys<CustomerStateEntry>(dir, CustomerIndexKind::State),
            (std::vector<std::string>{"CA   ", "NY   ", "NYC  ", "ny   "}));

  // Name: the full fixed-width key, so SMITH (then blanks, then the comma) before SMITHE.
  auto name = [](std::string last, std::string first) {
    // Passing the parts through a record pads them as the stored key needs; joining the bare
    // strings would put the comma in the wrong column.
    CustomerRecord r = Customer(last, first, "", "", "", 0);
    return TrimRight(r.LastName() + "," + r.FirstName());
  };
  FillIndex<CustomerNameEntry>(dir, CustomerIndexKind::Name,
                               {name("SMITHE", "ANN"), name("SMITH", "ZED"), name("SMITH", "ABE")});
  Sort(dir, CustomerIndexKind::Name, con);
  auto names = Keys<CustomerNameEntry>(dir, CustomerIndexKind::Name);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(TrimRight(names[0]), name("SMITH", "ABE"));
  EXPECT_EQ(TrimRight(names[1]), name("SMITH", "ZED"));
  EXPECT_EQ(TrimRight(names[2]), name("SMITHE", "ANN"));

  // Telephone numbers as numbers, record numbers as signed integers.
  FillIndex<CustomerPhoneEntry>(dir, CustomerIndexKind::Phone, {9185551234, 212555123, 0});
  Sort(dir, CustomerIndexKind::Phone, con);
  EXPECT_EQ(Keys<CustomerPhoneEntry>(dir, CustomerIndexKind::Phone),
            (std::vector<double>{0, 212555123, 9185551234}));
  FillIndex<CustomerRecEntry>(dir, CustomerIndexKind::Record, {300, -2, 17});
  // Compared as unsigned numbers, -2 would be 4294967294 and end up last.
  Sort(dir, CustomerIndexKind::Record, con);
  EXPECT_EQ(Keys<CustomerRecEntry>(dir, CustomerIndexKind::Record),
            (std::vector<std::int32_t>{-2, 17, 300}));

  // The markers and the unchanged counts.
  RecordFile state = OpenCustomerIndex(dir, CustomerIndexKind::State);
  // Each marker has the type of its index's key: text for State and Name, 9999999999 for Phone and
  // 0 for Record. The count of 5 stands for the four State entries plus the header.
  EXPECT_EQ(state.Get<CustomerStateEntry>(1).Key(), "SORTD");
  EXPECT_EQ(IndexCount(state), 5);
  EXPECT_EQ(OpenCustomerIndex(dir, CustomerIndexKind::Name).Get<CustomerNameEntry>(1).Key(),
            "SORTED" + std::string(34, ' '));
  EXPECT_EQ(OpenCustomerIndex(dir, CustomerIndexKind::Phone).Get<CustomerPhoneEntry>(1).Key(),
            9999999999.0);
  EXPECT_EQ(OpenCustomerIndex(dir, CustomerIndexKind::Record).Get<CustomerRecEntry>(1).Key(), 0);
}

TEST(SortIndex, SortedMarkerLeavesTheIndexAlone) {
  CustomerFiles f;
  ScriptBackend backend;
  Console con(backend);
  const DataDir& dir = f.inst.dir;
  FillIndex<CustomerZipEntry>(dir, CustomerIndexKind::Zip, {"90210", "10001"});
  Sort(dir, CustomerIndexKind::Zip, con);
  // Altered by other means after the sort: the marker still says sorted.
  RecordFile zip = OpenCustomerIndex(dir, CustomerIndexKind::Zip);
  // The sort left 10001, 90210; this makes it 99999, 90210. Since the entries are now out of
  // order, a sort that ignored the marker would change the file and be noticed.
  zip.Put(2, CustomerZipEntry::Used("99999", 5));
  auto before = AllRecords(zip);
  backend.Type("");
  // Removes the progress line of the first sort, so a blank row 20 afterwards shows that the
  // second call reported no pass.
  con.ClearScreen();
  ShowSortPass(con, SortIndex(zip, CustomerIndexKind::Zip));
  EXPECT_EQ(AllRecords(zip), before);
  EXPECT_EQ(con.screen().RowText(20), std::string(80, ' '));
  // A sorted marker with blanks around it counts as well.
  FillIndex<CustomerZipEntry>(dir, CustomerIndexKind::Zip, {"90210", "10001"});
  // The entries are still 90210, 10001, so the file stays the same only if the marker is trimmed
  // on both sides before it is compared.
  zip.Put(1, CustomerZipEntry::Header(" SORTD", 3));
  before = AllRecords(zip);
  ShowSortPass(con, SortIndex(zip, CustomerIndexKind::Zip));
  EXPECT_EQ(AllRecords(zip), before);
}

TEST(SortIndex, CityIndexAndSmallIndexes) {
  CustomerFiles f;
  ScriptBackend backend;
  Console con(backend);
  const DataDir& dir = f.inst.dir;
  // The two keys are in descending order on purpose. The comparison covers the header too, so even
  // setting a marker would fail it.
  FillIndex<CustomerCityEntry>(dir, CustomerIndexKind::City, {"TROY", "ALBANY"});
  auto city = AllRecords(dir, CustomerIndexKind::City);
  Sort(dir, CustomerIndexKind::City, con);
  EXPECT_EQ(AllRecords(dir, CustomerIndexKind::City), city);  // never sorted

  // Empty and single-entry indexes only get the marker.
  Sort(dir, CustomerIndexKind::State, con);
  auto state = OpenCustomerIndex(dir, CustomerIndexKind::State);
  EXPECT_EQ(state.Get<CustomerStateEntry>(1).Key(), "SORTD");
  EXPECT_EQ(IndexCount(state), 1);
  FillIndex<CustomerZipEntry>(dir, CustomerIndexKind::Zip, {"10001"});
  Sort(dir, CustomerIndexKind::Zip, con);
  EXPECT_EQ(Keys<CustomerZipEntry>(dir, CustomerIndexKind::Zip),
            (std::vector<std::string>{"10001       "}));
  EXPECT_EQ(con.screen().RowText(20), std::string(80, ' '));  // no comparison, no progress line
}

TEST(SortIndex, SameBytesAndProgressLineAsTheExchangeSort) {
  // The fixed seed gives the same sequence in every run, so a failing round can be repeated.
  std::mt19937 rng(20261221);
  for (int round = 0; round < 12; ++round) {
    for (CustomerIndexKind kind : kSortable) {
      CustomerFiles fast(60), slow(60);
      const CustomerIndexInfo& info = IndexInfo(kind);
      SCOPED_TRACE(std::string(info.file_name) + " round " + std::to_string(round));
      // Random entries with many equal keys (so the order of equals shows), random counts.
      const int entries = static_cast<int>(rng() % 59);
      const char* texts[] = {"NY", "NYC", "ny", "CA", "", "SMITH, A", "SMITHE", "12203"};
      std::vector<Bytes8> image;
      for (int e = 0; e < entries; ++e) {
        Bytes8 b = EmptyIndexEntryImage(kind);
        b[0] = 0;
        b[info.FlagOffset()] = 0;
        // The slot plays no part in the key order, so it tells entries with equal keys apart and
        // shows whether they kept their sequence.
        PutInt32(b, info.SlotOffset(), static_cast<std::int32_t>(rng() % 180 + 1));
        // Eight possible keys for up to 58 entries make repeats common. Numeric keys run from -3
        // to 4 for integers and from 0 to 7777777777 for doubles.
        int pick = static_cast<int>(rng() % 8);
        if (info.key_form == IndexKeyForm::Text)
          PutText(b, 1, info.key_width, texts[pick]);
        else if (info.key_form == IndexKeyForm::Double)
          PutDouble(b, 1, pick * 1111111111.0);
        else
          PutInt32(b, 1, pick - 3);
        image.push_back(b);
      }
      // This orders the raw bytes. For text keys that is the key order; numbers are stored low
      // byte first, so for them it is just another arrangement.
      if (round == 0) std::sort(image.begin(), image.end());  // some already in order
      if (round == 1) std::reverse(image.begin(), image.end());
      ScriptBackend fast_backend, slow_backend;
      Console fast_con(fast_backend), slow_con(slow_backend);
      // Both folders get the same entries and header; only the routine that sorts them differs.
      for (auto [f, con] : {std::pair{&fast, &fast_con}, std::pair{&slow, &slow_con}}) {
        RecordFile index = OpenCustomerIndex(f->inst.dir, kind);
        for (std::size_t e = 0; e < image.size(); ++e)
          index.Write(static_cast<std::int64_t>(e) + 2, image[e]);
        Bytes8 header = EmptyIndexHeaderImage(kind);
        PutInt32(header, info.SlotOffset(), entries + 1);
        index.Write(1, header);
        if (f == &fast)
          ShowSortPass(*con, SortIndex(index, kind));
        else
          testing::ExchangeSort(*con, index, kind);
      }
      // Whole files are compared, so the marker, the count and the untouched free entries must
      // agree as well as the order.
      EXPECT_EQ(AllRecords(fast.inst.dir, kind), AllRecords(slow.inst.dir, kind));
      EXPECT_EQ(fast_con.screen().RowText(20), slow_con.screen().RowText(20));
    }
  }
}

TEST(SortIndex, TwoThousandCustomersAreSortedInMemory) {
  // 2003 records hold the header and 2002 entries, so the index is completely full.
  CustomerFiles f(2003);
  ScriptBackend backend;
  Console con(backend);
  std::vector<double> keys;
  for (int i = 0; i < 2002; ++i) keys.push_back(9000000000.0 - i * 1000.0);  // reverse order
  FillIndex<CustomerPhoneEntry>(f.inst.dir, CustomerIndexKind::Phone, keys);
  Sort(f.inst.dir, CustomerIndexKind::Phone, con);
  auto sorted = Keys<CustomerPhoneEntry>(f.inst.dir, CustomerIndexKind::Phone);
  std::sort(keys.begin(), keys.end());
  // Comparing doubles for equality is exact here, because all the keys are whole numbers far below
  // 2 to the power 53.
  EXPECT_EQ(sorted, keys);
  // A reversed index takes every pass the exchange sort allows: 2002 passes, numbered 2..2003.
  EXPECT_EQ(con.screen().Text(20, 1, 20), "RECORD NUMBER  2003 ");
}

}  // namespace
}  // namespace shelfward
