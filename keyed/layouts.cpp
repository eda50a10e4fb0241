/*
 * Turns a file's chain description into bytes: the image of an empty slot, and links read from or
 * written to a record. Both link functions switch on the layout's link form, so callers handle
 * plain record numbers whatever the file stores. Reading maps bad values to a number, while
 * writing throws before the record is touched.
 */
#include "keyed/layouts.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace shelfward {

void WriteEmptyImage(const ChainLayout& layout, Bytes out) {
  // Checked first because the writer from DescribeChain copies a whole record without looking at
  // the size of `out`; a shorter buffer would be overrun.
  if (out.size() != layout.record_length)
    throw std::invalid_argument(std::string(layout.file_name) + ": an empty image is " +
                                std::to_string(layout.record_length) + " bytes");
  layout.write_empty(out);
}

std::vector<std::uint8_t> EmptyImage(const ChainLayout& layout) {
  std::vector<std::uint8_t> image(layout.record_length);
  WriteEmptyImage(layout, image);
  return image;
}

std::int64_t GetLink(const ChainLayout& layout, ConstBytes record, std::size_t offset) {
  switch (layout.links) {
    case LinkForm::Int16Field: {
      std::int16_t v = GetInt16Field(record, offset);
      // Zero passes through as "no link"; only negatives collapse to -1.
      return v < 0 ? -1 : v;
    }
    case LinkForm::Long: {
      std::int32_t v = GetInt32(record, offset);
      return v < 0 ? -1 : v;
    }
    case LinkForm::Single:
      return RecordNumberOf(GetSingle(record, offset));
  }
  return -1;
}

void PutLink(const ChainLayout& layout, Bytes record, std::size_t offset, std::int64_t value) {
  switch (layout.links) {
    case LinkForm::Int16Field:
      // Unchecked, 32768 would wrap to -32768 in the cast and read back as -1.
      if (value < 0 || value > std::numeric_limits<std::int16_t>::max())
        throw std::out_of_range(std::string(layout.file_name) + ": record number " +
                                std::to_string(value) + " does not fit a 16-bit link");
      PutInt16Field(record, offset, static_cast<std::int16_t>(value));
      return;
    case LinkForm::Long:
      if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        throw std::out_of_range(std::string(layout.file_name) + ": record number " +
                                std::to_string(value) + " does not fit a 32-bit link");
      PutInt32(record, offset, static_cast<std::int32_t>(value));
      return;
    case LinkForm::Single:
      // Whole numbers up to 2^24 are exact in a single.
      if (value < 0 || value > (std::int64_t{1} << 24))
        throw std::out_of_range(std::string(layout.file_name) + ": record number " +
                                std::to_string(value) + " is not exact in a single link");
      // Past the limit the cast could name a neighbour: 16777217 becomes 16777216.
      PutSingle(record, offset, static_cast<float>(value));
      return;
  }
}

}  // namespace shelfward
