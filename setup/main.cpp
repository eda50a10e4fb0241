// setup [DIR]: makes DIR (default: the current folder) a complete installation. Creates only
// the files that are missing and names each one it created; an existing file is never changed.
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "console/capacities.h"
#include "console/files.h"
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
  try {
    auto created = shelfward::CreateInstallation(
        shelfward::DataDir(folder), shelfward::Capacities{}, CurrentYear(),
        [](const std::string& name) { std::printf("created %s\n", name.c_str()); });
    if (created.empty()) std::printf("nothing to create\n");
    std::fflush(stdout);
    return 0;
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
