#include "setup/modes.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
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
#include "setup/installation.h"
#include "store/capacities.h"
#include "store/database/database_shop.h"
#include "store/files.h"
#include "store/folder_lock.h"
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

// Holds the data folder for the mode's whole run, as every program does, after rolling back an
// operation a journal left behind there (and saying so on `out`). FolderInUse when another
// program holds it.
std::unique_ptr<FolderLock> HoldFolder(const DataDir& dir, const Capacities& caps,
                                       std::ostream& out) {
  auto lock = std::make_unique<FolderLock>(dir);
  ReportRecovery(RecoverInterruptedOperation(dir, InstallationJournalBounds(caps)), out);
  return lock;
}

// Holds the data folder for a mode that only reads it (export, backup): shared with other
// readers, while no program writes. Nothing is created in the folder. A journal an interrupted
// program left there is finished first, holding the folder as a writer does, where the user may
// write the folder; where not, the files may be half made, and the mode refuses rather than
// read them.
std::unique_ptr<FolderLock> HoldFolderToRead(const DataDir& dir, const std::string& name,
                                             const Capacities& caps, std::ostream& out) {
  auto lock = std::make_unique<FolderLock>(dir.root(), FolderAccess::Read);
  if (!dir.Exists(kJournalName)) return lock;
  lock.reset();
  if (::access(dir.root().c_str(), W_OK) != 0)
    throw DiskError("a journal of an interrupted operation is in " + name +
                    " and its files may be half made; run setup " + name +
                    " or keepbook there as a user who may write the folder, then try again");
  return HoldFolder(dir, caps, out);
}

// setup [DIR]: creates what is missing and names each file it created.
int Install(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  try {
    const DataDir dir = OpenShopFolder(command.dir);
    MakeFolder(dir);
    auto lock = HoldFolder(dir, command.caps, out);
    auto created =
        CreateInstallation(dir, command.caps, CurrentYear(), [&](const std::string& name) {
          out << "created " << name << "\n";
          out.flush();
        });
    if (created.empty()) out << "nothing to create\n";
    out.flush();
    return 0;
  } catch (const FolderInUse& e) {
    err << "setup: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: " << e.what() << "\n"
        << "setup: the installation in " << command.dir
        << " is not complete; mend the cause and run setup again\n";
    return 1;
  }
}

// setup --export DIR OUT: one CSV file per kind of record, each named with its row count.
int Export(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  try {
    std::error_code ec;
    if (std::filesystem::equivalent(command.dir, command.out, ec)) {
      err << "setup: the CSV files go into a folder of their own, not into the data folder\n";
      return 1;
    }
    const DataDir dir = OpenShopFolder(command.dir);
    auto lock = HoldFolderToRead(dir, command.dir, command.caps, out);
    for (const ExportedFile& file : ExportInstallation(dir, command.out))
      out << "wrote " << (std::filesystem::path(command.out) / file.name).string() << ": "
          << file.rows << (file.rows == 1 ? " row\n" : " rows\n");
    out.flush();
    return 0;
  } catch (const FolderInUse& e) {
    err << "setup: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: " << e.what() << "\nsetup: the export of " << command.dir << " did not finish\n";
    return 1;
  }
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
    auto lock = HoldFolderToRead(dir, command.dir, command.caps, out);
    const std::vector<std::string> findings = CheckInstallation(dir, command.caps);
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
    const std::vector<std::string> findings = CheckInstallation(DataDir(dir), command.caps);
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
    auto lock = HoldFolder(dir, command.caps, out);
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
    std::optional<FolderLock> lock;
    if (command.repair)
      lock.emplace(dir);
    else
      lock.emplace(dir.root(), FolderAccess::Read);
    if (command.repair) {
      ReportRecovery(RecoverInterruptedOperation(dir, InstallationJournalBounds(command.caps)),
                     out);
      for (const std::string& change : RepairInstallation(dir, command.caps))
        out << "repaired: " << change << "\n";
    }
    const std::vector<std::string> findings = CheckInstallation(dir, command.caps);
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
    case SetupMode::Database:
      return InstallDatabase(command, out, err);
    case SetupMode::ToDatabase:
      return MoveToDatabase(command, out, err);
  }
  return 1;
}

}  // namespace shelfward
