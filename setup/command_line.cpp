/*
 * Turns the command line of setup into a SetupCommand, or into an exit status when the program
 * should end at once. The shared parser splits options from operands by the form given here; a
 * table of modes then says which option stands for which mode and how many operands it takes. The
 * parse settles on at most one mode, checks the operand count against its row, and only then hands
 * the operands out by position. It does no work on folders itself.
 */
#include "setup/command_line.h"

#include <array>
#include <ostream>

#include "program/command_line.h"

namespace shelfward {

const char* const kSetupUsage =
    "usage: setup [DIR]\n"
    "       setup --capacity NAME=N[,NAME=N...] [DIR]\n"
    "       setup --grow NAME=N[,NAME=N...] DIR\n"
    "       setup --demo DIR\n"
    "       setup --export DIR OUT\n"
    "       setup --backup DIR OUT [--force]\n"
    "       setup --restore ARCHIVE DIR\n"
    "       setup --check [--repair] [DIR]\n"
    "       setup --database CONNINFO DIR\n"
    "       setup --to-database CONNINFO DIR\n"
    "       setup --help | --version\n"
    "\n"
    "Installs and keeps the data folder of a SHELFWARD shop.\n"
    "\n"
    "  setup [DIR]        make DIR (default: the current folder) a complete\n"
    "                     installation; only missing files are created, an existing\n"
    "                     file is never changed\n"
    "  --capacity NAME=N[,NAME=N...] [DIR]\n"
    "                     make DIR a new installation that holds N of each kind\n"
    "                     named (customers, items, lots, locations, components,\n"
    "                     invoices, salespersons); the others keep their default\n"
    "                     sizes; the sizes are kept in CAPACITY.INI\n"
    "  --grow NAME=N[,NAME=N...] DIR\n"
    "                     enlarge the installation DIR to hold N of each kind named;\n"
    "                     all or nothing, no record is lost and none is given up\n"
    "  --demo DIR         make a new folder DIR a sample shop with stock, customers\n"
    "                     and a month of sales\n"
    "  --export DIR OUT   write every record of DIR as CSV files into the folder OUT\n"
    "  --backup DIR OUT   check DIR and write one dated, compressed archive of all\n"
    "                     its files (.tar.gz) into OUT\n"
    "  --force            with --backup: write the archive even when the check finds\n"
    "                     faults\n"
    "  --restore ARCHIVE DIR\n"
    "                     unpack a backup into the empty or missing folder DIR and\n"
    "                     check it\n"
    "  --check [DIR]      report every fault in the installation DIR (default: .)\n"
    "  --repair           with --check: mend what can be mended\n"
    "  --database CONNINFO DIR\n"
    "                     make DIR a till of the shop kept in the PostgreSQL database\n"
    "                     CONNINFO (a libpq connection string or URI); an empty\n"
    "                     database becomes a new shop, one holding a shop is not\n"
    "                     changed. DIR keeps only DATABASE.INI and the printer file\n"
    "  --to-database CONNINFO DIR\n"
    "                     copy the folder shop DIR byte for byte into a new shop in\n"
    "                     the database CONNINFO; DIR stays as it was\n"
    "  -h, --help         show this help and end\n"
    "  --version          show the version and end\n"
    "\n"
    "--check, --export and --backup only read DIR: they create nothing in it and\n"
    "need no leave to write it. A connection string never holds a password: libpq\n"
    "reads it from ~/.pgpass, a service file or PGPASSWORD.\n"
    "\n"
    "Exit status: 0 done, 1 failed (a message says why), 2 the command line was not\n"
    "understood. --check: 0 sound, 1 faults found (one line each), 2 the folder could\n"
    "not be read.\n"
    "A folder whose name begins with '-' is given after '--': setup -- -shop\n";

namespace {

// Ties an option in the form to its row in kModes. A new mode needs both: with an option but no
// row it would be accepted and then handled as if no mode had been given. kForce and kRepair have
// no row because they only modify a mode.
enum Code : int {
  kDemo = 1,
  kExport,
  kBackup,
  kRestore,
  kCheck,
  kForce,
  kRepair,
  kCapacity,
  kGrow,
  kDatabase,
  kToDatabase
};

struct ModeInfo {
  Code code;
  SetupMode mode;
  const char* option;
  // Both bounds are inclusive. The switch in ParseSetupCommandLine indexes the operands without
  // testing again, so a minimum lowered here needs a test there.
  std::size_t min_operands, max_operands;
  const char* operands;  // for the message when the count is wrong
};

// The order of the rows decides which option a conflict message names first, whatever the order
// typed: "--check --demo" is refused as "--demo and --check". --capacity shares the Install mode
// and differs by the list of sizes it carries.
constexpr std::array<ModeInfo, 9> kModes = {{
    {kCapacity, SetupMode::Install, "--capacity", 1, 2, "NAME=N[,NAME=N...] and at most DIR"},
    {kGrow, SetupMode::Grow, "--grow", 2, 2, "NAME=N[,NAME=N...] and DIR"},
    {kDatabase, SetupMode::Database, "--database", 2, 2, "CONNINFO and DIR"},
    {kToDatabase, SetupMode::ToDatabase, "--to-database", 2, 2, "CONNINFO and DIR"},
    {kDemo, SetupMode::Demo, "--demo", 1, 1, "DIR"},
    {kExport, SetupMode::Export, "--export", 2, 2, "DIR and OUT"},
    {kBackup, SetupMode::Backup, "--backup", 2, 2, "DIR and OUT"},
    {kRestore, SetupMode::Restore, "--restore", 2, 2, "ARCHIVE and DIR"},
    {kCheck, SetupMode::Check, "--check", 0, 1, "at most DIR"},
}};

}  // namespace

// Holds the command to run, or the exit status to end with. Only the first problem is reported, in
// this order: the shared parser's own, two modes together, an empty operand, a wrong operand
// count, a misplaced --force or --repair.
std::variant<SetupCommand, int> ParseSetupCommandLine(int argc, char** argv, std::ostream& out,
                                                      std::ostream& err) {
  const CommandLineForm form{
      .program = "setup",
      .usage = kSetupUsage,
      .options = {{"demo", 0, kDemo, "DIR"},
                  {"export", 0, kExport, "DIR OUT"},
                  {"backup", 0, kBackup, "DIR OUT"},
                  {"restore", 0, kRestore, "ARCHIVE DIR"},
                  {"check", 0, kCheck, "[DIR]"},
                  {"capacity", 0, kCapacity, "NAME=N[,NAME=N...] [DIR]"},
                  {"grow", 0, kGrow, "NAME=N[,NAME=N...] DIR"},
                  {"force", 0, kForce},
                  {"repair", 0, kRepair},
                  {"database", 0, kDatabase, "CONNINFO DIR"},
                  {"to-database", 0, kToDatabase, "CONNINFO DIR"}},
      .max_operands = 2,
  };
  const CommandLine line = ParseCommandLine(argc, argv, form, out, err);
  // The shared parser has already settled the outcome, so nothing after this may run.
  if (line.exit_status) return *line.exit_status;
  auto refuse = [&](const std::string& what) { return RefuseCommandLine("setup", what, err); };

  const ModeInfo* mode = nullptr;
  for (const ModeInfo& m : kModes) {
    if (!line.Has(m.code)) continue;
    if (mode != nullptr && mode->code != m.code)
      return refuse(std::string(mode->option) + " and " + m.option + " do not go together");
    mode = &m;
  }

  SetupCommand command{};
  const auto& ops = line.operands;
  // Covers every operand, so a capacity list or connection string that is present is not empty
  // either.
  for (const std::string& op : ops)
    if (op.empty()) return refuse("a folder or file name cannot be empty");
  if (mode == nullptr) {
    // The form lets two operands through for the modes that need them; without a mode only DIR is
    // allowed, so "setup a b" is refused naming 'b'.
    if (ops.size() > 1) return refuse("unexpected argument '" + ops[1] + "'");
    if (!ops.empty()) command.dir = ops[0];
  } else {
    if (ops.size() < mode->min_operands || ops.size() > mode->max_operands)
      return refuse(std::string(mode->option) + " takes " + mode->operands);
    command.mode = mode->mode;
    switch (mode->mode) {
      case SetupMode::Restore:
        command.archive = ops[0];
        command.dir = ops[1];
        break;
      case SetupMode::Install:
      case SetupMode::Grow:
        // The list is kept as typed; its names and numbers are not examined here. "--capacity
        // items=500 shop" gives capacities "items=500" and dir "shop"; without the second operand
        // dir keeps its default.
        command.capacities = ops[0];
        if (ops.size() > 1) command.dir = ops.back();  // NAME=N[,...] DIR
        break;
      case SetupMode::Database:
      case SetupMode::ToDatabase:
        command.conninfo = ops[0];
        command.dir = ops[1];
        break;
      case SetupMode::Export:
      case SetupMode::Backup:
        // OUT comes second; DIR comes first as in the default case, hence the fall through.
        command.out = ops[1];
        [[fallthrough]];
      default:
        // --check may come without DIR, and dir then keeps its default.
        if (!ops.empty()) command.dir = ops[0];
    }
  }
  command.force = line.Has(kForce);
  command.repair = line.Has(kRepair);
  // Tested once the mode is final, so the position of the modifier on the command line does not
  // matter.
  if (command.force && command.mode != SetupMode::Backup)
    return refuse("--force goes only with --backup");
  if (command.repair && command.mode != SetupMode::Check)
    return refuse("--repair goes only with --check");
  return command;
}

}  // namespace shelfward
