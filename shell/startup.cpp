#include "shell/startup.h"

#include <array>
#include <string>

#include "ledger/settings.h"
#include "ledger/year_file.h"
#include "shell/settings.h"
#include "values/errors.h"
#include "values/numbers.h"

namespace shelfward {
namespace {

constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kLightGrey = 7;

// A 42-character interior line with the text centred in it.
std::string Centred(std::string_view text) {
  const std::size_t width = 42;
  if (text.size() >= width) return std::string(text.substr(0, width));
  std::size_t left = (width - text.size()) / 2;
  std::string line(left, ' ');
  line += text;
  line.resize(width, ' ');
  return line;
}

}  // namespace

void OpeningPage(Console& con, const Installation& inst) {
  const bool data_present = DataPresentAtOpening(inst.dir);
  con.ClearScreen();
  con.SetColours(kBlack, kLightGrey);

  const std::string sun(1, '\x0f');
  const std::string nothing(43, '\0');  // code 0 shows as a blank cell
  std::array<std::string, 13> interior = {
      nothing,                                       // row 7
      Centred("SHELFWARD"),                          // row 8
      std::string(42, ' '),                          // row 9
      "         Inventory Control Program        ",  // row 10
      Centred("Written by"),                         // row 11
      Centred("the SHELFWARD developers"),           // row 12
      nothing,                                       // row 13
      Centred("Edition 1.0"),                        // row 14
      nothing,                                       // row 15
      Centred("Stock, customers, counter sales"),    // row 16
      Centred("and sales reports"),                  // row 17
      Centred("for the small shop"),                 // row 18
      nothing,                                       // row 19
  };

  con.SetColours(kBlue, kBlack);
  con.ShowAt(6, 20, std::string(44, '\x0f'));
  for (int row = 7; row <= 19; ++row) {
    con.SetColours(kBlue, kBlack);
    con.ShowAt(row, 20, sun);
    con.SetColours(kLightGrey, kBlack);
    con.Show(interior[static_cast<std::size_t>(row - 7)]);
    con.SetColours(kBlue, kBlack);
    con.ShowAt(row, 63, sun);
  }
  con.ShowAt(20, 20, std::string(44, '\x0f'));

  con.SetColours(kBlack, kLightGrey);
  if (data_present) {
    con.Pause(10);
    return;
  }
  con.ShowAt(22, 17, " REMOVE SYSTEM DISK AND PLACE DATA DISK #1 IN ");
  con.ShowAt(23, 17, " <A> DRIVE AND PLACE DATA DISK #2 IN <B> DRIVE ");
  con.ShowAt(24, 29, "PRESS ANY KEY TO CONTINUE ");
  con.WaitKey();
}

void ExitProgram(Console& con) {
  con.ClearScreen();
  con.ShowAt(11, 22, "Thank you for using SHELFWARD");
  con.Pause(5);
  con.ClearScreen();
  con.Present();
  throw ProgramEnd{0};
}

void FileNotFoundScreen(Console& con) {
  // Keys typed before the message appeared (the one that cut the title page short) must not
  // take it away at once: the clerk gets the five seconds to read it.
  con.ForgetKeys();
  con.ClearScreen();
  con.MoveCursor(5, 1);
  con.ShowLine("Fatal error - file not found");
  con.ShowLine("Run SETUP program again to properly install SHELFWARD");
  con.ShowLine("Returning to dos prompt......");
  con.Pause(5);
}

void StartUp(Console& con, const Installation& inst) {
  // The trapped combinations are swallowed from the first screen on.
  con.traps().SetAll(true);
  con.SetColours(kBlack, kLightGrey);
  con.ClearScreen();
  OpeningPage(con, inst);
  con.SetColours(kLightGrey, kBlack);

  KeepbookState state;
  state.TaxRate = ReadTaxRate(inst.dir);
  const std::string setup_year = ReadSalesYear(inst.dir);

  const std::string today = con.Today();
  const std::string year = today.substr(today.size() - 4);
  if (year != setup_year) {
    con.ClearScreen();
    con.MoveCursor(10, 15);
    con.ShowLine("A DAILY SALES RECORD FOR THE CURRENT YEAR IS NOT ON THE DEFAULT DRIVE");
    std::string answer = con.AskLine("DO YOU WANT TO CREATE ONE NOW? Y OR N ", true);
    if (UpperCase(answer) == "Y") {
      // An existing file of that year is kept: SALES.INI was only out of step with the disk.
      CreateYearFile(inst.dir, year);
      WriteSalesYear(inst.dir, year);
    }
  }
  MainMenu(con, inst, state);
}

void RunKeepbook(Console& con, const Installation& inst) {
  try {
    StartUp(con, inst);
  } catch (const FileNotFound&) {
    FileNotFoundScreen(con);
    // On to the program frame, which ends the program with a failure status and names the
    // missing file once the terminal is restored.
    throw;
  }
}

}  // namespace shelfward
