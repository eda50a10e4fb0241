// What a back end provides under the Console: where keys come from, where the screen model is
// drawn, what time it is, where the printer goes and how the shell runs. The terminal back end
// (ncursesw) serves the programs; the script back end serves the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/clock.h"
#include "console/keys.h"
#include "console/screen.h"

namespace shelfward {

// What became of one printout sent to the printer.
struct PrintResult {
  bool printed = true;
  bool partly = false;  // not printed, but some of it reached the printer first
  std::string reason;   // why it was not printed, in the words of the system
};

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
  // One whole printout (one invoice, one list, one report), as the program sends it (lines end
  // with CR LF): one opening of the printer. A printer that is not ready is a result, never a
  // wait without end.
  virtual PrintResult Print(std::string_view printout) = 0;
  // Hands the console to the user's command shell and takes it back when the shell ends.
  virtual void RunShell() = 0;
  // Sounds the bell (a back end without one stays silent).
  virtual void Bell() {}
};

}  // namespace shelfward
