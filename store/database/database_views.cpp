#include "store/database/database_views.h"

namespace shelfward {

std::string_view DatabaseViewsSql() { return ""; }

}  // namespace shelfward
