// Tests: a whole fresh installation for keepbook, byte for byte as setup makes it (setup's
// tests hold the two side by side): the point of sale's files (sale/sale_test_files.h),
// OPENPAGE.INI and the four menu files.
#pragma once

#include <string>
#include <string_view>

#include "sale/sale_test_files.h"
#include "shell/menu_files.h"
#include "shell/settings.h"
#include "store/files.h"

namespace shelfward::testing {

inline void WriteEmptyInstallation(const DataDir& dir, const Capacities& caps,
                                   std::string_view year) {
  WriteEmptySaleFiles(dir, caps, year);
  dir.ReplaceSettingLine(kOpeningPageFile, kInstalledOpeningPage);
  for (const MenuFile* menu : kMenuFiles) dir.ReplaceWhole(menu->name, InstalledMenuText(*menu));
}

}  // namespace shelfward::testing
