// setup --export: every record in use in an installation, written as CSV files (csv.h), one
// per kind of record, each with a header row of plain column names. Free records are left out,
// and so are the customer indexes (they only repeat CUSTOMER.DAT). Numbers are written as the
// programs show them (amounts of money with two decimals, a telephone as "(aaa) bbb-cccc"),
// dates as ISO 8601, texts trimmed and in UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/files.h"

namespace shelfward {

struct ExportedFile {
  std::string name;  // "customers.csv"
  int rows;          // data rows, the header not counted
};

// Writes the files into `out` (created when missing; an earlier export's files are replaced,
// each whole or not at all). FileNotFound when a record file of the installation is missing,
// DiskError when `out` cannot be written.
std::vector<ExportedFile> ExportInstallation(const DataDir& dir, const std::filesystem::path& out);

}  // namespace shelfward
