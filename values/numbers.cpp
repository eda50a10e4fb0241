#include "values/numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace shelfward {
namespace {

// ---------------------------------------------------------------------------------------------
// Decimal digits of a value.

// value = 0.d1 d2 d3 ... x 10^point; `digits` has no leading or trailing zeros, and is empty for
// zero (of either sign).
struct Decimal {
  bool negative = false;
  std::string digits;
  int point = 0;
};

void DropTrailingZeros(Decimal& d) {
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// Reads the scientific form written by std::to_chars ("-1.2345e+05", "5e-324", "0e+00").
Decimal FromScientific(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') {
    d.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i)
    if (text[i] != '.') d.digits.push_back(text[i]);
  int exponent = 0;
  if (i < text.size()) {
    ++i;  // 'e'
    if (i < text.size() && text[i] == '+') ++i;
    std::from_chars(text.data() + i, text.data() + text.size(), exponent);
  }
  DropTrailingZeros(d);
  std::size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) {
    d.digits.clear();
    return d;
  }
  d.digits.erase(0, lead);
  d.point = exponent + 1 - static_cast<int>(lead);
  return d;
}

// Every digit of a single's binary value: its exact decimal expansion has at most 112
// significant digits.
Decimal ExactDigits(float value) {
  std::array<char, 160> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(value),
                         std::chars_format::scientific, 120);
  return FromScientific(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
}

// The fewest digits that read back as the same value.
template <typename T>
Decimal ShortestDigits(T value) {
  std::array<char, 64> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  return FromScientific(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())));
}

// Keeps the first `keep` digits (keep may be zero or negative: the value then lies below the
// kept position) and rounds half away from zero on the digits dropped.
void RoundDigits(Decimal& d, int keep) {
  if (keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[static_cast<std::size_t>(i)];
    }
  }
  DropTrailingZeros(d);
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return " NAN";
  return value < 0 ? "-INF" : " INF";
}

// Number to text with at most `precision` significant digits of `d`, rounded half away from
// zero.
std::string NumberText(Decimal d, int precision, char exponent_letter) {
  RoundDigits(d, precision);
  if (d.digits.empty()) return " 0";  // negative zero too
  std::string out = d.negative ? "-" : " ";
  const int n = static_cast<int>(d.digits.size());
  const int exponent = d.point - 1;  // of the first digit
  // Digits after the point that the fixed form needs: leading zeros and then the digits.
  const int after_point = n - d.point;
  const bool fixed = exponent < precision && after_point <= precision;
  if (fixed) {
    if (d.point <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-d.point), '0');
      out += d.digits;
    } else if (d.point >= n) {
      out += d.digits;
      out.append(static_cast<std::size_t>(d.point - n), '0');
    } else {
      out += d.digits.substr(0, static_cast<std::size_t>(d.point));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(d.point));
    }
    return out;
  }
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += exponent_letter;
  out += exponent < 0 ? '-' : '+';
  std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() < 2) e.insert(0, "0");
  out += e;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Text to number.

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a number from `text` after skipping blanks anywhere; returns the value and the index
// just past the last character used; `digits` tells whether any digit was seen. The digits are
// converted without regard to the process locale (a decimal comma there must not change what
// "1.5" means).
double ScanNumber(std::string_view text, std::size_t& end, bool& digits) {
  std::string clean;  // optional "-", digits, point, 'e', exponent sign and digits
  bool negative = false;
  int magnitude = 0;  // rough decimal exponent of the mantissa, for out-of-range results
  bool nonzero = false;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && IsSkipped(text[i])) ++i;
  };
  digits = false;
  skip();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    if (negative) clean.push_back('-');
    ++i;
  }
  bool point = false;
  for (;;) {
    skip();
    if (i >= text.size()) break;
    char c = text[i];
    if (IsDigit(c)) {
      clean.push_back(c);
      digits = true;
      if (c != '0') nonzero = true;
      if (!point && nonzero) ++magnitude;
      if (point && !nonzero) --magnitude;
    } else if (c == '.' && !point) {
      clean.push_back(c);
      point = true;
    } else {
      break;
    }
    ++i;
  }
  end = i;
  long exponent = 0;
  if (digits && i < text.size()) {
    char c = text[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      std::size_t j = i + 1;
      std::string exp;
      while (j < text.size() && IsSkipped(text[j])) ++j;
      bool exp_negative = false;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp_negative = text[j++] == '-';
      for (;;) {
        while (j < text.size() && IsSkipped(text[j])) ++j;
        if (j < text.size() && IsDigit(text[j])) {
          exp.push_back(text[j++]);
        } else {
          break;
        }
      }
      if (!exp.empty()) {
        // Only the size of a very long exponent matters: anything past 99999 is out of range.
        exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
        if (exp.size() > 5) exp = "99999";
        exponent = std::stol(exp);
        if (exp_negative) exponent = -exponent;
        clean += 'e';
        clean += std::to_string(exponent);
      }
      end = j;
    }
  }
  if (!digits) return 0.0;
  double value = 0.0;
  auto r = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  if (r.ec == std::errc::result_out_of_range) {
    bool too_large = nonzero && magnitude + exponent > 0;
    value = too_large ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) value = -value;
  }
  return value;
}

// ---------------------------------------------------------------------------------------------
// Pictures.

// A value that a caller held as a single: it converts to a float and back unchanged and has a
// fraction. Whole numbers are left alone, so doubles such as telephone numbers and dates keep
// every digit.
bool CameFromSingle(double value) {
  if (!std::isfinite(value) || value == std::trunc(value)) return false;
  if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
  return static_cast<double>(static_cast<float>(value)) == value;
}

// The digits a picture rounds: the shortest form of the value (of the single it came from, when
// it came from one), so that 2.675 held in a single rounds to 2.68 as its shown text suggests
// rather than to 2.67 as its binary value 2.67499995... would.
Decimal PictureDigits(double value) {
  if (CameFromSingle(value)) return ShortestDigits(static_cast<float>(value));
  return ShortestDigits(value);
}

// The number-to-text form of a value shown in a text field.
std::string ValueText(double value) {
  if (CameFromSingle(value)) return SingleToText(static_cast<float>(value));
  return DoubleToText(value);
}

struct Field {
  enum class Kind { Text, Numeric } kind = Kind::Text;
  std::size_t end = 0;  // index in the picture just past the field
  int width = 0;
  int whole_places = 0;  // "#" before the point
  bool point = false;
  int decimals = 0;  // "#" after the point
  bool dollar = false;
};

bool StartsNumeric(std::string_view picture, std::size_t i) {
  if (i >= picture.size()) return false;
  if (picture[i] == '#') return true;
  return picture[i] == '.' && i + 1 < picture.size() && picture[i + 1] == '#';
}

// Recognises a field starting at `i`; characters that start no field are printed as they stand.
bool FieldAt(std::string_view picture, std::size_t i, Field& f) {
  f = Field{};
  if (picture[i] == '\\') {
    std::size_t close = picture.find('\\', i + 1);
    if (close == std::string_view::npos) return false;
    f.kind = Field::Kind::Text;
    f.end = close + 1;
    f.width = static_cast<int>(close - i + 1);
    return true;
  }
  std::size_t j = i;
  if (picture[i] == '$' && i + 1 < picture.size() && picture[i + 1] == '$' &&
      StartsNumeric(picture, i + 2)) {
    f.dollar = true;
    j = i + 2;
  } else if (!StartsNumeric(picture, i)) {
    return false;
  }
  f.kind = Field::Kind::Numeric;
  for (; j < picture.size(); ++j) {
    if (picture[j] == '#') {
      ++(f.point ? f.decimals : f.whole_places);
    } else if (picture[j] == '.' && !f.point && j + 1 < picture.size() && picture[j + 1] == '#') {
      f.point = true;
    } else {
      break;
    }
  }
  f.end = j;
  f.width = f.whole_places + (f.point ? 1 : 0) + f.decimals + (f.dollar ? 2 : 0);
  return true;
}

std::string FitText(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// A numeric field: rounded half away from zero on the value's decimal digits; a value that
// rounds to zero shows no minus sign.
std::string NumericText(double value, const Field& f) {
  std::string text;
  if (!std::isfinite(value)) {
    text = NonFiniteText(value).substr(value < 0 ? 0 : 1);
  } else {
    Decimal d = PictureDigits(value);
    RoundDigits(d, d.point + f.decimals);
    const bool negative = d.negative && !d.digits.empty();
    const int n = static_cast<int>(d.digits.size());
    auto digit = [&](int index) {  // index 0 is the first digit; zeros outside the digits
      return index >= 0 && index < n ? d.digits[static_cast<std::size_t>(index)] : '0';
    };
    std::string whole;
    if (!d.digits.empty())
      for (int k = 0; k < d.point; ++k) whole += digit(k);
    if (whole.empty() && f.whole_places > 0) whole = "0";
    if (negative) text += '-';
    if (f.dollar) text += '$';
    text += whole;
    if (f.point) {
      text += '.';
      for (int k = 0; k < f.decimals; ++k) text += digit(d.point + k);
    }
  }
  if (!std::isfinite(value) || static_cast<int>(text.size()) > f.width) return "%" + text;
  return std::string(static_cast<std::size_t>(f.width) - text.size(), ' ') + text;
}

std::string FieldText(const Field& f, const PictureValue& value) {
  if (f.kind == Field::Kind::Text) {
    if (const auto* s = std::get_if<std::string>(&value)) return FitText(*s, f.width);
    return FitText(ValueText(std::get<double>(value)), f.width);
  }
  if (const auto* v = std::get_if<double>(&value)) return NumericText(*v, f);
  return std::get<std::string>(value);  // a text given to a numeric field prints as it stands
}

}  // namespace

// A single is rounded from its exact binary value: seven digits never show the binary noise of
// a single (0.1 is " .1"), and rounding once keeps 3.40282347E+38 at 3.402823.
std::string SingleToText(float value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return NumberText(ExactDigits(value), 7, 'E');
}

// A double is rounded from the fewest digits that read back as it: sixteen digits of its binary
// value would show noise (9.9999999 would be 9.999999900000001).
std::string DoubleToText(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  return NumberText(ShortestDigits(value), 16, 'D');
}

double TextToNumber(std::string_view text) {
  std::size_t end = 0;
  bool digits = false;
  return ScanNumber(text, end, digits);
}

std::optional<double> ParseNumber(std::string_view text) {
  std::size_t end = 0;
  bool digits = false;
  double v = ScanNumber(text, end, digits);
  if (!digits) return std::nullopt;
  for (std::size_t i = end; i < text.size(); ++i)
    if (!IsSkipped(text[i])) return std::nullopt;
  return v;
}

std::string FormatPicture(std::string_view picture, std::span<const PictureValue> values) {
  std::string out;
  std::size_t next = 0;
  for (;;) {
    bool used_field = false;
    std::size_t i = 0;
    while (i < picture.size()) {
      Field f;
      if (!FieldAt(picture, i, f)) {
        out += picture[i++];
        continue;
      }
      if (next >= values.size()) return out;
      out += FieldText(f, values[next++]);
      used_field = true;
      i = f.end;
    }
    // Start again while values remain; a picture without fields is printed once.
    if (!used_field || next >= values.size()) return out;
  }
}

std::string FormatPicture(std::string_view picture, const PictureValue& value) {
  return FormatPicture(picture, std::span<const PictureValue>(&value, 1));
}

}  // namespace shelfward
