// keepbook's start-up, its settings files, the opening page, the exit and the error trap.
#pragma once

#include "console/console.h"
#include "shell/menus.h"
#include "store/files.h"

namespace shelfward {

// The whole run of keepbook: StartUp under the error trap. Ends by throwing: ProgramEnd (the
// orderly end), FileNotFound again after the file-not-found screen, or any other failure; the
// program frame reports a failure on a restored terminal.
void RunKeepbook(Console& con, const Installation& inst);

void StartUp(Console& con, const Installation& inst);
void OpeningPage(Console& con, const Installation& inst);
[[noreturn]] void ExitProgram(Console& con);
// The screen of a missing file: three lines, five seconds, then the end of the program.
void FileNotFoundScreen(Console& con);

}  // namespace shelfward
