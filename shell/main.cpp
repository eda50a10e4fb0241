// keepbook: the main program of SHELFWARD, run in the shop's data folder.
#include "program/program.h"
#include "shell/startup.h"

namespace {

// Adjacent literals join into one string, so each line carries its own newline.
constexpr const char* kUsage =
    "usage: keepbook [--help | --version]\n"
    "\n"
    "The shop's program: customers, stock, the point of sale and the sales reports,\n"
    "on an 80 x 25 terminal. It works on the installation in the current folder\n"
    "(made by setup); printouts go to the file LPT1 there, or where\n"
    "SHELFWARD_PRINTER names.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
  // RunTerminalProgram gets the arguments, the program name, the help text and the body to run on
  // a console and an installation; its result is the exit code of the process.
  return shelfward::RunTerminalProgram(
      argc, argv, "keepbook", kUsage,
      [](shelfward::Console& con, const shelfward::Installation& inst) {
        shelfward::RunKeepbook(con, inst);
      });
}
