// setup: installs and keeps the data folder of a shop (setup --help lists its modes).
#include <iostream>
#include <variant>

#include "setup/command_line.h"
#include "setup/modes.h"

int main(int argc, char** argv) {
  auto parsed = shelfward::ParseSetupCommandLine(argc, argv, std::cout, std::cerr);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  return shelfward::RunSetupCommand(std::get<shelfward::SetupCommand>(parsed), std::cout,
                                    std::cerr);
}
