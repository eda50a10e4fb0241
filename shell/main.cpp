// keepbook: the main program of SHELFWARD, run in the shop's data folder.
#include "console/program.h"
#include "shell/startup.h"

int main() {
  return shelfward::RunTerminalProgram(
      "keepbook", [](shelfward::Console& con, const shelfward::Installation& inst) {
        shelfward::RunKeepbook(con, inst);
      });
}
