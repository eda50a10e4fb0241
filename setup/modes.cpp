#include "setup/modes.h"

#include <csignal>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "console/capacities.h"
#include "console/errors.h"
#include "console/files.h"
#include "console/folder_lock.h"
#include "console/operation.h"
#include "setup/check.h"
#include "setup/export.h"
#include "setup/installation.h"

namespace shelfward {
namespace {

std::string CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

// Holds the data folder for the mode's whole run, as every program does, after rolling back an
// operation a journal left behind there (and saying so on `out`). FolderInUse when another
// program holds it.
std::unique_ptr<FolderLock> HoldFolder(const DataDir& dir, std::ostream& out) {
  auto lock = std::make_unique<FolderLock>(dir.root());
  const RecoveryReport recovery = RecoverInterruptedOperation(dir);
  if (recovery.rolled_back) out << "setup: " << RecoveryText(recovery) << "\n";
  out.flush();
  return lock;
}

// setup [DIR]: creates what is missing and names each file it created.
int Install(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  try {
    const DataDir dir(command.dir);
    MakeFolder(dir);
    auto lock = HoldFolder(dir, out);
    auto created =
        CreateInstallation(dir, Capacities{}, CurrentYear(), [&](const std::string& name) {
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
    const DataDir dir(command.dir);
    auto lock = HoldFolder(dir, out);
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

// setup --check [--repair] [DIR]: the findings, one line each, and nothing when the installation
// is sound. 0 sound, 1 findings, 2 the folder or a file could not be read.
int Check(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  const DataDir dir(command.dir);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir.root(), ec)) {
    err << "setup: cannot read " << command.dir << ": no such folder\n";
    return 2;
  }
  try {
    // --repair rolls back a journal left behind first; a plain check changes nothing.
    FolderLock lock(dir.root());
    if (command.repair) {
      const RecoveryReport recovery = RecoverInterruptedOperation(dir);
      if (recovery.rolled_back) out << "setup: " << RecoveryText(recovery) << "\n";
      for (const std::string& change : RepairInstallation(dir, Capacities{}))
        out << "repaired: " << change << "\n";
    }
    const std::vector<std::string> findings = CheckInstallation(dir, Capacities{});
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

int NotBuiltYet(const char* option, std::ostream& err) {
  err << "setup: " << option << " is not built yet\n";
  return 1;
}

}  // namespace

int RunSetupCommand(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  std::signal(SIGXFSZ, SIG_IGN);  // a size limit fails a write instead of killing setup
  switch (command.mode) {
    case SetupMode::Install:
      return Install(command, out, err);
    case SetupMode::Demo:
      return NotBuiltYet("--demo", err);
    case SetupMode::Export:
      return Export(command, out, err);
    case SetupMode::Backup:
      return NotBuiltYet("--backup", err);
    case SetupMode::Restore:
      return NotBuiltYet("--restore", err);
    case SetupMode::Check:
      return Check(command, out, err);
  }
  return 1;
}

}  // namespace shelfward
