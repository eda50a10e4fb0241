#include "console/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace shelfward {
namespace {

using Clock = std::chrono::steady_clock;

std::string Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// A file descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  // 0, or the error of the close (a file system may report a failed write only here).
  int Close() {
    const int r = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

struct Written {
  std::size_t bytes = 0;
  int error = 0;  // 0: all of it
};

// SIGPIPE held back while a printout is written: a reader gone is the error EPIPE, whether or
// not the program ignores the signal. A signal raised meanwhile is taken before it is let go.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;
  ~NoBrokenPipeSignal() {
    if (!sigismember(&old_, SIGPIPE)) {
      const struct timespec now {};
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t pipe_, old_;
};

// Writes all of `bytes` to the non-blocking `fd`. When the reader takes nothing for `stall_ms`
// the write is given up (ETIMEDOUT); a reader gone is EPIPE.
Written WriteAll(int fd, std::string_view bytes, int stall_ms) {
  NoBrokenPipeSignal held;
  Written w;
  auto last_progress = Clock::now();
  while (w.bytes < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + w.bytes, bytes.size() - w.bytes);
    if (n > 0) {
      w.bytes += static_cast<std::size_t>(n);
      last_progress = Clock::now();
      continue;
    }
    const int err = n < 0 ? errno : EIO;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EWOULDBLOCK) {
      w.error = err;
      return w;
    }
    const long long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress).count();
    if (waited >= stall_ms) {
      w.error = ETIMEDOUT;
      return w;
    }
    struct pollfd p {
      fd, POLLOUT, 0
    };
    ::poll(&p, 1, static_cast<int>(std::min<long long>(stall_ms - waited, 200)));
  }
  return w;
}

// On a named pipe: waits (at most `limit_ms`) until the reader has taken every byte, so that it
// sees the end of this printout before another can be opened: a spooler that reads one job per
// opening then gets one job per printout. Bytes still waiting reach the reader all the same.
void AwaitDrained(int fd, int limit_ms) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
  int waiting = 0;
  while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::string ErrorText(int err) {
  switch (err) {
    case ENXIO:
      return "nothing is reading the printer pipe (is the spooler running?)";
    case EPIPE:
      return "the printer stopped reading (broken pipe)";
    case ETIMEDOUT:
      return "the printer took nothing for " + std::to_string(kPrinterStallMillis / 1000) +
             " seconds";
    default:
      return std::strerror(err);
  }
}

PrintResult NotReady(std::string reason, bool partly) { return {false, partly, std::move(reason)}; }

PrintResult ToFile(const PrinterSetting& setting, const std::filesystem::path& folder,
                   std::string_view printout, int stall_ms) {
  const std::filesystem::path path = folder / setting.target;
  const int flags =
      O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (setting.create ? O_CREAT : 0);
  Fd fd(::open(path.c_str(), flags, 0644));
  if (fd.get() < 0) return NotReady(setting.target + ": " + ErrorText(errno), false);
  const Written w = WriteAll(fd.get(), printout, stall_ms);
  if (w.error != 0) return NotReady(setting.target + ": " + ErrorText(w.error), w.bytes > 0);
  AwaitDrained(fd.get(), stall_ms);
  if (const int err = fd.Close(); err != 0)
    return NotReady(setting.target + ": " + ErrorText(err), true);
  return {};
}

// The first line of what a command said, for the message.
std::string FirstLine(int fd) {
  std::string text(200, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  text = text.substr(0, text.find('\n'));
  return Trimmed(text);
}

// Waits for the command to end, at most `limit_ms`; then it is stopped. Returns the wait status,
// or nothing when it had to be stopped.
std::optional<int> Reap(pid_t pid, int limit_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGTERM);
  const auto hard = Clock::now() + std::chrono::seconds(2);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= hard) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

PrintResult ToCommand(const PrinterSetting& setting, std::string_view printout, int stall_ms) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return NotReady(std::string("pipe: ") + ErrorText(errno), false);
  Fd in_read(fds[0]), in_write(fds[1]);
  // What the command says goes to a file of its own, not over the screen.
  Fd said(::memfd_create("printer-command", MFD_CLOEXEC));
  if (said.get() < 0) return NotReady(std::string("memfd: ") + ErrorText(errno), false);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, said.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, said.get(), STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The command starts with the signals as a shell would have them, not as this program does.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGCHLD})
    sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const std::string command = setting.target;
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0)
    return NotReady("the printer command could not start: " + ErrorText(spawned), false);
  in_read.Close();

  ::fcntl(in_write.get(), F_SETFL, ::fcntl(in_write.get(), F_GETFL) | O_NONBLOCK);
  const Written w = WriteAll(in_write.get(), printout, stall_ms);
  in_write.Close();
  const std::optional<int> status = Reap(pid, kPrinterCommandMillis);
  const std::string said_text = FirstLine(said.get());
  const std::string tail = said_text.empty() ? "" : ": " + said_text;
  if (!status) return NotReady("the printer command did not finish" + tail, w.bytes > 0);
  if (WIFSIGNALED(*status))
    return NotReady(
        "the printer command was stopped by signal " + std::to_string(WTERMSIG(*status)) + tail,
        w.bytes > 0);
  if (WEXITSTATUS(*status) != 0)
    return NotReady(
        "the printer command ended with status " + std::to_string(WEXITSTATUS(*status)) + tail,
        w.bytes > 0);
  if (w.error != 0)
    return NotReady("the printer command did not take the whole printout: " + ErrorText(w.error),
                    w.bytes > 0);
  return {};
}

}  // namespace

PrinterSetting ParsePrinterSetting(const char* value) {
  const std::string v = value ? Trimmed(value) : std::string();
  if (v.empty()) return {};
  if (v[0] == '|') return {PrinterSetting::Kind::Command, Trimmed(v.substr(1)), false};
  return {PrinterSetting::Kind::File, v, false};
}

PrintResult SendPrintout(const PrinterSetting& setting, const std::filesystem::path& folder,
                         std::string_view printout, int stall_ms) {
  if (setting.kind == PrinterSetting::Kind::Command) {
    if (Trimmed(setting.target).empty()) return NotReady("the printer command is empty", false);
    return ToCommand(setting, printout, stall_ms);
  }
  return ToFile(setting, folder, printout, stall_ms);
}

}  // namespace shelfward
