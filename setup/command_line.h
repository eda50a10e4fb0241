// What `setup` is asked to do, read from its command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

#include "store/capacities.h"

namespace shelfward {

enum class SetupMode {
  Install,  // setup [DIR]
  Demo,     // setup --demo DIR
  Export,   // setup --export DIR OUT
  Backup,   // setup --backup DIR OUT [--force]
  Restore,  // setup --restore ARCHIVE DIR
  Check,    // setup --check [--repair] [DIR]
  Grow,     // setup --grow NAME=N[,NAME=N...] DIR
};

struct SetupCommand {
  SetupMode mode = SetupMode::Install;
  std::string dir = ".";  // the installation's data folder
  std::string out;        // Export: the folder of the CSV files; Backup: the archive's folder
  std::string archive;    // Restore: the archive to restore
  bool force = false;     // Backup: write the archive even when the check finds faults
  bool repair = false;    // Check: mend what can be mended
  // Install (--capacity) and Grow: the capacities asked for, "NAME=N[,NAME=N...]"; empty for a
  // plain install.
  std::string capacities;
  // The installation's capacities when a test imposes them (tests run the modes on small
  // installations); otherwise each mode reads them from the folder (ReadCapacities).
  std::optional<Capacities> caps;
};

// The usage --help prints.
extern const char* const kSetupUsage;

// The command to run, or the status to end with at once (0 after --help or --version, 2 after
// a refusal, reported on `err`).
std::variant<SetupCommand, int> ParseSetupCommandLine(int argc, char** argv, std::ostream& out,
                                                      std::ostream& err);

}  // namespace shelfward
