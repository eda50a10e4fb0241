// firmcard: shows and edits the company record in COMPANY.DAT of the installation in the
// current folder.
#include "company/firmcard.h"
#include "console/program.h"

int main() { return shelfward::RunTerminalProgram("firmcard", shelfward::RunFirmcard); }
