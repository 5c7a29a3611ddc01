/*
 * Starts a child process with fork and execv and returns its exit status and captured output. The
 * child prints into files in a ScratchDir, which the parent reads after waitpid; piped input, if
 * given, reaches the child through a pipe.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace g7231::testing {

ScratchDir::ScratchDir() {
  // mkdtemp fills in the X characters in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "g7231-test-XXXXXX").string();
  dir_ = mkdtemp(pattern.data());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ProgramResult run_executable(const std::string& program, const std::vector<std::string>& args,
                             const std::string* piped_input) {
  ScratchDir capture;
  const std::string out_path = capture.path("stdout");
  const std::string err_path = capture.path("stderr");
  int pipe_fds[2] = {-1, -1};
  if (piped_input != nullptr && pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    if (piped_input != nullptr) {
      dup2(pipe_fds[0], STDIN_FILENO);
      close(pipe_fds[0]);
      // With its own copy of the write end open, the child would never see the end of its input.
      close(pipe_fds[1]);
    }
    std::vector<char*> argv;
    std::string path = program;
    argv.push_back(path.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers inherited from
    // the parent, and the caller sees status 127.
    _exit(127);
  }
  if (piped_input != nullptr) {
    close(pipe_fds[0]);
    const ssize_t ignored = write(pipe_fds[1], piped_input->data(), piped_input->size());
    (void)ignored;
    // This ends the child's input; left open, a child that reads to the end would keep waitpid
    // waiting.
    close(pipe_fds[1]);
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  ProgramResult result;
  // A child ended by a signal has no exit status and gives -1.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

ProgramResult run_program(const std::vector<std::string>& args, const std::string* piped_input) {
  return run_executable(G7231_BINARY, args, piped_input);
}

}  // namespace g7231::testing
