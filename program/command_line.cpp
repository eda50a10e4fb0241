/*
 * Turns argv into option codes and operands, or into an exit status when the program should end at
 * once. The parser joins the program's options with --help and --version in one table, feeds it to
 * getopt_long, and collects codes until the options run out; what is left becomes the operands.
 * Refusals share one message format with those a program makes later. Callers must look at
 * exit_status before using the rest. The parser works through getopt's global variables, so only
 * one parse may run at a time.
 */
#include "program/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#ifndef SHELFWARD_VERSION
// Must be a string literal, since VersionLine appends it to a string; a build that defines none
// prints version 0.
#define SHELFWARD_VERSION "0"
#endif

namespace shelfward {
namespace {

// Negative, so they cannot equal a letter, and well away from the -1 with which getopt_long
// reports the end of the options.
enum : int { kHelp = -1000, kVersion = -1001 };

// The option as the user wrote it, for a message: "--name" without any "=value", or "-x".
std::string OptionAsWritten(char** argv, int optind_after, int letter) {
  const std::string word = optind_after > 0 ? argv[optind_after - 1] : "";
  // Without an '=', find gives npos and the whole word is kept; "--bogus=3" becomes "--bogus".
  if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(letter);
}

}  // namespace

bool CommandLine::Has(int code) const {
  return std::find(options.begin(), options.end(), code) != options.end();
}

int RefuseCommandLine(std::string_view program, std::string_view what, std::ostream& err) {
  err << program << ": " << what << "\nTry '" << program << " --help' for more information.\n";
  err.flush();
  return kUsageStatus;
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + " (SHELFWARD) " + SHELFWARD_VERSION;
}

CommandLine ParseCommandLine(int argc, char** argv, const CommandLineForm& form, std::ostream& out,
                             std::ostream& err) {
  std::vector<OptionForm> all(form.options);
  all.push_back({"help", 'h', kHelp});
  all.push_back({"version", 0, kVersion});

  // The entries point at the names in the form, which must outlive the parse. With a null flag
  // pointer getopt_long returns the option's code itself; the all-zero entry added last ends the
  // table.
  std::vector<option> longs;
  std::string shorts = ":";  // a leading ':' keeps getopt itself silent
  for (const OptionForm& o : all) {
    longs.push_back({o.name, no_argument, nullptr, o.code});
    if (o.letter != 0) shorts += o.letter;
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  CommandLine result;
  // Returns a copy of the result with the status set; options collected before the refusal may
  // still be in it.
  auto refuse = [&](const std::string& what) {
    result.exit_status = RefuseCommandLine(form.program, what, err);
    return result;
  };

  opterr = 0;
  optind = 0;  // 0, not 1: getopt_long starts over completely (a test may parse twice)
  for (;;) {
    const int got = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (got == -1) break;
    if (got == '?' || got == ':') {
      const std::string written = OptionAsWritten(argv, optind, optopt);
      // An abbreviation that fits more than one long option.
      const std::string stem = written.rfind("--", 0) == 0 ? written.substr(2) : "";
      // getopt_long reports an unknown, an ambiguous and a wrongly valued option alike, so the
      // cause is found by counting the long names that begin with the typed stem. With "loud" and
      // "louder", "--lou" fits two, "--help=now" fits one and "--bogus" none. An empty stem, from
      // a one-letter option, would fit every name and is excluded.
      const auto fits = std::count_if(all.begin(), all.end(), [&](const OptionForm& o) {
        return !stem.empty() && std::string_view(o.name).substr(0, stem.size()) == stem;
      });
      if (fits > 1) return refuse("option '" + written + "' is ambiguous");
      // A known option given a value it does not take ("--help=x", "--demo=shop").
      if (fits == 1) {
        const auto known = std::find_if(all.begin(), all.end(), [&](const OptionForm& o) {
          return std::string_view(o.name).substr(0, stem.size()) == stem;
        });
        const std::string option = std::string("--") + known->name;
        if (known->operands == nullptr) return refuse("option '" + option + "' takes no value");
        return refuse("option '" + option + "' takes no '=' value; it is followed by " +
                      known->operands + ": " + std::string(form.program) + " " + option + " " +
                      known->operands);
      }
      return refuse("unknown option '" + written + "'");
    }
    int code = got;
    // A long option already arrives as its code; only a letter has to be translated.
    for (const OptionForm& o : all)
      if (o.letter != 0 && o.letter == got) code = o.code;
    if (code == kHelp || code == kVersion) {
      // Help or version ends the parse where it stands, so words after it are not examined.
      // Clearing errno keeps an older error out of the message below.
      errno = 0;
      if (code == kHelp)
        out << form.usage;
      else
        out << VersionLine(form.program) << "\n";
      // Buffered text may fail only when it is flushed, so the stream is tested after this.
      out.flush();
      result.exit_status = 0;
      // A full disk or a closed pipe: the answer was not given, and the status says so.
      if (!out) {
        // Saved first, because writing the message may change errno.
        const int why = errno;
        err << form.program << ": cannot write the " << (code == kHelp ? "help" : "version")
            << (why != 0 ? std::string(": ") + std::strerror(why) : std::string()) << "\n";
        err.flush();
        result.exit_status = 1;
      }
      return result;
    }
    result.options.push_back(code);
  }
  // getopt_long has moved the operands behind the options, or stopped after "--", so the rest of
  // argv from optind on is operands.
  for (int i = optind; i < argc; ++i) result.operands.emplace_back(argv[i]);
  if (result.operands.size() > form.max_operands)
    return refuse("unexpected argument '" + result.operands[form.max_operands] + "'");
  return result;
}

}  // namespace shelfward
