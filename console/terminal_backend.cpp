#include "console/terminal_backend.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "console/key_decoder.h"
#include "console/printer.h"
#include "values/cp437.h"

// Last: curses names its macros after ordinary words. The functions serve as well.
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace shelfward {
namespace {

// --- What the signal handlers need, kept where a handler may read it.
//
// A handler may only touch these and call async-signal-safe functions (tcsetattr, write,
// _exit). They are set while a TerminalBackend owns the terminal.
struct termios g_saved_modes;  // the terminal as the program found it
volatile sig_atomic_t g_have_saved_modes = 0;
char g_reset_bytes[512];  // attributes off, cursor on, normal screen
volatile sig_atomic_t g_reset_length = 0;
volatile sig_atomic_t g_wake_fd = -1;  // write end of the self-pipe
volatile sig_atomic_t g_resized = 0;
bool g_in_use = false;

extern "C" void OnEndingSignal(int sig) {
  if (g_have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  if (g_reset_length > 0) {
    ssize_t ignored = write(STDOUT_FILENO, g_reset_bytes, static_cast<size_t>(g_reset_length));
    (void)ignored;
  }
  _exit(128 + sig);
}

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  g_resized = 1;
  if (g_wake_fd >= 0) {
    const char c = 'w';
    ssize_t ignored = write(g_wake_fd, &c, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

constexpr std::array<int, 3> kEndingSignals{SIGTERM, SIGHUP, SIGINT};

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) to the
// terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<short, 8> kPcToCurses{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

enum class ColourMode { None, Eight, Sixteen };

std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }

// A terminfo string without its padding marks ("$<5>"), for writing raw from a handler.
std::string TerminfoString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close) {
        p = close;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// Blank-separated words filled into lines of at most `width` characters.
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

struct TerminalBackend::Impl {
  Impl(PrinterSetting p, std::filesystem::path f) : printer(std::move(p)), folder(std::move(f)) {}
  ~Impl() {
    Restore();
    if (term != nullptr) delscreen(term);
    if (owns) g_in_use = false;
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  PrinterSetting printer;
  std::filesystem::path folder;  // where a relative printer path is taken
  SCREEN* term = nullptr;
  int wake_read = -1, wake_write = -1;
  std::array<struct sigaction, kEndingSignals.size()> old_ending{};
  struct sigaction old_winch {};
  bool owns = false;  // this one took the terminal (and the signal handlers) over
  bool restored = false;

  ColourMode colours = ColourMode::None;
  int width = 0, height = 0;

  // What the terminal shows: the last model drawn, cell by cell, and its cursor.
  Screen model;
  bool have_model = false;
  std::array<Cell, Screen::kRows * Screen::kCols> shown{};
  bool shown_valid = false;
  int shown_row = 0, shown_col = 0;

  KeyDecoder decoder;
  std::deque<KeyEvent> keys;
  std::chrono::steady_clock::time_point last_byte{};

  // --- Setup and restore

  void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigfillset(&sa.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
      sigaction(kEndingSignals[i], &sa, &old_ending[i]);
    struct sigaction winch {};
    winch.sa_handler = OnResize;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &old_winch);
  }

  void RestoreSignals() {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
      sigaction(kEndingSignals[i], &old_ending[i], nullptr);
    sigaction(SIGWINCH, &old_winch, nullptr);
  }

  // Raw input for our own decoder: no signals from keys, no flow control, no CR translation,
  // no echo, every byte at once.
  static void RawInput() {
    struct termios t {};
    if (tcgetattr(STDIN_FILENO, &t) != 0) return;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT |
                                        INPCK | PARMRK);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHONL | IEXTEN);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }

  void SetUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colours = ColourMode::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours = ColourMode::Eight;
    } else {
      return;
    }
    // Pair fg * 8 + bg for every PC combination; pair 0 (black on black) is fixed by
    // assume_default_colors, the others are defined here.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    const int fgs = colours == ColourMode::Sixteen ? 16 : 8;
    for (int fg = 0; fg < fgs; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        if (fg * 8 + bg != 0)
          init_pair(static_cast<short>(fg * 8 + bg), TerminalColour(fg), kPcToCurses[bg]);
  }

  static short TerminalColour(int pc) {
    return static_cast<short>(kPcToCurses[pc & 7] + (pc >= 8 ? 8 : 0));
  }

  void Restore() {
    if (!owns || restored) return;
    restored = true;
    if (term != nullptr && !isendwin()) endwin();
    std::fflush(stdout);
    if (g_have_saved_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
    RestoreSignals();
    g_have_saved_modes = 0;
    g_reset_length = 0;
    g_wake_fd = -1;
    if (wake_read >= 0) close(wake_read);
    if (wake_write >= 0) close(wake_write);
    wake_read = wake_write = -1;
  }

  // --- Drawing

  void DrawCell(int row, int col, const Cell& cell) {
    attr_t attr = A_NORMAL;
    short pair = 0;
    switch (colours) {
      case ColourMode::Sixteen:
        pair = static_cast<short>(cell.fg * 8 + cell.bg);
        break;
      case ColourMode::Eight:
        pair = static_cast<short>((cell.fg & 7) * 8 + cell.bg);
        if (cell.fg >= 8) attr |= A_BOLD;
        break;
      case ColourMode::None:
        if (cell.bg != 0) attr |= A_REVERSE;
        if (cell.fg >= 8) attr |= A_BOLD;
        break;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::ToUnicode(cell.ch)), L'\0'};
    cchar_t cc{};
    setcchar(&cc, glyph, attr, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot move past it) but is drawn.
    mvadd_wch(row - 1, col - 1, &cc);
  }

  void Draw() {
    bool changed = !shown_valid;
    for (int r = 1; r <= Screen::kRows; ++r) {
      for (int c = 1; c <= Screen::kCols; ++c) {
        const Cell& cell = model.At(r, c);
        Cell& was = shown[static_cast<std::size_t>((r - 1) * Screen::kCols + (c - 1))];
        if (shown_valid && cell == was) continue;
        DrawCell(r, c, cell);
        was = cell;
        changed = true;
      }
    }
    shown_valid = true;
    if (!changed && shown_row == model.CursorRow() && shown_col == model.CursorCol()) return;
    shown_row = model.CursorRow();
    shown_col = model.CursorCol();
    move(shown_row - 1, shown_col - 1);
    refresh();
  }

  // Everything again on the next drawing (after a resize or the shell).
  void Invalidate() {
    shown_valid = false;
    clearok(curscr, TRUE);
    erase();
  }

  // --- Size

  void ReadSize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      width = ws.ws_col;
      height = ws.ws_row;
      if (width != COLS || height != LINES) resizeterm(height, width);
    } else {
      width = COLS;
      height = LINES;
    }
  }

  bool TooSmall() const { return width < Screen::kCols || height < Screen::kRows; }

  void ShowTooSmall() {
    erase();
    const std::string text = "SHELFWARD needs a terminal of at least 80 x 25; this one is " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             ". Enlarge it.";
    const std::vector<std::string> lines = WrapWords(text, std::max(width, 1));
    const attr_t attr = colours == ColourMode::None ? A_NORMAL : COLOR_PAIR(7 * 8);
    attrset(attr);
    int row = 0;
    for (const std::string& line : lines) {
      if (row >= height) break;
      mvaddnstr(row++, 0, line.c_str(), width);
    }
    attrset(A_NORMAL);
    move(std::min(row, height - 1), 0);
    refresh();
    shown_valid = false;
  }

  // Takes note of a resize; while the terminal is too small, shows the message and waits for
  // it to grow. True when the model needs drawing again.
  bool HandleResize() {
    if (!g_resized) return false;
    DrainWakePipe();
    g_resized = 0;
    ReadSize();
    Invalidate();
    WaitUntilLargeEnough();
    return true;
  }

  void WaitUntilLargeEnough() {
    if (!TooSmall()) return;
    ShowTooSmall();
    while (TooSmall()) {
      pollfd p{wake_read, POLLIN, 0};
      if (poll(&p, 1, -1) < 0 && errno != EINTR)
        throw std::system_error(errno, std::generic_category(), "poll");
      if (!g_resized) continue;
      DrainWakePipe();
      g_resized = 0;
      ReadSize();
      if (TooSmall()) ShowTooSmall();
    }
    Invalidate();
  }

  void DrainWakePipe() {
    char buf[64];
    while (read(wake_read, buf, sizeof buf) > 0) {
    }
  }

  // --- Keys

  // Reads whatever the terminal has sent, without waiting.
  void ReadAvailable() {
    for (;;) {
      pollfd p{STDIN_FILENO, POLLIN, 0};
      const int n = poll(&p, 1, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
      char buf[256];
      const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        throw std::system_error(errno, std::generic_category(), "reading the keyboard");
      }
      if (got == 0) throw std::runtime_error("the terminal has closed");
      decoder.Feed(std::string_view(buf, static_cast<std::size_t>(got)));
      last_byte = SteadyNow();
      while (auto e = decoder.Next()) keys.push_back(std::move(*e));
    }
  }

  // A lone ESC (or an unfinished sequence) whose rest did not come in time.
  void SettleEscape() {
    if (!decoder.Incomplete()) return;
    if (SteadyNow() - last_byte < std::chrono::milliseconds(kEscapeTimeoutMs)) return;
    decoder.TimedOut();
    while (auto e = decoder.Next()) keys.push_back(std::move(*e));
  }
};

TerminalBackend::TerminalBackend(PrinterSetting printer, std::filesystem::path folder)
    : impl_(std::make_unique<Impl>(std::move(printer), std::move(folder))) {
  if (g_in_use) throw std::logic_error("a second terminal back end");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  // From here on a failure gives the terminal back through ~Impl.

  // Glyphs go out as UTF-8. Only the character type is taken from the environment: numbers
  // and dates keep the C forms the files rely on.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 &&
      std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    throw std::runtime_error("no UTF-8 locale to draw the screen with (C.UTF-8 is missing)");

  Impl& m = *impl_;
  struct termios modes {};
  if (tcgetattr(STDIN_FILENO, &modes) != 0)
    throw std::system_error(errno, std::generic_category(), "reading the terminal modes");
  g_saved_modes = modes;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  m.wake_read = fds[0];
  m.wake_write = fds[1];
  m.owns = true;
  g_in_use = true;
  g_wake_fd = m.wake_write;
  g_have_saved_modes = 1;
  m.InstallSignals();

  m.term = newterm(nullptr, stdout, stdin);
  if (m.term == nullptr) {
    const char* t = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot drive the terminal type ") +
                             (t && *t ? t : "(TERM is not set)"));
  }
  // Ours take precedence over any handler the library set up.
  m.RestoreSignals();
  m.InstallSignals();

  std::string reset = TerminfoString("sgr0") + TerminfoString("rmcup") + TerminfoString("cnorm");
  reset.resize(std::min(reset.size(), sizeof g_reset_bytes));
  std::memcpy(g_reset_bytes, reset.data(), reset.size());
  g_reset_length = static_cast<sig_atomic_t>(reset.size());

  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  curs_set(1);
  Impl::RawInput();
  def_prog_mode();
  m.SetUpColours();
  erase();
  refresh();

  m.ReadSize();
  m.WaitUntilLargeEnough();
}

TerminalBackend::~TerminalBackend() = default;

void TerminalBackend::Restore() { impl_->Restore(); }

void TerminalBackend::Present(const Screen& screen) {
  Impl& m = *impl_;
  if (m.restored) return;
  m.model = screen;
  m.have_model = true;
  m.HandleResize();
  m.WaitUntilLargeEnough();
  m.Draw();
}

std::optional<KeyEvent> TerminalBackend::TakeKey() {
  Impl& m = *impl_;
  if (m.restored) return std::nullopt;
  m.ReadAvailable();
  m.SettleEscape();
  if (m.keys.empty()) return std::nullopt;
  KeyEvent e = std::move(m.keys.front());
  m.keys.pop_front();
  return e;
}

bool TerminalBackend::WaitForKey(std::optional<LocalMillis> deadline) {
  Impl& m = *impl_;
  if (m.restored) throw std::logic_error("waiting for a key after the terminal was given back");
  // The deadline is on the civil clock; the wait runs on the steady one, so a clock that is
  // set while we wait cannot stretch it.
  std::optional<std::chrono::steady_clock::time_point> until;
  if (deadline) until = SteadyNow() + std::chrono::milliseconds(*deadline - Clock());
  for (;;) {
    m.ReadAvailable();
    m.SettleEscape();
    if (!m.keys.empty()) return true;
    if (m.HandleResize() && m.have_model) m.Draw();

    const auto now = SteadyNow();
    long long wait_ms = -1;
    if (until) {
      if (now >= *until) return false;
      // Rounded up, so the wait never ends just short of the deadline and comes round again.
      wait_ms = std::chrono::ceil<std::chrono::milliseconds>(*until - now).count();
    }
    if (m.decoder.Incomplete()) {
      const auto esc_left = std::chrono::ceil<std::chrono::milliseconds>(
                                m.last_byte + std::chrono::milliseconds(kEscapeTimeoutMs) - now)
                                .count();
      const long long e = std::max<long long>(esc_left, 0);
      wait_ms = wait_ms < 0 ? e : std::min(wait_ms, e);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m.wake_read, POLLIN, 0}};
    const int timeout = static_cast<int>(std::min<long long>(wait_ms, INT_MAX));
    if (poll(fds, 2, timeout) < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waiting for the keyboard");
  }
}

LocalMillis TerminalBackend::Clock() { return LocalClockNow(); }

PrintResult TerminalBackend::Print(std::string_view printout) {
  return SendPrintout(impl_->printer, impl_->folder, printout);
}

void TerminalBackend::Bell() {
  if (!impl_->restored) beep();
}

void TerminalBackend::RunShell() {
  Impl& m = *impl_;
  if (m.restored) return;
  const char* env_shell = std::getenv("SHELL");
  const std::string shell = env_shell && *env_shell ? env_shell : "/bin/sh";

  endwin();  // the terminal in the modes the program found it in, the normal screen back
  // The program's last words before the shell ("Type EXIT to return ...") stay in view: the
  // rows of the model above its cursor are written out on the normal screen.
  if (m.have_model) {
    std::string text;
    for (int row = 1; row < m.model.CursorRow(); ++row) {
      std::string line;
      for (int col = 1; col <= Screen::kCols; ++col)
        cp437::AppendUtf8(line, m.model.At(row, col).ch);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
    std::fputs(text.c_str(), stdout);
  }
  std::fflush(stdout);

  // While the shell runs, a Ctrl+C or a quit key typed to it must not end this program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {
  }, old_quit{};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  const pid_t child = fork();
  if (child == 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ})
      sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    char* argv[] = {const_cast<char*>(shell.c_str()), nullptr};
    execvp(argv[0], argv);
    const std::string msg = "cannot start the command shell " + shell + ": " +
                            std::strerror(errno) + "\r\nPress Enter to go back.\r\n";
    ssize_t ignored = write(STDERR_FILENO, msg.data(), msg.size());
    char c;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
    }
    (void)ignored;
    _exit(127);
  }
  const int fork_errno = errno;
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A shell with job control may leave its own process group in the foreground.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
      sigset_t ttou, old;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, &old);
      tcsetpgrp(STDIN_FILENO, getpgrp());
      sigprocmask(SIG_SETMASK, &old, nullptr);
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);

  // Take the terminal back: our modes again, everything redrawn at the size it has now.
  reset_prog_mode();
  refresh();
  m.ReadSize();
  m.Invalidate();
  m.WaitUntilLargeEnough();
  if (m.have_model) m.Draw();
  if (child < 0) throw std::system_error(fork_errno, std::generic_category(), "starting the shell");
}

}  // namespace shelfward
