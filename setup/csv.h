// CSV as RFC 4180 writes it: fields separated by commas, rows ended by CR LF, a field in
// double quotes (its quotes doubled) when it holds a comma, a quote or a line end, or begins or
// ends with a blank (which many readers would otherwise drop).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shelfward {

// One field, quoted when it must be.
std::string CsvField(std::string_view text);

// A text field of a record file (code page 437, blank-padded) as a CSV value: blanks trimmed
// from both ends, UTF-8.
std::string CsvText(std::string_view stored);

// The text of one CSV file: a header row, then the rows added.
class CsvTable {
 public:
  explicit CsvTable(const std::vector<std::string>& header);
  // A row of data (rows() counts these, not the header).
  void AddRow(const std::vector<std::string>& fields);
  int rows() const { return rows_; }
  const std::string& text() const { return text_; }

 private:
  void Append(const std::vector<std::string>& fields);

  std::string text_;
  int rows_ = 0;
};

}  // namespace shelfward
