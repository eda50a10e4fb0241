// One writer per data folder, and readers beside it between its operations.
//
// Every program locks the data folder itself (flock on the folder, taken without waiting): a
// program that writes exclusively for its whole run, so that a second writer is refused before
// it reads or changes anything. A reader (setup's check, export and backup) takes it shared when
// no writer holds it, and then keeps writers out for its whole run, as they keep each other out.
//
// Beside a running writer a reader reads a state between two of its operations instead, through
// a second lock, the reader gate: OFD byte-range locks on CUSTOMER.DAT, a file every shop has,
// that no operation replaces (settings files are replaced through NAME.new and a rename; record
// files are written in place) and that a reader may open for reading only:
//   byte 0  the gate: a reader holds it shared while it reads; the writer holds it exclusive
//           while it commits an operation and writes its files (store/operation.h), while a
//           checkpoint writes files (steps for later, an operation completed from the journal;
//           one that only flushes lets readers read on: the page cache holds the same state),
//           from its start until its start-up is done, and from a write outside an operation
//           until its next operation ends (the files may be between two states meanwhile).
//   byte 1  held by a writer that lets readers in (FolderAccess::Write, once AdmitReaders came):
//           a reader finding the folder held and this byte free is refused, as today.
//   byte 2  held by a writer whose last operation could not be written to its files (its
//           journal holds it, store/journal.h): the files are not the committed state, and a
//           reader is told so at once.
// A reader beside a writer finds the writer's live journal in the folder; its operations are in
// the files already (written, only not yet flushed), so the reader neither finishes it nor
// refuses because of it. A writer's start-up (a change of capacities finished, a journal left by
// a crash made again) runs with the gate closed, and CUSTOMER.DAT is opened for the gate only
// after it, so a file renamed into place at the start is the one locked.
//
// Waiting: a reader waits up to Waits().reader for the gate (a commit takes milliseconds) and is
// refused with FolderInUse saying why when it does not get it; a writer waits up to
// Waits().writer for the readers reading (a backup or check of a 7 MB shop takes some tens of ms)
// and otherwise fails the operation with DiskError before anything is written: nothing changed, the
// clerk may try again.
//
// No lock puts a file into the folder (a folder that is no shop is left as it was, and a folder
// the user may only read can be locked all the same); each goes with the program (its end, a
// crash or a kill).
//
// Earlier versions locked the file SHELFWARD.LCK in the folder instead. Where that file is
// there it is locked too, in the same way, so that a program of an earlier version still
// running and one of this version keep each other out; it is never created.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kLockName = "SHELFWARD.LCK";
// The file whose bytes 0..2 are the reader gate (above).
inline constexpr std::string_view kReaderGateName = "CUSTOMER.DAT";

// Another program holds the folder. what() names the folder and says what to do.
class FolderInUse : public std::runtime_error {
 public:
  explicit FolderInUse(const std::filesystem::path& folder);
  explicit FolderInUse(const std::string& message) : std::runtime_error(message) {}
};

enum class FolderAccess {
  Write,       // exclusive among programs; through a DataDir, readers are let in between its
               // operations once its start-up is done (AdmitReaders)
  WriteAlone,  // exclusive, and no reader beside it for its whole run (setup's changes)
  Read,        // a reader: beside other readers, and beside a writer between its operations
};

// How long each side waits for the other at the reader gate.
struct LockWaits {
  std::chrono::milliseconds reader{5000};
  std::chrono::milliseconds writer{10000};
};

class FolderLock {
 public:
  // Takes the folder's lock. FolderInUse when another program holds it as above; DiskError when
  // the folder cannot be opened or locked (the message says why). A writer locked through a
  // path lets no reader in.
  explicit FolderLock(const std::filesystem::path& folder,
                      FolderAccess access = FolderAccess::Write);
  // The same for a program writing through `dir`: before the lock goes, the writes of the
  // operations it made are flushed and the journal removed (store/operation.h), so that the
  // next program finds the folder complete. With FolderAccess::Write its operations let readers
  // in between them once RecoverInterruptedOperation (the end of every program's start-up) has
  // called AdmitReaders.
  explicit FolderLock(const DataDir& dir, FolderAccess access = FolderAccess::Write);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // A reader beside a running writer: any journal in the folder is that writer's own.
  bool BesideWriter() const { return beside_writer_; }

  // The waits of every lock taken from now on (tests shorten them).
  static LockWaits& Waits();

 private:
  class Gate;
  void LockToWrite(const std::filesystem::path& folder, FolderAccess access);
  void LockToRead(const std::filesystem::path& folder);
  // An earlier version's lock file, where it is there, locked the same way.
  void LockOldFile(const std::filesystem::path& folder, FolderAccess access);
  void Release();

  int folder_fd_ = -1;
  int file_fd_ = -1;  // an earlier version's lock file, when it is there
  int gate_fd_ = -1;  // a reader's hold on the gate beside a writer
  bool beside_writer_ = false;
  std::unique_ptr<Gate> gate_;  // a writer's side of the gate
  std::optional<DataDir> dir_;
};

}  // namespace shelfward
