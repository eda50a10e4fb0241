// reproll: keeps the sales-person file SALESMAN.DAT of the installation in the current folder.
#include "console/program.h"
#include "salesperson/reproll.h"

int main() { return shelfward::RunTerminalProgram("reproll", shelfward::RunReproll); }
