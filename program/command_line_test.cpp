/*
 * Runs the parser on made-up command lines and checks the status, the collected codes and
 * operands, and the exact text on both streams. Each test goes through one helper that builds an
 * argv, parses it against a small fixed form and returns everything the parser produced. Since one
 * process parses many times, the tests also depend on each parse starting afresh.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace shelfward {
namespace {

// Starts at 1: codes must not be printable characters, or they could be taken for letters.
enum : int { kLoud = 1, kLouder };

struct Parsed {
  CommandLine line;
  std::string out, err;
};

// Takes the words by value because argv needs writable pointers into them. The program name is
// inserted before any pointer is taken, as inserting may move the strings.
Parsed Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // argv ends with a null pointer that argc, taken from the words, does not count.
  argv.push_back(nullptr);
  std::ostringstream out, err;
  const CommandLineForm form{.program = "prog",
                             .usage = "usage: prog [--loud] [X]\n",
                             .options = {{"loud", 'l', kLoud}, {"louder", 0, kLouder}},
                             .max_operands = 1};
  Parsed p{ParseCommandLine(static_cast<int>(words.size()), argv.data(), form, out, err), "", ""};
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(CommandLine, HelpAndVersionAnswerAndEnd) {
  // "--he" is answered like "--help" because no other option begins that way; the operand before
  // it does not matter.
  for (const char* word : {"--help", "-h", "--he"}) {
    Parsed p = Parse({"x", word});
    EXPECT_EQ(p.line.exit_status, 0) << word;
    EXPECT_EQ(p.out, "usage: prog [--loud] [X]\n") << word;
    EXPECT_EQ(p.err, "");
  }
  Parsed v = Parse({"--version"});
  EXPECT_EQ(v.line.exit_status, 0);
  // Only the beginning is compared, as the version is set by the build.
  EXPECT_EQ(v.out.rfind("prog (SHELFWARD) ", 0), 0u) << v.out;
}

TEST(CommandLine, RefusalsNameTheWordAndEndWithStatus2) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"x", "--bogus=3"}, "unknown option '--bogus'"},
      {{"-q"}, "unknown option '-q'"},
      {{"-lq"}, "unknown option '-q'"},
      {{"--lou"}, "option '--lou' is ambiguous"},
      {{"--help=now"}, "option '--help' takes no value"},
      {{"a", "b"}, "unexpected argument 'b'"},
  };
  // In "-lq" the known letter is accepted first and the message names only "q". With one operand
  // allowed, "b" is the first too many.
  for (const Case& c : cases) {
    Parsed p = Parse(c.words);
    EXPECT_EQ(p.line.exit_status, kUsageStatus) << c.message;
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "prog: " + c.message + "\nTry 'prog --help' for more information.\n");
  }
}

TEST(CommandLine, OptionsAnywhereAndDoubleDashEndsThem) {
  Parsed p = Parse({"dir", "--loud"});
  EXPECT_FALSE(p.line.exit_status);
  EXPECT_EQ(p.line.operands, std::vector<std::string>{"dir"});
  EXPECT_TRUE(p.line.Has(kLoud));
  EXPECT_FALSE(p.line.Has(kLouder));

  // The codes come back in the order given, whether from a letter or a long name.
  Parsed letter = Parse({"-l", "--louder"});
  EXPECT_EQ(letter.line.options, (std::vector<int>{kLoud, kLouder}));

  // A folder named like an option is taken after "--", never as one.
  Parsed dashed = Parse({"--", "--help"});
  EXPECT_FALSE(dashed.line.exit_status);
  EXPECT_EQ(dashed.line.operands, std::vector<std::string>{"--help"});
  EXPECT_EQ(dashed.out, "");
}

}  // namespace
}  // namespace shelfward
