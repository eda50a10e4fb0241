// firmcard: shows and edits the company record in COMPANY.DAT of the installation in the
// current folder.
#include "company/firmcard.h"
#include "program/program.h"

namespace {

constexpr const char* kUsage =
    "usage: firmcard [--help | --version]\n"
    "\n"
    "Shows and edits the company record (name, address, telephone) printed on the\n"
    "invoices, kept in COMPANY.DAT of the installation in the current folder.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  --version      show the version and end\n";

}  // namespace

int main(int argc, char** argv) {
  return shelfward::RunTerminalProgram(argc, argv, "firmcard", kUsage, shelfward::RunFirmcard);
}
