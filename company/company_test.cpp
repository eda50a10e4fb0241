#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "company/company_record.h"
#include "company/firmcard.h"
#include "console/console.h"
#include "console/script_backend.h"
#include "forms/test_kit.h"
#include "store/files.h"
#include "store/testing/fault_test_kit.h"
#include "values/testing/temp_folder.h"
#include "values/errors.h"

namespace shelfward {
namespace {

namespace fs = std::filesystem;

// A data folder of its own, the script back end and the console over it.
struct Firmcard : testing::DialogueBench<> {
  Firmcard() : DialogueBench({}, "firmcard") {}

  fs::path File() const { return folder.path() / "COMPANY.DAT"; }
  void WriteFile(const std::string& bytes) const {
    std::ofstream(File(), std::ios::binary) << bytes;
  }
  std::string FileBytes() const {
    std::ifstream in(File(), std::ios::binary);
    EXPECT_TRUE(in) << "COMPANY.DAT is missing";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the program on the keys; it must end by itself with all keys used.
  void Run(std::string_view keys) {
    backend.Type(keys);
    RunFirmcard(con, inst);
    EXPECT_FALSE(backend.KeysLeft()) << "keys left over after the program ended";
  }
  // The whole row, trailing blanks kept.
  std::string Row(int row) const { return con.screen().RowText(row); }
};

// A record spelled out byte by byte: the flag, then each field padded to its width.
std::string Company(char flag, std::string name, std::string street, std::string city,
                    std::string state, std::string zip, std::string phone) {
  auto pad = [](std::string s, std::size_t w) {
    s.resize(w, ' ');
    return s;
  };
  return std::string(1, flag) + pad(name, 50) + pad(street, 25) + pad(city, 20) + pad(state, 20) +
         pad(zip, 10) + pad(phone, 14);
}

const std::string kAcme = Company('\x01', "ACME HARDWARE", "12 MAIN STREET", "SPRINGFIELD", "OHIO",
                                  "45501", "(937) 555-0100");
const std::string kEnterAll = "{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}";

TEST(CompanyRecord, EmptyIsAllBlank) {
  CompanyRecord r = CompanyRecord::Empty();
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string(140, ' '));
}

TEST(Firmcard, FirstScreenShowsEveryFieldInFullWidth) {
  Firmcard t;
  t.WriteFile(kAcme);
  t.Run("Y{ENTER}");
  auto pad80 = [](std::string s) {
    s.resize(80, ' ');
    return s;
  };
  EXPECT_EQ(t.Row(5), pad80(std::string(24, ' ') + "Company Record Data Editor"));
  EXPECT_EQ(t.Row(8), pad80("COMPANY NAME: " + kAcme.substr(1, 50)));
  EXPECT_EQ(t.Row(9), pad80("STREET ADDRESS:   " + kAcme.substr(51, 25)));
  EXPECT_EQ(t.Row(10), pad80("CITY: " + kAcme.substr(76, 20)));
  EXPECT_EQ(t.Row(11), pad80("STATE: " + kAcme.substr(96, 20)));
  EXPECT_EQ(t.Row(12), pad80("ZIP CODE:   " + kAcme.substr(116, 10)));
  EXPECT_EQ(t.Row(13), pad80("TELEPHONE:     " + kAcme.substr(126, 14)));
  EXPECT_EQ(t.Row(15), pad80("ARE ALL THE ABOVE CORRECT? Y OR N? Y"));
}

TEST(Firmcard, ValuesFillTheirWidthsEvenWhenNotBlankPadded) {
  // A stored value without blanks shows all of its bytes, up to the next field's.
  Firmcard t;
  t.WriteFile(Company('\0', std::string(50, 'N'), std::string(25, 'S'), std::string(20, 'C'),
                      std::string(20, 'T'), std::string(10, 'Z'), std::string(14, 'P')));
  t.Run("Y{ENTER}");
  EXPECT_EQ(t.con.screen().Text(8, 15, 51), std::string(50, 'N') + " ");
  EXPECT_EQ(t.con.screen().Text(9, 19, 26), std::string(25, 'S') + " ");
  EXPECT_EQ(t.con.screen().Text(10, 7, 21), std::string(20, 'C') + " ");
  EXPECT_EQ(t.con.screen().Text(11, 8, 21), std::string(20, 'T') + " ");
  EXPECT_EQ(t.con.screen().Text(12, 13, 11), std::string(10, 'Z') + " ");
  EXPECT_EQ(t.con.screen().Text(13, 16, 15), std::string(14, 'P') + " ");
}

TEST(Firmcard, YesAtTheFirstQuestionWritesNothing) {
  for (const char* answer : {"y", "Y", " y "}) {
    Firmcard t;
    t.WriteFile(kAcme + "tail");
    t.Run(std::string(answer) + "{ENTER}");
    EXPECT_EQ(t.FileBytes(), kAcme + "tail") << answer;
  }
  Firmcard missing;
  missing.Run("Y{ENTER}");
  EXPECT_EQ(missing.FileBytes(), "");  // created empty, nothing written
}

TEST(Firmcard, EnterAtEveryFieldWritesTheRecordBackByteForByte) {
  // Odd bytes in the flag and inside the fields' padding survive the round trip.
  std::string odd = kAcme;
  odd[0] = '\xfe';
  odd[40] = '\0';
  odd[139] = '\x7f';
  std::string second(140, 'x');
  Firmcard t;
  t.WriteFile(odd + second);
  t.Run("N{ENTER}" + kEnterAll + "Y{ENTER}");
  EXPECT_EQ(t.FileBytes(), odd + second);
}

TEST(Firmcard, TypedFieldsAreStoredPaddedOrCut) {
  Firmcard t;
  t.WriteFile(kAcme);
  t.Run("N{ENTER}BOLT & NUT, INC.{ENTER}{ENTER}" + std::string("ABCDEFGHIJKLMNOPQRSTUVWXY") +
        "{ENTER}{ENTER}{ENTER}\"555\"{ENTER}Y{ENTER}");
  EXPECT_EQ(t.FileBytes(), Company('\x01', "BOLT & NUT, INC.", "12 MAIN STREET",
                                   "ABCDEFGHIJKLMNOPQRST", "OHIO", "45501", "\"555\""));
}

// A failed write, a full disk or a kill at any change of the write: the next start finds the
// old record or the new one, on an empty file (as opening a missing one leaves it) as on a
// stored one.
TEST(Firmcard, TheRecordIsWrittenWholeOrNotAtAll) {
  for (bool exists : {false, true}) {
    Firmcard t;
    t.WriteFile(exists ? kAcme : "");
    FaultReport report = RunFaultTests(t.inst, [](const Installation& inst) {
      ScriptBackend backend;
      Console con(backend);
      backend.Type("N{ENTER}BOLT & NUT{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}Y{ENTER}");
      RunFirmcard(con, inst);
    });
    EXPECT_GT(report.changes, 5) << exists;
    EXPECT_EQ(t.FileBytes().substr(1, 10), "BOLT & NUT") << exists;
  }
}

TEST(Firmcard, AMissingFileShowsBlankFieldsAndGetsRecordOne) {
  for (bool exists : {false, true}) {
    Firmcard t;
    if (exists) t.WriteFile("");
    t.Run("N{ENTER}ACME{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}Y{ENTER}");
    EXPECT_EQ(t.FileBytes(), Company(' ', "ACME", "", "", "", "", "")) << exists;
  }
}

TEST(Firmcard, AnyOtherSecondAnswerAsksTheSixFieldsAgain) {
  const std::string first_round = "N{ENTER}ACE{ENTER}" + kEnterAll.substr(7) + "NO{ENTER}";
  {
    // The second round starts over the first round's screen: nothing new until a line is typed.
    Firmcard t;
    t.WriteFile(kAcme);
    t.backend.Type(first_round + "{ENTER}9 ELM ST{ENTER}");
    ASSERT_THROW(RunFirmcard(t.con, t.inst), ScriptExhausted);
    EXPECT_EQ(t.con.screen().Text(8, 1, 20), "COMPANY NAME: ACEE H");
    EXPECT_EQ(t.con.screen().Text(9, 19, 25), "9 ELM STSTREET           ");
    EXPECT_EQ(t.con.screen().CursorRow(), 10);
    EXPECT_EQ(t.con.screen().CursorCol(), 7);
    EXPECT_EQ(t.FileBytes(), kAcme);
  }
  Firmcard t;
  t.WriteFile(kAcme);
  t.Run(first_round + "{ENTER}9 ELM ST{ENTER}{ENTER}{ENTER}{ENTER}{ENTER}y{ENTER}");
  EXPECT_EQ(t.FileBytes(),
            Company('\x01', "ACE", "9 ELM ST", "SPRINGFIELD", "OHIO", "45501", "(937) 555-0100"));
}

}  // namespace
}  // namespace shelfward
