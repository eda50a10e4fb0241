/*
 * Runs a program body on a terminal console and turns the way it ends into an exit status: 0 on
 * return, the status carried by a ProgramEnd, or 1 after a message on stderr for any other
 * exception. The overload with argc and argv parses the command line first.
 */
#include "console/program.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "console/command_line.h"
#include "console/terminal_backend.h"

namespace shelfward {
namespace {

void Report(std::string_view program_name, std::string_view what) {
  // A string_view need not end in a null byte, so each length is passed as the precision.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
}

}  // namespace

int RunTerminalProgram(std::string_view program_name,
                       const std::function<void(Console&, const Installation&)>& body) {
  // The back end lives inside the try block: whatever leaves the block destroys it, and with it
  // the terminal is restored, before a handler prints anything.
  try {
    // Each object is built from the one before it, so the order matters; destruction runs in
    // reverse.
    const Installation installation{DataDir(std::filesystem::current_path()), Capacities{}};
    TerminalBackend backend(installation.dir);
    Console console(backend);
    body(console, installation);
    return 0;
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const std::exception& e) {
    Report(program_name, e.what());
  } catch (...) {
    Report(program_name, "stopped by an unknown failure");
  }
  return 1;
}

int RunTerminalProgram(int argc, char** argv, std::string_view program_name, std::string_view usage,
                       const std::function<void(Console&, const Installation&)>& body) {
  const CommandLine line =
      ParseCommandLine(argc, argv, {.program = program_name, .usage = usage}, std::cout, std::cerr);
  // Tests for presence, not value: a status of 0 also returns here, before the terminal is
  // touched.
  if (line.exit_status) return *line.exit_status;
  return RunTerminalProgram(program_name, body);
}

}  // namespace shelfward
