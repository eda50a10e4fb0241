// setup [DIR]: makes DIR (default: the current folder) a complete installation. Creates only
// the files that are missing and names each one it created; an existing file is never changed.
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "console/capacities.h"
#include "console/files.h"
#include "console/folder_lock.h"
#include "console/operation.h"
#include "setup/installation.h"

namespace {

std::string CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::to_string(local.tm_year + 1900);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: setup [DIR]\n");
    return 2;
  }
  const std::string folder = argc == 2 ? argv[1] : ".";
  std::signal(SIGXFSZ, SIG_IGN);  // a size limit fails the write instead of killing setup
  try {
    // Setup holds the folder as every program does, and first rolls back what a journal left.
    const shelfward::DataDir dir(folder);
    shelfward::MakeFolder(dir);
    shelfward::FolderLock lock(folder);
    auto recovery = shelfward::RecoverInterruptedOperation(dir);
    if (recovery.rolled_back) std::printf("%s\n", shelfward::RecoveryText(recovery).c_str());
    auto created = shelfward::CreateInstallation(
        dir, shelfward::Capacities{}, CurrentYear(),
        [](const std::string& name) { std::printf("created %s\n", name.c_str()); });
    if (created.empty()) std::printf("nothing to create\n");
    std::fflush(stdout);
    return 0;
  } catch (const shelfward::FolderInUse& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "setup: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "setup: %s\n", e.what());
    std::fprintf(
        stderr,
        "setup: the installation in %s is not complete; mend the cause and run setup again\n",
        folder.c_str());
    return 1;
  }
}
