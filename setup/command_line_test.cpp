/*
 * Checks that words on setup's command line become the right SetupCommand, or are refused with
 * status 2 and an exact message. The two table tests send their cases through Parse, which builds
 * an argv like the one main receives and can hand back the error text. The help test reads
 * kSetupUsage directly and parses nothing.
 */
#include "setup/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace shelfward {
namespace {

// The words come by value because the parser wants writable char pointers, which then point into
// this copy.
std::variant<SetupCommand, int> Parse(std::vector<std::string> words, std::string* err = nullptr) {
  words.insert(words.begin(), "setup");
  std::vector<char*> argv;
  // The pointers are taken only after the insertion above, which may move the strings.
  for (std::string& w : words) argv.push_back(w.data());
  // As in main, argv ends with a null pointer that argc does not count.
  argv.push_back(nullptr);
  std::ostringstream out, errors;
  auto parsed = ParseSetupCommandLine(static_cast<int>(words.size()), argv.data(), out, errors);
  if (err != nullptr) *err = errors.str();
  return parsed;
}

TEST(SetupCommandLine, EveryModeTakesItsOperands) {
  struct Case {
    std::vector<std::string> words;
    SetupMode mode;
    std::string dir, out, archive;
    // Both flags default to false, so a case spells them out only when one is set.
    bool force = false, repair = false;
  } cases[] = {
      {{}, SetupMode::Install, ".", "", ""},
      {{"shop"}, SetupMode::Install, "shop", "", ""},
      {{"--", "-odd"}, SetupMode::Install, "-odd", "", ""},
      {{"--demo", "d"}, SetupMode::Demo, "d", "", ""},
      {{"--export", "shop", "csv"}, SetupMode::Export, "shop", "csv", ""},
      {{"--backup", "shop", "bak", "--force"}, SetupMode::Backup, "shop", "bak", "", true},
      {{"--restore", "a.tar", "new"}, SetupMode::Restore, "new", "", "a.tar"},
      {{"--check"}, SetupMode::Check, ".", "", ""},
      {{"--check", "--repair", "shop"}, SetupMode::Check, "shop", "", "", false, true},
  };
  for (const Case& c : cases) {
    auto parsed = Parse(c.words);
    // An assertion, not an expectation: std::get below would throw if a status had come back.
    ASSERT_TRUE(std::holds_alternative<SetupCommand>(parsed)) << c.words.size();
    const auto& got = std::get<SetupCommand>(parsed);
    EXPECT_EQ(got.mode, c.mode);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.archive, c.archive);
    EXPECT_EQ(got.force, c.force);
    EXPECT_EQ(got.repair, c.repair);
  }
}

// The help was 90 columns wide in places; a terminal of 80 wrapped it.
TEST(SetupCommandLine, TheHelpFitsEightyColumns) {
  std::istringstream help(kSetupUsage);
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(SetupCommandLine, WrongCombinationsAreRefusedWithStatus2) {
  // "--re" is ambiguous because both --repair and --restore begin with it.
  struct Case {
    std::vector<std::string> words;
    std::string message;
  } cases[] = {
      {{"a", "b"}, "unexpected argument 'b'"},
      {{"--demo"}, "--demo takes DIR"},
      {{"--export", "shop"}, "--export takes DIR and OUT"},
      {{"--restore", "a", "b", "c"}, "unexpected argument 'c'"},
      {{"--check", "a", "b"}, "--check takes at most DIR"},
      {{"--demo", "d", "--export"}, "--demo and --export do not go together"},
      {{"--force", "shop"}, "--force goes only with --backup"},
      {{"--backup", "a", "b", "--repair"}, "--repair goes only with --check"},
      {{"--re"}, "option '--re' is ambiguous"},
      {{""}, "a folder or file name cannot be empty"},
      // "--demo=shop" was told "takes no value", as if --demo took nothing.
      {{"--demo=shop"},
       "option '--demo' takes no '=' value; it is followed by DIR: setup --demo DIR"},
      {{"--export=a", "b"},
       "option '--export' takes no '=' value; it is followed by DIR OUT: setup --export DIR OUT"},
      {{"--force=yes"}, "option '--force' takes no value"},
  };
  for (const Case& c : cases) {
    std::string err;
    auto parsed = Parse(c.words, &err);
    ASSERT_TRUE(std::holds_alternative<int>(parsed)) << c.message;
    EXPECT_EQ(std::get<int>(parsed), 2);
    // The whole error text is compared, so an extra line, or the hint left out, fails the case.
    EXPECT_EQ(err, "setup: " + c.message + "\nTry 'setup --help' for more information.\n");
  }
}

}  // namespace
}  // namespace shelfward
