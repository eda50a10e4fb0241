#include "setup/modes.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "console/clock.h"
#include "setup/archive.h"
#include "setup/check.h"
#include "setup/database_modes.h"
#include "setup/demo.h"
#include "setup/export.h"
#include "setup/grow.h"
#include "setup/installation.h"
#include "setup/report.h"
#include "store/capacities.h"
#include "store/database/database_shop.h"
#include "store/files.h"
#include "store/folder_lock.h"
#include "store/installation.h"
#include "store/operation.h"
#include "store/record_backend.h"
#include "values/errors.h"

namespace shelfward {
namespace {

std::string CurrentYear() { return std::to_string(ToDateTime(LocalClockNow()).year); }

// What setup says when it finished what a journal left behind held.
void ReportRecovery(const RecoveryReport& recovery, std::ostream& out) {
  if (recovery.completed)
    out << "setup: finished the operations an interrupted program had completed but not yet "
           "written out (from "
        << kJournalName << ")\n";
  if (recovery.rolled_back) out << "setup: " << RecoveryText(recovery) << "\n";
  if (recovery.zeros_removed) out << "setup: " << ZerosRemovedText() << "\n";
  out.flush();
}

// The capacities a mode works with: those a test imposes, or the installation's own.
Capacities CapacitiesOf(const SetupCommand& command, const DataDir& dir) {
  return command.caps ? *command.caps : ReadCapacities(dir);
}

// The data folder held for a mode's whole run, and the installation's capacities.
struct HeldFolder {
  std::unique_ptr<FolderLock> lock;  // none for a database shop: its server keeps tills apart
  Capacities caps;
  std::unique_ptr<PageRead> read;  // a database shop: one state of it read whole
};

// A reading mode on a database shop takes no lock of the till's folder (the till at work there
// holds it for its whole run): it reads the shop in one read-only transaction, one state between
// the tills' operations.
HeldFolder ReadDatabaseShop(const DataDir& dir, const Capacities& caps) {
  HeldFolder held{nullptr, caps, std::make_unique<PageRead>(dir)};
  return held;
}

// Holds the data folder for the mode's whole run, as every program does (and no reader beside
// it: setup's changes are no operations readers could read between), after finishing a change
// of capacities a crash cut short and rolling back an operation a journal left behind there
// (and saying so on `out`). FolderInUse when another program holds it.
HeldFolder HoldFolder(const SetupCommand& command, const DataDir& dir, std::ostream& out) {
  HeldFolder held{std::make_unique<FolderLock>(dir, FolderAccess::WriteAlone), {}, nullptr};
  if (FinishCapacitySwitch(dir)) {
    out << "setup: finished the change of capacities a crash had cut short (from "
        << kSwitchListName << ")\n";
    out.flush();
  }
  held.caps = CapacitiesOf(command, dir);
  ReportRecovery(RecoverInterruptedOperation(dir, InstallationJournalBounds(held.caps)), out);
  return held;
}

// Holds the data folder for a mode that only reads it (export, backup): shared with other
// readers, and beside a running program between two of its operations. Nothing is created in
// the folder. Beside a running program the journal is that program's own (its operations are in
// the files already) and is left alone. With no program running, a journal an interrupted
// program left there (or a change of capacities cut short) is finished first, holding the
// folder as a writer does, where the user may write the folder; where not, the files may be
// half made, and the mode refuses rather than read them.
HeldFolder HoldFolderToRead(const SetupCommand& command, const DataDir& dir,
                            const std::string& name, std::ostream& out) {
  if (dir.Backend() != nullptr) return ReadDatabaseShop(dir, CapacitiesOf(command, dir));
  HeldFolder held{std::make_unique<FolderLock>(dir.root(), FolderAccess::Read), {}, nullptr};
  if (held.lock->BesideWriter()) {
    // A running program finishes a change of capacities before it lets readers in.
    if (CapacitySwitchPending(dir))
      throw DiskError("a change of capacities is under way in " + name + "; try again later");
    held.caps = CapacitiesOf(command, dir);
    return held;
  }
  // A journal of no operation (a till killed before its first change) leaves the files whole.
  if (!JournalHoldsOperation(dir) && !CapacitySwitchPending(dir)) {
    held.caps = CapacitiesOf(command, dir);
    return held;
  }
  held.lock.reset();
  if (::access(dir.root().c_str(), W_OK) != 0)
    throw DiskError((dir.Exists(kJournalName)
                         ? "a journal of an interrupted operation is in " + name
                         : "a change of capacities was cut short in " + name) +
                    " and its files may be half made; run setup " + name +
                    " or keepbook there as a user who may write the folder, then try again");
  return HoldFolder(command, dir, out);
}

// The check of a held folder. Beside a running program the journal is that program's own, no
// interrupted operation.
std::vector<std::string> CheckHeldFolder(const DataDir& dir, const HeldFolder& held) {
  std::vector<std::string> findings = CheckInstallation(dir, held.caps);
  if (held.lock != nullptr && held.lock->BesideWriter())
    std::erase_if(findings, [](const std::string& finding) {
      return finding.starts_with(std::string(kJournalName) + ":");
    });
  return findings;
}

// Whether the folder already holds a file of an installation.
bool HoldsInstallation(const DataDir& dir) {
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    if (dir.Exists(file.name)) return true;
  return dir.Exists(kCapacityFileName);
}

// The bytes the record files of an installation of `caps` take.
std::uint64_t InstallationBytes(const Capacities& caps) {
  std::uint64_t bytes = 0;
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    bytes += std::uint64_t{file.record_length} * static_cast<std::uint64_t>(file.records(caps));
  return bytes;
}

// setup --capacity LIST [DIR]: a new installation of the capacities asked for. The capacities are
// written first, so that a run cut short is finished by a plain setup with the same sizes.
// CapacityError (nothing created) when the list cannot be used, the folder is already a shop
// of other capacities, or the disk has no room.
void SetCapacities(const SetupCommand& command, const DataDir& dir, const Capacities& caps,
                   std::ostream& out) {
  if (dir.Exists(kCapacityFileName)) {
    if (ReadCapacities(dir) == caps) return;
    throw CapacityError(command.dir + " is already a shop of other capacities (" +
                        CapacitySummary(ReadCapacities(dir)) + "); setup --grow enlarges it");
  }
  if (HoldsInstallation(dir))
    throw CapacityError(command.dir + " is already a shop (" + CapacitySummary(Capacities{}) +
                        "); setup --grow enlarges it");
  const std::uint64_t needed = InstallationBytes(caps);
  if (const auto free = dir.files().FreeBytes(dir.root()); free && *free < needed)
    throw CapacityError("an installation of these capacities takes " +
                        std::to_string(needed >> 20) + " MB and the disk has " +
                        std::to_string(*free >> 20) + " MB free");
  dir.ReplaceWhole(kCapacityFileName, CapacityText(caps));
  out << "created " << kCapacityFileName << ": " << CapacitySummary(caps) << "\n";
}

// setup [DIR]: creates what is missing and names each file it created. With --capacity, the
// capacities asked for are checked before anything is made and written into CAPACITY.INI.
int Install(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  const std::string afterword =
      "the installation in " + command.dir + " is not complete; mend the cause and run setup again";
  return Reported(out, err, afterword, [&] {
    try {
      std::optional<Capacities> asked;
      if (!command.capacities.empty())
        asked = ApplyCapacityList(command.caps.value_or(Capacities{}), command.capacities);
      const DataDir dir = OpenShopFolder(command.dir);
      MakeFolder(dir);
      HeldFolder held = HoldFolder(command, dir, out);
      if (asked) {
        SetCapacities(command, dir, *asked, out);
        held.caps = *asked;
      }
      auto created =
          CreateInstallation(dir, held.caps, CurrentYear(), [&](const std::string& name) {
            out << "created " << name << "\n";
            out.flush();
          });
      if (created.empty() && !asked) out << "nothing to create\n";
      out.flush();
      return 0;
    } catch (const CapacityError& e) {
      out.flush();
      err << "setup: " << e.what() << "\nsetup: nothing was created\n";
      return 1;
    }
  });
}

// Draws the progress of a grow on the terminal (standard error): a bar per file that takes
// longer than a moment, redrawn as its percentage changes; where standard error is no terminal
// (or is not the one the mode reports on), one plain line for such a file instead.
class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& err)
      : err_(err), tty_(&err == &std::cerr && ::isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() { End(); }

  void operator()(std::string_view file, std::int64_t done, std::int64_t total) {
    const auto now = std::chrono::steady_clock::now();
    if (file != file_) {
      End();
      file_ = file;
      started_ = now;
      shown_ = -1;
    }
    const int percent = total <= 0 ? 100 : static_cast<int>(done * 100 / total);
    if (shown_ < 0 && now - started_ < kMoment && percent < 100) return;
    if (shown_ < 0 && percent == 100 && now - started_ < kMoment) return;
    if (!tty_) {
      if (shown_ < 0) err_ << "setup: growing " << file_ << " ...\n" << std::flush;
      shown_ = percent;
      return;
    }
    if (percent == shown_) return;
    shown_ = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    char line[96];
    std::snprintf(line, sizeof line, "\rgrowing %-13s [%s%s] %3d%%", file_.c_str(),
                  std::string(static_cast<std::size_t>(filled), '#').c_str(),
                  std::string(static_cast<std::size_t>(kWidth - filled), '.').c_str(), percent);
    err_ << line << std::flush;
  }

  // Ends the line of the file shown.
  void End() {
    if (tty_ && shown_ >= 0) err_ << "\n" << std::flush;
    shown_ = -1;
    file_.clear();
  }

 private:
  static constexpr std::chrono::milliseconds kMoment{300};
  std::ostream& err_;
  bool tty_;
  std::string file_;
  std::chrono::steady_clock::time_point started_;
  int shown_ = -1;
};

// setup --grow LIST DIR: enlarges the installation, all or nothing.
int Grow(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  const DataDir dir(command.dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir.root(), ec) || !dir.Exists(kCustomerFileName)) {
    err << "setup: " << command.dir << " is not an installation; setup --capacity makes one\n";
    return 1;
  }
  return Reported(out, err, command.dir + " was not changed", [&] {
    HeldFolder held = HoldFolder(command, dir, out);
    const Capacities grown = ApplyCapacityList(held.caps, command.capacities);
    ProgressBar bar(err);
    const std::vector<std::string> lines = GrowInstallation(
        dir, held.caps, grown, [&](std::string_view file, std::int64_t done, std::int64_t total) {
          bar(file, done, total);
        });
    bar.End();
    if (lines.empty()) out << "nothing to grow: " << CapacitySummary(held.caps) << "\n";
    for (const std::string& line : lines) out << "grew " << line << "\n";
    out.flush();
    return 0;
  });
}

// setup --export DIR OUT: one CSV file per kind of record, each named with its row count.
int Export(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  return Reported(out, err, "the export of " + command.dir + " did not finish", [&] {
    std::error_code ec;
    if (std::filesystem::equivalent(command.dir, command.out, ec)) {
      err << "setup: the CSV files go into a folder of their own, not into the data folder\n";
      return 1;
    }
    const DataDir dir = OpenShopFolder(command.dir);
    const HeldFolder held = HoldFolderToRead(command, dir, command.dir, out);
    for (const ExportedFile& file : ExportInstallation(dir, command.out))
      out << "wrote " << (std::filesystem::path(command.out) / file.name).string() << ": "
          << file.rows << (file.rows == 1 ? " row\n" : " rows\n");
    out.flush();
    return 0;
  });
}

namespace fs = std::filesystem;

// Makes a folder (and those above it) for what a mode writes; DiskError with the reason.
void MakeFolderFor(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw DiskError("cannot make the folder " + folder.string() + ": " + ec.message());
}

bool SameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

// "shop-20261222-230000.tar.gz": the folder's name and the local time.
std::string ArchiveName(const fs::path& dir) {
  std::string stem = fs::weakly_canonical(fs::absolute(dir)).filename().string();
  if (stem.empty()) stem = "shelfward";
  const DateTime t = ToDateTime(LocalClockNow());
  char when[32];
  std::snprintf(when, sizeof when, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return stem + "-" + when + kArchiveExtension;
}

// setup --backup DIR OUT [--force]: under the folder's lock, after a left journal is rolled back
// and the check is clean (or --force).
int Backup(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  try {
    if (!fs::is_directory(command.dir)) {
      err << "setup: " << command.dir << " is not a folder\n";
      return 1;
    }
    if (SameFolder(command.dir, command.out)) {
      err << "setup: the backup goes into a folder of its own, not into the data folder\n";
      return 1;
    }
    // No program writes while the files are read, and none is left half done.
    const DataDir dir = OpenShopFolder(command.dir);
    const HeldFolder held = HoldFolderToRead(command, dir, command.dir, out);
    const std::vector<std::string> findings = CheckHeldFolder(dir, held);
    for (const std::string& finding : findings) err << finding << "\n";
    if (!findings.empty() && !command.force) {
      err << "setup: the check found " << findings.size()
          << " faults; no backup was written (--force writes it all the same)\n";
      return 1;
    }
    std::vector<std::string> left_out;
    std::vector<std::string> files = ShopFilesToKeep(dir, left_out);
    MakeFolderFor(command.out);
    const fs::path archive = fs::path(command.out) / ArchiveName(command.dir);
    ArchiveWriter tar(archive);
    if (RecordBackend* backend = dir.Backend()) {
      // A database shop's archive holds the same files as a folder shop's: every record and
      // settings file, and the till's printer file when there is one.
      for (const std::string& name : files) tar.AddBytes(name, backend->ReadWhole(name).value());
      if (fs::is_regular_file(dir.PathOf("LPT1"))) {
        tar.Add(dir.PathOf("LPT1"), "LPT1");
        files.push_back("LPT1");
      }
    } else {
      // A journal still here is a running program's (its operations are in the files) or one
      // of no operation (a till killed before its first change): left out. Any other was
      // finished as the folder was taken.
      std::erase(files, std::string(kJournalName));
      for (const std::string& name : files) tar.Add(fs::path(command.dir) / name, name);
    }
    tar.Finish();
    for (const std::string& name : left_out) out << "left out " << name << " (not a plain file)\n";
    out << "wrote " << archive.string() << ": " << files.size() << " files\n";
    out.flush();
    return 0;
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: " << e.what() << "\nsetup: no backup was written\n";
    return 1;
  }
}

// setup --restore ARCHIVE DIR: into an empty or missing folder only. The archive is checked
// whole before the first file is written; a failure while unpacking takes out what was unpacked.
int Restore(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  const fs::path dir = command.dir;
  std::error_code ec;
  const bool existed = fs::exists(dir, ec);
  if (existed && (!fs::is_directory(dir, ec) || !fs::is_empty(dir, ec))) {
    err << "setup: " << command.dir
        << " is not an empty folder; a backup is restored only into an empty or new folder\n";
    return 1;
  }
  std::vector<ArchiveMember> members;
  try {
    members = ListArchive(command.archive);
    MakeFolderFor(dir);
    Unpack(command.archive, dir);
  } catch (const std::exception& e) {
    for (const ArchiveMember& m : members) fs::remove(dir / m.name, ec);
    if (!existed) fs::remove(dir, ec);
    err << "setup: " << e.what() << "\nsetup: nothing was restored\n";
    return 1;
  }
  out << "restored " << members.size() << " files into " << command.dir << "\n";
  out.flush();
  // A backup forced past a failed check, or of another installation's shape, says so here.
  try {
    const std::vector<std::string> findings =
        CheckInstallation(DataDir(dir), CapacitiesOf(command, DataDir(dir)));
    for (const std::string& finding : findings) err << finding << "\n";
    if (!findings.empty()) {
      err << "setup: the check of the restored installation found " << findings.size()
          << " faults\n";
      return 1;
    }
  } catch (const std::exception& e) {
    err << "setup: cannot check " << command.dir << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// The system date as the programs show it, "mm-dd-yyyy".
std::string Today() { return DateText(ToDateTime(LocalClockNow())); }

// setup --demo DIR: only into a new or empty folder, so no shop's data is ever mixed with it.
int Demo(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (fs::exists(command.dir, ec) &&
      (!fs::is_directory(command.dir, ec) || !fs::is_empty(command.dir, ec))) {
    err << "setup: " << command.dir
        << " is not an empty folder; the demo shop is made only in a new or empty folder\n";
    return 1;
  }
  try {
    const DataDir dir(command.dir);
    MakeFolder(dir);
    const HeldFolder held = HoldFolder(command, dir, out);
    const DemoSummary made = MakeDemoShop(dir, Today());
    out << "made the demo shop in " << command.dir << ": " << made.items << " stock items, "
        << made.customers << " customers, " << made.salespersons << " sales persons, " << made.sales
        << " sales\n";
    out.flush();
    return 0;
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: " << e.what() << "\nsetup: the demo shop in " << command.dir
        << " is not complete; remove the folder and run setup --demo again\n";
    return 1;
  }
}

// setup --check [--repair] [DIR]: the findings, one line each, and nothing when the installation
// is sound. 0 sound, 1 findings, 2 the folder or a file could not be read.
int Check(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(command.dir, ec)) {
    const DataDir dir(command.dir);
    err << "setup: cannot read " << command.dir << ": "
        << (std::filesystem::exists(dir.root(), ec) ? "it is not a folder" : "no such folder")
        << "\n";
    return 2;
  }
  try {
    const DataDir dir = OpenShopFolder(command.dir);
    // --repair finishes a journal left behind first and holds the folder as a writer; a plain
    // check reads it beside other readers, changes nothing and creates nothing in it.
    HeldFolder held;
    if (command.repair) {
      held = HoldFolder(command, dir, out);
      for (const std::string& change : RepairInstallation(dir, held.caps))
        out << "repaired: " << change << "\n";
    } else if (dir.Backend() != nullptr) {
      held = ReadDatabaseShop(dir, CapacitiesOf(command, dir));
    } else {
      held.lock = std::make_unique<FolderLock>(dir.root(), FolderAccess::Read);
      held.caps = CapacitiesOf(command, dir);
    }
    std::vector<std::string> findings = CheckHeldFolder(dir, held);
    if (!command.repair && CapacitySwitchPending(dir))
      findings.insert(findings.begin(),
                      std::string(kSwitchListName) +
                          ": a change of capacities was cut short; setup --check --repair "
                          "finishes it");
    for (const std::string& finding : findings) out << finding << "\n";
    out.flush();
    return findings.empty() ? 0 : 1;
  } catch (const FolderInUse& e) {
    err << "setup: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: cannot check " << command.dir << ": " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int RunSetupCommand(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  std::signal(SIGXFSZ, SIG_IGN);  // a size limit fails a write instead of killing setup
  switch (command.mode) {
    case SetupMode::Install:
      return Install(command, out, err);
    case SetupMode::Demo:
      return Demo(command, out, err);
    case SetupMode::Export:
      return Export(command, out, err);
    case SetupMode::Backup:
      return Backup(command, out, err);
    case SetupMode::Restore:
      return Restore(command, out, err);
    case SetupMode::Check:
      return Check(command, out, err);
    case SetupMode::Grow:
      return Grow(command, out, err);
    case SetupMode::Database:
      return InstallDatabase(command, out, err);
    case SetupMode::ToDatabase:
      return MoveToDatabase(command, out, err);
  }
  return 1;
}

}  // namespace shelfward
