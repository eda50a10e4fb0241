// reproll: keeps the sales-person file SALESMAN.DAT of the installation in the current folder.
#include "program/program.h"
#include "salesperson/reproll.h"

namespace {

constexpr const char* kUsage =
    "usage: reproll [--help | --version]\n"
    "\n"
    "Adds, renames and deletes the sales persons in SALESMAN.DAT of the installation\n"
    "in the current folder; creates the file empty when it is missing.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
  return shelfward::RunTerminalProgram(argc, argv, "reproll", kUsage, shelfward::RunReproll);
}
