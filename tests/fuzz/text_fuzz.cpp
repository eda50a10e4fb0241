// Typed lines, text files and pictures of any content: the item rules, the number readers and
// the picture formats neither crash nor run away.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "store/files.h"
#include "values/errors.h"
#include "values/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)shelfward::SingleItem(text);
  (void)shelfward::TextToNumber(text);
  (void)shelfward::ParseNumber(text);

  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  lines.push_back(line);
  shelfward::ItemReader items(lines, 0);
  try {
    for (std::size_t i = 0; i <= text.size() + 1; ++i) (void)items.Next();
    std::abort();  // more items than characters: the reader does not move on
  } catch (const shelfward::InputPastEnd&) {
  }

  // A picture from the first half, values from the second.
  const std::string picture = text.substr(0, text.size() / 2);
  const std::string rest = text.substr(text.size() / 2);
  const double number = shelfward::TextToNumber(rest);
  const std::vector<shelfward::PictureValue> values = {number, rest, -number};
  const std::string out = shelfward::FormatPicture(picture, values);
  if (out.size() > 3 * (picture.size() + rest.size() + 400)) std::abort();
  (void)shelfward::SingleToText(static_cast<float>(number));
  (void)shelfward::DoubleToText(number);
  return 0;
}
