// keepbook's own settings file, read here and nowhere else (the settings of the sales are
// ledger/settings.h's):
//
//   FILE          HOLDS                                                     AS INSTALLED
//   OPENPAGE.INI  "PRESENT" when the data sits with the program; anything   "PRESENT"
//                 else makes the opening page ask for the data disks
#pragma once

#include <string_view>

#include "store/files.h"

namespace shelfward {

inline constexpr std::string_view kOpeningPageFile = "OPENPAGE.INI";
inline constexpr std::string_view kInstalledOpeningPage = "PRESENT";

// Whether OPENPAGE.INI says the data is present (its first item is "PRESENT"). FileNotFound
// when it is missing.
bool DataPresentAtOpening(const DataDir& dir);

}  // namespace shelfward
