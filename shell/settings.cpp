/*
 * Reads the data-present setting by an exact, case-sensitive match of its first item.
 */
#include "shell/settings.h"

#include <string>

namespace shelfward {

bool DataPresentAtOpening(const DataDir& dir) {
  return dir.ReadFirstItem(kOpeningPageFile) == kInstalledOpeningPage;
}

}  // namespace shelfward
