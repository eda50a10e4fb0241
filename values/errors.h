// The failures that end a program. Expected outcomes (a key not found, a full index) are values;
// these are the conditions after which no operation can go on.
#pragma once

#include <stdexcept>
#include <string>

namespace shelfward {

// A file that must exist is missing. keepbook turns this into its three fatal lines.
class FileNotFound : public std::runtime_error {
 public:
  explicit FileNotFound(std::string name)
      : std::runtime_error("file not found: " + name), name_(std::move(name)) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Reading or writing a file failed (disk full, no permission, record outside the file).
class DiskError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record file holds something no operation could have written (a chain link out of range,
// a walk longer than the file). The operation stops before it writes anything outside the file.
class DamagedFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text file ended before the program had read all it needs (a menu file with too few lines).
class InputPastEnd : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tests only: the script back end was asked for a key after its script ran out.
class ScriptExhausted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends a program at once with an exit status (the orderly end of a program's own choice).
// Thrown through every dialogue to the program frame, which restores the terminal and exits.
struct ProgramEnd {
  int status = 0;
};

}  // namespace shelfward
