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
// digits for a single (16 for a double), rounded to that half away from zero (a single from its
// binary value, a double from the fewest digits that read back as it);
// trailing zeros and point dropped; no zero before the point; exponent form (E for a single, D
// for a double, sign and two digits, three when needed) when the whole part has more digits than
// that or the digits after the point (leading zeros included) would. Negative zero is " 0".
// No trailing blank: callers add the one that follows a number.
std::string SingleToText(float value);
std::string DoubleToText(double value);

// The value of a text: blanks, tabs and line feeds skipped anywhere; optional sign, digits with
// at most one point, optional E or D with a signed exponent; reading stops at the first
// character that does not fit; no digits gives 0.
double TextToNumber(std::string_view text);

// The whole text (leading and trailing blanks allowed) is one number in the form above;
// nothing otherwise. Used by AskNumber.
std::optional<double> ParseNumber(std::string_view text);

// Picture formats. Literal characters as they stand; "\  \" text fields (backslash to backslash);
// numeric fields of "#" with at most one "." inside, "$$" before one floating a dollar sign;
// "%" before a value too wide for its field. Values are taken in order by the fields of the
// picture; output stops at the first field without a value, and the picture starts again when
// values remain after its end. A numeric field rounds half away from zero on the shortest
// decimal form of the value (of the single it came from, when it has a fraction and converts to
// a single unchanged), so 2.675 held in a single prints 2.68 with two decimals. A value that
// rounds to zero prints no minus. A number in a text field is written as number-to-text; a text
// in a numeric field prints as it stands.
using PictureValue = std::variant<double, std::string>;
std::string FormatPicture(std::string_view picture, std::span<const PictureValue> values);
// One value.
std::string FormatPicture(std::string_view picture, const PictureValue& value);

}  // namespace shelfward
