// Numbers as text: the number-to-text form used wherever a number is shown or written without
// a picture, the value of a text, and the picture formats of reports and forms.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace shelfward {

// Number to text: a leading blank for a non-negative number or "-"; at most 7 significant
// digits for a single (16 for a double); trailing zeros and point dropped; no zero before the
// point; exponent form (E for a single, D for a double, sign and two digits) when the value
// needs more digits than that. No trailing blank: callers add the one that follows a number.
std::string SingleToText(float value);
std::string DoubleToText(double value);

// The value of a text: blanks, tabs and line feeds skipped anywhere; optional sign, digits with
// at most one point, optional E or D with a signed exponent; reading stops at the first
// character that does not fit; no digits gives 0.
double TextToNumber(std::string_view text);

// The whole text (leading and trailing blanks allowed) is one number in the form above;
// nothing otherwise. Used by AskNumber.
std::optional<double> ParseNumber(std::string_view text);

// Picture formats. Values are taken in order by the fields of the picture; output stops at the
// first field without a value, and the picture starts again when values remain after its end.
using PictureValue = std::variant<double, std::string>;
std::string FormatPicture(std::string_view picture, std::span<const PictureValue> values);
// One value.
std::string FormatPicture(std::string_view picture, const PictureValue& value);

}  // namespace shelfward
