// The bytes the folder keeps of its record files while it holds the writer lock: a run of
// operations gives the same files and the same reads with them as without them (no lock, so
// nothing kept), after every step, and every byte kept at a file's present mark is the file's.
#include "store/kept_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/folder_lock.h"
#include "store/operation.h"
#include "store/testing/fault_injection.h"
#include "values/errors.h"
#include "values/testing/temp_folder.h"

namespace shelfward {
namespace {

struct FileShape {
  const char* name;
  std::size_t record;
  int records;
  bool grows;
};
// Records that cross the kept blocks' edges, a file of less than one block, a growing one.
constexpr FileShape kFiles[] = {
    {"A.DAT", 100, 90, false}, {"B.DAT", 8, 300, false}, {"G.DAT", 50, 3, true}};

std::string Pattern(const FileShape& f, char salt) {
  std::string bytes(f.record * static_cast<std::size_t>(f.records), ' ');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>('!' + (i * 7 + static_cast<std::size_t>(salt)) % 90);
  return bytes;
}

std::vector<std::uint8_t> Rec(const FileShape& f, char c) {
  return std::vector<std::uint8_t>(f.record, static_cast<std::uint8_t>(c));
}

// One shop's folder, its program holding the writer lock (its reads kept) or not.
struct Shop {
  TempFolder folder{"kept-bytes"};
  DataDir dir{folder.path()};
  std::unique_ptr<FolderLock> lock;
  std::vector<RecordFile> files;  // open from one step to the next, as a store keeps them

  explicit Shop(bool locked) {
    for (const FileShape& f : kFiles) folder.Write(f.name, Pattern(f, 'a'));
    if (locked) Lock();
    OpenFiles(dir);
  }
  void Lock() {
    lock = std::make_unique<FolderLock>(dir);
    RecoverInterruptedOperation(dir);
  }
  void OpenFiles(const DataDir& through) {
    files.clear();
    for (const FileShape& f : kFiles)
      files.push_back(through.OpenOrCreateRecords(f.name, f.record, f.grows));
  }
  RecordFile& File(int i) { return files[static_cast<std::size_t>(i)]; }

  // Every record of every file as a read sees it: through the files kept open and through files
  // opened now, by a range read of the whole and record by record from the end.
  std::string Reads() {
    std::string seen;
    for (std::size_t i = 0; i < std::size(kFiles); ++i) {
      RecordFile fresh = dir.OpenOrCreateRecords(kFiles[i].name, kFiles[i].record, true);
      for (RecordFile* file : {&files[i], &fresh}) {
        file->Recount();
        std::vector<std::uint8_t> all(static_cast<std::size_t>(file->Count()) * kFiles[i].record);
        file->ReadRange(1, all);
        seen.append(all.begin(), all.end());
        std::vector<std::uint8_t> one(kFiles[i].record);
        for (std::int64_t n = file->Count(); n >= 1; --n) {
          file->Read(n, one);
          seen.append(one.begin(), one.end());
        }
      }
    }
    return seen;
  }
  std::string Disk() const {
    std::string all;
    for (const FileShape& f : kFiles) all += std::string(f.name) + "=" + folder.Read(f.name) + ";";
    return all;
  }
  // The bytes kept at a file's present mark that the file does not hold.
  std::vector<std::string> KeptNotInTheFile() const {
    std::vector<std::string> wrong;
    dir.Writes().Kept().ForEachBlock([&](const std::string& name, std::uint64_t mark,
                                         std::uint64_t size, std::uint64_t offset,
                                         std::span<const std::uint8_t> block) {
      if (dir.ChangeMark(name) != mark) return;  // not trusted: read again before use
      const std::string file = folder.Read(name);
      if (size != file.size()) wrong.push_back(name + " size " + std::to_string(size));
      for (std::size_t k = 0; k < block.size(); ++k) {
        const std::uint64_t at = offset + k;
        const char want = at < file.size() ? file[at] : '\0';
        if (static_cast<char>(block[k]) != want) {
          wrong.push_back(name + " byte " + std::to_string(at));
          return;
        }
      }
    });
    return wrong;
  }
};

// One operation writing every file, the growing one past its end.
void WriteAll(const DataDir& dir, std::vector<RecordFile>& files, char c,
              OperationScope::Durability durability = OperationScope::Durability::Now) {
  OperationScope op(dir, {&files[0], &files[1], &files[2]});
  files[0].Write(41, Rec(kFiles[0], c));  // across a block's edge
  files[0].Write(3, Rec(kFiles[0], c));
  files[1].WriteRange(1, std::vector<std::uint8_t>(8 * 300, static_cast<std::uint8_t>(c)));
  // A read inside the operation sees its writes over the kept bytes.
  std::vector<std::uint8_t> seen(kFiles[0].record);
  files[0].Read(42, seen);
  files[0].Write(42, std::vector<std::uint8_t>(seen.rbegin(), seen.rend()));
  files[2].Write(files[2].Count() + 1, Rec(kFiles[2], c));
  op.Commit(durability);
}

TEST(KeptBytes, ReadsAndFilesAreTheSameAsWithoutThemAfterEveryStep) {
  Shop kept(true), plain(false);
  auto both = [&](const std::string& step, const std::function<void(Shop&)>& f) {
    SCOPED_TRACE(step);
    for (Shop* shop : {&kept, &plain}) f(*shop);
    EXPECT_EQ(kept.Disk(), plain.Disk()) << "the files after " << step;
    EXPECT_EQ(kept.Reads(), plain.Reads()) << "the reads after " << step;
    EXPECT_EQ(kept.KeptNotInTheFile(), std::vector<std::string>{}) << "after " << step;
    EXPECT_EQ(plain.dir.Writes().Kept().BytesKept(), 0U) << "nothing kept without the lock";
  };
  both("the first reads", [](Shop&) {});
  EXPECT_GT(kept.dir.Writes().Kept().BytesKept(), 0U);
  both("an operation", [](Shop& s) { WriteAll(s.dir, s.files, 'b'); });
  both("a step for later",
       [](Shop& s) { WriteAll(s.dir, s.files, 'c', OperationScope::Durability::WithNext); });
  both("the next operation, with the step", [](Shop& s) { WriteAll(s.dir, s.files, 'd'); });
  both("a write outside an operation", [](Shop& s) { s.File(0).Write(7, Rec(kFiles[0], 'e')); });
  both("a file replaced whole",
       [](Shop& s) { s.dir.ReplaceWhole("B.DAT", Pattern(kFiles[1], 'f')); });
  both("a file removed and made anew", [](Shop& s) {
    s.dir.Remove("G.DAT");
    s.OpenFiles(s.dir);
    WriteAll(s.dir, s.files, 'g');
  });
  both("written by another program while the lock was given up", [](Shop& s) {
    const bool locked = s.lock != nullptr;
    s.dir.Checkpoint();
    s.lock.reset();
    s.folder.Write("A.DAT", Pattern(kFiles[0], 'h'));
    if (locked) s.Lock();
  });
  // Each failure in turn, a step for later before it: what the files hold afterwards is read.
  // Without one the journal is opened anew through the failing files too.
  for (bool later : {true, false}) {
    for (FaultKind kind : {FaultKind::FailOnce, FaultKind::DiskFull}) {
      bool hit = true;
      for (int n = 1; hit; ++n) {
        const std::string step = std::string(FaultKindName(kind)) + " at change " +
                                 std::to_string(n) + (later ? " after a step for later" : "");
        both(step, [&](Shop& s) {
          if (later) {
            WriteAll(s.dir, s.files, 'i', OperationScope::Durability::WithNext);
          } else {
            s.dir.Checkpoint();
          }
          auto faults = std::make_shared<FaultyFileSystem>(kind, n);
          DataDir faulty = s.dir;
          faulty.SetFileSystem(faults);
          s.OpenFiles(faulty);
          try {
            WriteAll(faulty, s.files, static_cast<char>('j' + n % 16));
            if (!later) s.dir.Checkpoint();  // through the failing files too
          } catch (const DiskError&) {
          }
          hit = faults->Hit();
          s.OpenFiles(s.dir);
        });
      }
    }
  }
  // A commit whose files keep failing and whose old bytes cannot be put back: done from the
  // journal, then completed by the checkpoint.
  both("an operation left to the journal, then completed", [](Shop& s) {
    auto fs = std::make_shared<FailingFileSystem>();
    fs->fails = [](const std::string& name, int before) {
      return name == "B.DAT" || (name == "A.DAT" && before >= 1);
    };
    DataDir planned = s.dir;
    planned.SetFileSystem(fs);
    s.OpenFiles(planned);
    OperationScope::Completion done = OperationScope::Completion::Written;
    {
      OperationScope op(planned, {&s.File(0), &s.File(1)});
      s.File(0).Write(1, Rec(kFiles[0], 'k'));
      s.File(1).Write(1, Rec(kFiles[1], 'k'));
      done = op.Commit();
    }
    EXPECT_EQ(done, OperationScope::Completion::FromJournal);
    EXPECT_EQ(s.KeptNotInTheFile(), std::vector<std::string>{});
    (void)s.Reads();
    fs->fails = [](const std::string&, int) { return false; };
    s.dir.Checkpoint();
    s.OpenFiles(s.dir);
  });
  // Killed while its files were written: the next start completes it from the journal.
  bool crashed = true;
  for (int n = 1; crashed; ++n) {
    both("killed at change " + std::to_string(n) + ", then started again", [&](Shop& s) {
      const bool locked = s.lock != nullptr;
      s.files.clear();
      s.dir.Checkpoint();
      s.lock.reset();
      {
        auto faults = std::make_shared<FaultyFileSystem>(FaultKind::Crash, n);
        DataDir other(s.folder.path());
        other.SetFileSystem(faults);
        std::vector<RecordFile> files;
        for (const FileShape& f : kFiles)
          files.push_back(other.OpenOrCreateRecords(f.name, f.record, f.grows));
        try {
          WriteAll(other, files, static_cast<char>('l' + n % 8));
        } catch (const SimulatedCrash&) {
        }
        crashed = faults->Crashed();
      }
      if (locked) {
        s.Lock();
      } else {
        RecoverInterruptedOperation(s.dir);
      }
      s.OpenFiles(s.dir);
    });
  }
}

}  // namespace
}  // namespace shelfward
