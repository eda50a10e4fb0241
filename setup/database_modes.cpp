/*
 * Makes a folder a till of a database shop, or copies a folder shop into a new database. Both
 * modes check the connection string first and hold the folder's lock while they work. Both make
 * the schema, then the files, and mark the shop complete last, so a run cut short leaves it
 * unmarked. ShopFilesToKeep supplies the names that the copy goes through.
 */
#include "setup/database_modes.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>

#include "console/clock.h"
#include "setup/installation.h"
#include "setup/report.h"
#include "store/database/database_shop.h"
#include "store/folder_lock.h"
#include "store/installation.h"
#include "store/journal.h"
#include "store/operation.h"
#include "store/record_backend.h"
#include "values/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// Whether the folder holds files of a folder shop (its record or settings files).
bool HoldsFolderShop(const DataDir& dir) {
  // One file from either list is enough, so a folder shop with files missing still counts and
  // InstallDatabase refuses the folder.
  for (const InstalledRecordFile& file : kInstalledRecordFiles)
    if (dir.Exists(file.name)) return true;
  for (std::string_view text : kInstalledTextFiles)
    if (dir.Exists(text)) return true;
  return false;
}

// Writes DATABASE.INI: the connection string, no password in it (refused before).
void NameDatabase(const DataDir& dir, const std::string& conninfo) {
  // A fresh DataDir is used because InstallDatabase may have given `dir` the database as its
  // backend, while this line belongs in the folder itself.
  DataDir(dir.root()).ReplaceSettingLine(kDatabaseSettingsName, conninfo);
}

}  // namespace

std::vector<std::string> ShopFilesToKeep(const DataDir& dir, std::vector<std::string>& left_out) {
  // For a database shop the backend's list is the answer, and `left_out` stays as it was.
  if (RecordBackend* backend = dir.Backend()) return backend->FileNames();
  std::vector<std::string> names;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives no entries instead of throwing; the test after
  // the loop then reports it, so it does not pass for an empty shop.
  for (const auto& entry : fs::directory_iterator(dir.root(), ec)) {
    const std::string name = entry.path().filename().string();
    // These names go into neither list.
    if (name == kLockName || name.ends_with(".new")) continue;
    // is_regular_file follows links, so the second test is what sends a link to a plain file to
    // `left_out`.
    if (entry.is_regular_file() && !entry.is_symlink())
      names.push_back(name);
    else
      left_out.push_back(name);
  }
  if (ec) throw DiskError("cannot read the folder " + dir.root().string() + ": " + ec.message());
  // A directory is listed in no set order.
  std::sort(names.begin(), names.end());
  std::sort(left_out.begin(), left_out.end());
  return names;
}

int InstallDatabase(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  return Reported(out, err, "", [&] {
    // Done before the folder is made, so a refused string leaves nothing behind.
    CheckConnInfo(command.conninfo);
    DataDir dir(command.dir);
    // The folder must exist before its lock can be taken.
    MakeFolder(dir);
    FolderLock lock(dir.root());
    if (HoldsFolderShop(dir)) {
      err << "setup: " << command.dir
          << " holds a folder shop; copy it into a database with --to-database, or make the "
             "till in another folder\n";
      return 1;
    }
    // The strings are compared as text: the same one may be given again, but the same database
    // described in other words counts as another.
    if (std::optional<std::string> named = DatabaseOfFolder(dir.root());
        named && *named != command.conninfo) {
      err << "setup: " << command.dir << " is already a till of another database (see "
          << kDatabaseSettingsName << ")\n";
      return 1;
    }
    auto shop = std::make_shared<DatabaseShop>(command.conninfo);
    if (shop->HoldsShop()) {
      NameDatabase(dir, command.conninfo);
      out << command.dir << " is now a till of the shop in the database; nothing in the "
          << "database was changed\n";
      out.flush();
      return 0;
    }
    // An empty database, or one whose making was cut short: what is missing is made, then the
    // shop is marked complete. The folder names the database only once the shop is whole.
    shop->CreateSchema();
    // From here `dir` works on the database, so CreateInstallation makes the shop's files there
    // and not in the folder.
    dir.SetBackend(shop);
    const std::string year = std::to_string(ToDateTime(LocalClockNow()).year);
    auto created = CreateInstallation(dir, command.caps.value_or(Capacities{}), year,
                                      [&](const std::string& name) {
                                        out << "created " << name << "\n";
                                        out.flush();
                                      });
    shop->MarkComplete();
    NameDatabase(dir, command.conninfo);
    out << "made a new shop in the database; " << command.dir << " is its first till\n";
    out.flush();
    return 0;
  });
}

int MoveToDatabase(const SetupCommand& command, std::ostream& out, std::ostream& err) {
  return Reported(out, err, "", [&] {
    CheckConnInfo(command.conninfo);
    const DataDir dir(command.dir);
    if (!fs::is_directory(dir.root())) {
      err << "setup: " << command.dir << " is not a folder\n";
      return 1;
    }
    if (DatabaseOfFolder(dir.root())) {
      err << "setup: " << command.dir << " is a till of a database shop, not a folder shop\n";
      return 1;
    }
    // The folder is held as a writer: no program changes it while it is copied, and what an
    // interrupted program left in its journal is finished first.
    FolderLock lock(dir);
    // The order matters: a capacity switch is finished before the capacities are read, and these
    // set the bounds for recovering the journal.
    FinishCapacitySwitch(dir);
    const Capacities caps = command.caps ? *command.caps : ReadCapacities(dir);
    RecoverInterruptedOperation(dir, InstallationJournalBounds(caps));
    if (!HoldsFolderShop(dir)) {
      err << "setup: " << command.dir << " holds no shop\n";
      return 1;
    }
    DatabaseShop shop(command.conninfo);
    // InstallDatabase asks HoldsShop and can go on with a shop not yet complete; the copy needs a
    // database without even the schema.
    if (shop.HoldsSchema()) {
      err << "setup: the database already holds a shop; a folder shop is copied only into a "
             "new database\n";
      return 1;
    }
    shop.CreateSchema();
    std::vector<std::string> left_out;
    std::size_t copied = 0;
    for (const std::string& name : ShopFilesToKeep(dir, left_out)) {
      // The till's own files stay with the folder, and the journal was dealt with by the recovery
      // above.
      if (IsTillsOwnFile(name) || name == kJournalName) continue;
      const std::string bytes = ReadWhole(dir.PathOf(name));
      shop.CreateWhole(name, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                       /*replace=*/false);
      ++copied;
    }
    shop.MarkComplete();
    out << "copied " << copied << " files of " << command.dir
        << " into the database; the folder is unchanged. Make each till with setup "
           "--database\n";
    out.flush();
    return 0;
  });
}

}  // namespace shelfward
