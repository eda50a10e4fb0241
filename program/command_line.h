// The command line of every program, read with the C library's getopt_long: the options a
// program declares plus --help and --version, which every program answers. Options may stand
// anywhere among the operands; "--" ends them, so an operand that begins with "-" can still be
// given after it (setup -- -odd-folder).
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shelfward {

// One option of a program: "--name", an optional one-letter form, and the code it is known by.
struct OptionForm {
  const char* name;
  char letter = 0;  // 0: the long form only
  int code = 0;     // not a printable character, so it cannot be taken for a letter
  // The operands that follow the option as words of their own ("DIR OUT"), for the message
  // when it is given a value with '='; none: it takes nothing.
  const char* operands = nullptr;
};

// What a program's command line may hold: its options, its operands, its usage text.
struct CommandLineForm {
  std::string_view program;  // the name messages begin with
  std::string_view usage;    // the whole text --help prints
  std::initializer_list<OptionForm> options = {};
  // How many operands (non-option words) the program takes at most.
  std::size_t max_operands = 0;
};

struct CommandLine {
  // Set when the program must end now with this status: 0 after --help or --version was
  // answered, 1 when the answer could not be written (reported), 2 after a refusal was reported
  // (an unknown option, too many operands).
  std::optional<int> exit_status;
  std::vector<int> options;  // the codes of the options given, in their order
  std::vector<std::string> operands;

  bool Has(int code) const;
};

// The exit status of a command line the program cannot take.
inline constexpr int kUsageStatus = 2;

// Reads argv. Help goes to `out`; refusals go to `err` as "<program>: <what>" followed by a hint
// to use --help.
CommandLine ParseCommandLine(int argc, char** argv, const CommandLineForm& form, std::ostream& out,
                             std::ostream& err);

// Reports a refusal the program finds after parsing (a missing operand, options that do not go
// together) as ParseCommandLine reports its own; returns kUsageStatus.
int RefuseCommandLine(std::string_view program, std::string_view what, std::ostream& err);

// "<program> (SHELFWARD) <version>": the line --version prints.
std::string VersionLine(std::string_view program);

}  // namespace shelfward
