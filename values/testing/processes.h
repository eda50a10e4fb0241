// For tests and benchmarks: several processes at once, as several programs (tills) are.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace shelfward {

// Runs `body(i)` for i = 0 .. n - 1, each in a child process of its own, all at once, and waits
// for them. True when every one returned; a throw's what() goes to stderr with its number. The
// children end with _exit: they share nothing with the caller after the fork (each opens its own
// files and connections inside `body`).
inline bool RunInProcesses(int n, const std::function<void(int)>& body) {
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      int status = 0;
      try {
        body(i);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "process %d: %s\n", i, e.what());
        status = 1;
      }
      ::_exit(status);
    }
    if (pid > 0) children.push_back(pid);
  }
  bool all = static_cast<int>(children.size()) == n;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    all = all && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return all;
}

}  // namespace shelfward
