/*
 * Builds CSV text in memory: each row passes through Append, which quotes every field by CsvField
 * and ends the row with CR LF.
 */
#include "setup/csv.h"

#include "values/bytes.h"
#include "values/cp437.h"

namespace shelfward {

std::string CsvField(std::string_view text) {
  // An empty field stays unquoted, and the empty test guards front() and back().
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // An inner quote is written twice: 5" pipe becomes "5"" pipe".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Converted first: a code 0 becomes a blank, and is trimmed with the padding.
std::string CsvText(std::string_view stored) { return Trim(cp437::ToUtf8(stored)); }

CsvTable::CsvTable(const std::vector<std::string>& header) { Append(header); }

void CsvTable::AddRow(const std::vector<std::string>& fields) {
  Append(fields);
  ++rows_;
}

void CsvTable::Append(const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text_ += ',';
    text_ += CsvField(fields[i]);
  }
  text_ += "\r\n";
}

}  // namespace shelfward
