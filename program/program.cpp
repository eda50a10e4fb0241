#include "program/program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "console/printer.h"
#include "console/terminal_backend.h"
#include "program/command_line.h"
#include "store/database/database_shop.h"
#include "store/folder_lock.h"
#include "store/installation.h"
#include "store/operation.h"

namespace shelfward {
namespace {

void Report(std::string_view program_name, std::string_view what) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
}

// The clerk is told that the start rolled back an interrupted operation, and which files it put
// back, before the program goes on.
void ShowRecovery(Console& con, const RecoveryReport& recovery) {
  con.ClearScreen();
  con.ShowAt(1, 1, "AN OPERATION THAT WAS INTERRUPTED HAS BEEN ROLLED BACK.");
  con.ShowAt(2, 1, "THESE FILES ARE AGAIN AS THEY WERE BEFORE IT BEGAN:");
  int row = 4;
  for (const std::string& name : recovery.files) {
    if (row > 21) break;
    con.ShowAt(row++, 3, name);
  }
  con.ShowAt(23, 1, "PRESS ANY KEY TO CONTINUE");
  con.WaitKey();
}

// The same for a journal of zeros the start removed.
void ShowZerosRemoved(Console& con) {
  con.ClearScreen();
  con.ShowAt(1, 1, "THE JOURNAL SHELFWARD.JNL HELD NOTHING BUT ZEROS: NO OPERATION WAS IN IT.");
  con.ShowAt(2, 1, "IT HAS BEEN REMOVED; NO FILE WAS CHANGED.");
  con.ShowAt(23, 1, "PRESS ANY KEY TO CONTINUE");
  con.WaitKey();
}

}  // namespace

int RunTerminalProgram(std::string_view program_name,
                       const std::function<void(Console&, const Installation&)>& body,
                       const JournalBounds& bounds) {
  // The back end lives inside the try block: whatever leaves the block destroys it, and with it
  // the terminal is restored, before a handler prints anything. A size limit ends a write with
  // an error (reported, rolled back) instead of killing the program; a printer or pipe whose
  // reader went away is a printer that is not ready (EPIPE), never the end of the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    // A till of a database shop works on the database named in its folder (store/database/).
    const DataDir dir = OpenShopFolder(std::filesystem::current_path());
    // The folder is taken, a change of capacities a crash cut short finished, the capacities
    // read and an interrupted operation rolled back, all before the terminal is.
    FolderLock lock(dir);
    FinishCapacitySwitch(dir);
    const Installation installation{dir, ReadCapacities(dir)};
    // The journal is made before the clerk's first change, so that its commit waits for no more
    // than its own entries' flush.
    const RecoveryReport recovery =
        StartTill(installation.dir, bounds ? bounds : InstallationJournalBounds(installation.caps));
    if (recovery.rolled_back) Report(program_name, RecoveryText(recovery));
    if (recovery.zeros_removed) Report(program_name, ZerosRemovedText());
    // The printer setting is read once, at the start; the default printer, and a relative path,
    // is the file of that name in the data folder.
    TerminalBackend backend(ParsePrinterSetting(std::getenv(kPrinterVariable)),
                            installation.dir.root());
    Console console(backend);
    if (recovery.rolled_back) ShowRecovery(console, recovery);
    if (recovery.zeros_removed) ShowZerosRemoved(console);
    body(console, installation);
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    Report(program_name, e.what());
  } catch (...) {
    Report(program_name, "stopped by an unknown failure");
  }
  return 1;
}

int RunTerminalProgram(int argc, char** argv, std::string_view program_name, std::string_view usage,
                       const std::function<void(Console&, const Installation&)>& body,
                       const JournalBounds& bounds) {
  const CommandLine line =
      ParseCommandLine(argc, argv, {.program = program_name, .usage = usage}, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  return RunTerminalProgram(program_name, body, bounds);
}

}  // namespace shelfward
