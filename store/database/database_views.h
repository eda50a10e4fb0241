// The read-only views of a database shop for the owner's own tools (psql, a reporting tool):
// the records' fields decoded from their bytes.
#pragma once

#include <string_view>

namespace shelfward {

// The statements that make the views and the functions they decode with (CREATE OR REPLACE).
std::string_view DatabaseViewsSql();

}  // namespace shelfward
