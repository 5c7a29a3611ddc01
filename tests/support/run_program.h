// Runs the g7231 program (or another of the project's executables) as a child
// process and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace g7231::testing {

struct ProgramResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the executable at program with the given arguments (no shell involved).
// When piped_input is given, its standard input is a pipe that delivers those
// bytes (at most 64 KiB, the pipe's capacity).
ProgramResult run_executable(const std::string& program, const std::vector<std::string>& args,
                             const std::string* piped_input = nullptr);

// Runs the g7231 program, as run_executable does.
ProgramResult run_program(const std::vector<std::string>& args, const std::string* piped_input = nullptr);

// A fresh empty directory for one test, removed with everything in it on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace g7231::testing
