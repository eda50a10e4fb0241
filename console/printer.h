// Where printouts go on a real machine, and how one is sent there: one opening of the printer
// per printout, never blocking for long, never losing bytes without saying so.
//
// The printer setting (the environment variable SHELFWARD_PRINTER, the owner's own
// configuration):
//   unset or empty   the file LPT1 in the data folder, created when missing
//   |command         a command run once per printout through /bin/sh -c, the printout on its
//                    standard input ("|lp -d counter"); it must take all of it and exit 0
//   anything else    a path: a device, a named pipe or a file that exists (relative paths are
//                    taken in the data folder)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "console/backend.h"

namespace shelfward {

inline constexpr const char* kPrinterVariable = "SHELFWARD_PRINTER";

struct PrinterSetting {
  enum class Kind { File, Command };
  Kind kind = Kind::File;
  std::string target = "LPT1";  // the path, or the command
  bool create = true;           // only the default LPT1 is made when missing
};

// The setting of a value of SHELFWARD_PRINTER (null: unset).
PrinterSetting ParsePrinterSetting(const char* value);

// How long a printer may go without taking any byte before the printout is given up.
inline constexpr int kPrinterStallMillis = 10000;
// How long a printer command may run on after its input has ended.
inline constexpr int kPrinterCommandMillis = 30000;

// Sends one printout: one opening of the file or device (without blocking: a named pipe
// nobody reads is a printer that is not ready), or one run of the command. A printer that
// stops taking bytes for `stall_ms`, a broken pipe, a command that cannot start or ends with a
// status other than 0 are all a printer that is not ready, with the reason.
PrintResult SendPrintout(const PrinterSetting& setting, const std::filesystem::path& folder,
                         std::string_view printout, int stall_ms = kPrinterStallMillis);

}  // namespace shelfward
