/*
 * Starts a child program with posix_spawn and collects its standard output and error through one
 * pipe. The parent passes each chunk it reads to the callback until the pipe ends, and only then
 * waits for the exit status. A failure to start comes back as a DOS error with exit code 0.
 */
#include "platform/dos/program_exec.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

extern char** environ;

namespace platform {
namespace {

inline constexpr std::uint16_t InvalidFormat = 11;

std::uint16_t ExecErrorFor(int errno_value, const std::string& path) {
  if (errno_value == ENOEXEC) return InvalidFormat;
  return DosErrorFor(errno_value, path);
}

}  // namespace

ExecResult ExecProgram(std::string_view dos_name, const std::vector<std::string>& arguments,
                       const std::function<void(std::string_view)>& output) {
  std::string path = HostPath(dos_name);
  // A bare name would be searched for along PATH.
  if (path.find('/') == std::string::npos) path = "./" + path;
  std::vector<std::string> words = {std::string(dos_name)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of words, so words must not change between here and the
  // spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_ends[2];
  // Both ends close on exec. The copies that adddup2 makes on descriptors 1 and 2 do not inherit
  // that flag, so they alone stay open in the child.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return {dos_error::TooManyOpenFiles, 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
  pid_t child = -1;
  int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end must be closed before the read loop, which sees the end of the pipe
  // only once no process holds a write end.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    return {ExecErrorFor(spawned, path), 0};
  }

  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by signal 9 yields 128 + 9 = 137.
  if (WIFSIGNALED(status)) return {0, 128 + WTERMSIG(status)};
  return {0, WEXITSTATUS(status)};
}

}  // namespace platform
