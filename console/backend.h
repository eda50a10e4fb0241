// What a back end provides under the Console: where keys come from, where the screen model is
// drawn, what time it is, where the printer goes and how the shell runs. The terminal back end
// (ncursesw) serves the programs; the script back end serves the tests.
#pragma once

#include <optional>
#include <string_view>

#include "console/clock.h"
#include "console/keys.h"
#include "console/screen.h"

namespace shelfward {

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the model (only what changed since the last call needs to be sent).
  virtual void Present(const Screen& screen) = 0;
  // The next key event if one is waiting; returns at once.
  virtual std::optional<KeyEvent> TakeKey() = 0;
  // Waits until a key event is waiting (true) or the local clock reaches `deadline` (false);
  // no deadline waits for a key. The event stays waiting.
  virtual bool WaitForKey(std::optional<LocalMillis> deadline) = 0;
  virtual LocalMillis Clock() = 0;
  // Bytes for the printer, as the program sends them (lines end with CR LF).
  virtual void PrinterWrite(std::string_view bytes) = 0;
  // Hands the console to the user's command shell and takes it back when the shell ends.
  virtual void RunShell() = 0;
  // Sounds the bell (a back end without one stays silent).
  virtual void Bell() {}
};

}  // namespace shelfward
