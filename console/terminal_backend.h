// The back end of the real programs: a character terminal driven through ncursesw.
//
// - Draws the screen model: each cell's code-page-437 byte as its Unicode glyph, the 16 PC
//   foreground and 8 background colours on the terminal's colours (bold for the bright ones on
//   a terminal of 8 colours); only the cells that changed since the last drawing are sent.
// - Reads the keyboard itself, in raw mode without signals, so Ctrl+C and Ctrl+Z arrive as keys,
//   and decodes the bytes with KeyDecoder.
// - A terminal smaller than 80 x 25 shows a message asking to enlarge it, at the start and on
//   every resize, and the program waits until it is large enough.
// - Gives the terminal back as it found it when the back end is destroyed (normal end or an
//   exception), and on SIGTERM, SIGHUP and SIGINT, which end the program.
//
// One TerminalBackend at a time: it owns the terminal and the process's signal handlers.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "console/backend.h"
#include "console/printer.h"

namespace shelfward {

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal on standard input and output; printouts go where `printer` says,
  // a relative path (the default LPT1 among them) taken in `folder`. Throws std::runtime_error
  // when there is no usable terminal.
  TerminalBackend(PrinterSetting printer, std::filesystem::path folder);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Present(const Screen& screen) override;
  std::optional<KeyEvent> TakeKey() override;
  // Sleeps in poll() until a key, a resize or the deadline: no spinning.
  bool WaitForKey(std::optional<LocalMillis> deadline) override;
  // Local civil time (the system clock plus the local zone's offset at that moment).
  LocalMillis Clock() override;
  // Sends the printout to the printer (console/printer.h), opened for each printout.
  PrintResult Print(std::string_view printout) override;
  // Runs $SHELL (else /bin/sh) on the terminal in its usual modes; takes the terminal back and
  // redraws everything when the shell ends.
  void RunShell() override;
  void Bell() override;

  // Gives the terminal back now (the destructor does it too); nothing is drawn afterwards.
  void Restore();

  // How long the rest of an escape sequence may take before a lone ESC counts as Escape.
  static constexpr int kEscapeTimeoutMs = 100;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shelfward
