// How a mode of setup ends on a failure: its message, and what the failure means for the shop.
#pragma once

#include <exception>
#include <ostream>
#include <string>

#include "store/folder_lock.h"

namespace shelfward {

// Runs a mode's `body` and gives its status. A failure is reported on `err` as "setup: WHAT",
// followed by the line "setup: AFTERWORD" when `afterword` is not empty, and gives 1; the folder
// held by another program gets no afterword (nothing was touched).
template <class Body>
int Reported(std::ostream& out, std::ostream& err, const std::string& afterword, Body body) {
  try {
    return body();
  } catch (const FolderInUse& e) {
    err << "setup: " << e.what() << "\n";
  } catch (const std::exception& e) {
    out.flush();
    err << "setup: " << e.what() << "\n";
    if (!afterword.empty()) err << "setup: " << afterword << "\n";
  }
  return 1;
}

}  // namespace shelfward
