// The modes of `setup`, each run from its parsed command line.
#pragma once

#include <iosfwd>

#include "setup/command_line.h"

namespace shelfward {

// Runs one command; what it did goes to `out`, failures to `err`. Returns the exit status:
// 0 done, 1 failed.
int RunSetupCommand(const SetupCommand& command, std::ostream& out, std::ostream& err);

}  // namespace shelfward
