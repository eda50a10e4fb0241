// The frame around every program's main(): the installation in the current folder, the real
// terminal, a Console on it, and a clean end whatever happens inside.
#pragma once

#include <functional>
#include <string_view>

#include "console/console.h"
#include "store/files.h"
#include "store/operation.h"
#include "values/errors.h"  // ProgramEnd: a body ends the program with a status by throwing it

namespace shelfward {

// Runs `body` on the terminal with the installation of the current folder (its capacities as
// ReadCapacities in store/installation.h reads them). First it takes the folder's lock (store/folder_lock.h: a second program on the
// folder ends here with status 1 and the message, the terminal untouched), rolls back an
// operation a journal left behind (store/operation.h) and says so on standard error and on the
// screen, and lets a file-size limit fail writes instead of killing the program. Returns the status
// for main(): 0 when the body returns, the status of a ProgramEnd thrown by it, 1 when anything
// else escapes it. In every case the terminal is given back first; an escaped failure is then
// reported on standard error as
// "<program_name>: <what went wrong>".
// `bounds`: the installation's files and their most bytes, against which the start checks a
// journal left behind (store/operation.h); when not given, those of the installation's
// capacities.
int RunTerminalProgram(std::string_view program_name,
                       const std::function<void(Console&, const Installation&)>& body,
                       const JournalBounds& bounds = {});

// The same after the program's command line (see program/command_line.h): --help prints
// `usage`, --version the version, and both end with 0 before the terminal is touched; an
// unknown option or any operand is refused with status 2.
int RunTerminalProgram(int argc, char** argv, std::string_view program_name, std::string_view usage,
                       const std::function<void(Console&, const Installation&)>& body,
                       const JournalBounds& bounds = {});

}  // namespace shelfward
