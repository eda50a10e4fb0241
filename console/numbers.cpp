/*
 * Turns text into a double, leniently or strictly, on top of one scanner. ScanNumber copies the
 * usable characters into a string that strtod can read, and reports where it stopped and whether
 * it saw a digit. TextToNumber ignores both reports and takes the number the text begins with;
 * ParseNumber uses them to refuse text that is not wholly a number.
 */
#include "console/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace shelfward {
namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads a number from `text` after skipping blanks anywhere; returns the value and the index
// just past the last character used; `digits` tells whether any digit was seen.
double ScanNumber(std::string_view text, std::size_t& end, bool& digits) {
  std::string clean;  // sign, digits, point, 'e', exponent sign and digits
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsSkipped(text[i])) ++i;
  };
  digits = false;
  skip();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean.push_back(text[i++]);
  bool point = false;
  for (;;) {
    skip();
    if (i >= text.size()) break;
    char c = text[i];
    if (c >= '0' && c <= '9') {
      clean.push_back(c);
      digits = true;
    } else if (c == '.' && !point) {
      clean.push_back(c);
      point = true;
    } else {
      // A second point ends the number: "1.2.3" gives 1.2 with end at 3.
      break;
    }
    ++i;
  }
  end = i;
  if (digits && i < text.size()) {
    char c = text[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      std::size_t j = i + 1;
      // Written as 'e' whichever letter was read, since strtod does not take 'D' as an exponent
      // mark.
      std::string exp = "e";
      while (j < text.size() && IsSkipped(text[j])) ++j;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp.push_back(text[j++]);
      bool exp_digits = false;
      for (;;) {
        while (j < text.size() && IsSkipped(text[j])) ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
          exp.push_back(text[j++]);
          exp_digits = true;
        } else {
          break;
        }
      }
      // With no exponent digits the letter is used up but adds nothing, so "5E" gives 5.
      if (exp_digits) {
        clean += exp;
      }
      end = j;
    }
  }
  if (!digits) return 0.0;
  // Blanks are gone by now: "- 1 2.5 D 2" arrives as "-12.5e2" and gives -1250.
  return std::strtod(clean.c_str(), nullptr);
}

}  // namespace

double TextToNumber(std::string_view text) {
  std::size_t end = 0;
  bool digits = false;
  return ScanNumber(text, end, digits);
}

// Returns nothing for "12abc" and "abc", where TextToNumber gives 12 and 0.
std::optional<double> ParseNumber(std::string_view text) {
  std::size_t end = 0;
  bool digits = false;
  double v = ScanNumber(text, end, digits);
  if (!digits) return std::nullopt;
  for (std::size_t i = end; i < text.size(); ++i)
    if (!IsSkipped(text[i])) return std::nullopt;
  return v;
}

}  // namespace shelfward
