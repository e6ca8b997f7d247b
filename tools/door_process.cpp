/*
 * Launches the door with fork and execve, and finds the binary and a port for its callers.
 * StartDoor builds the environment and argument arrays in the parent; the child then takes a new
 * session, puts its descriptors in place, closes the rest, changes directory and executes. That
 * order matters, as each step relies on the one before.
 */
#include "door_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tools {
namespace {

// Moves a descriptor out of the way of 0 to 3 (in the child, before the dup2 calls).
int Lift(int fd) {
  // F_DUPFD picks the lowest free descriptor from 100 up; -1 passes through as "not given".
  return fd < 0 ? -1 : fcntl(fd, F_DUPFD, 100);
}

}  // namespace

pid_t StartDoor(const DoorLaunch& launch) {
  // Everything the child needs is built before fork: only async-signal-safe calls follow it.
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    std::string entry = *variable;
    if (entry.starts_with("VESPERAL_") || entry.starts_with("VESPINST_")) continue;
    bool replaced = false;
    // The "=" is part of the match, so replacing TERM leaves TERMINFO alone.
    for (const auto& [name, value] : launch.Environment)
      replaced = replaced || entry.starts_with(name + "=");
    if (!replaced) environment.push_back(entry);
  }
  for (const auto& [name, value] : launch.Environment) environment.push_back(name + "=" + value);
  // These pointers, like those in argv, point into the strings' own storage, so the string vectors
  // must not change from here to execve.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = launch.Binary.string();
  std::vector<std::string> arguments = {binary};
  arguments.insert(arguments.end(), launch.Arguments.begin(), launch.Arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string directory = launch.Directory.string();

  pid_t child = fork();
  if (child != 0) return child;
  // Has to come before TIOCSCTTY: only a session leader without a terminal can take one.
  setsid();
  int null = open("/dev/null", O_RDWR);
  // All sources are copied high before any dup2. Otherwise, with Stdin 5 and Stdout 0, placing 5
  // on 0 would destroy the descriptor meant for 1.
  int sources[4] = {Lift(launch.Stdin < 0 ? null : launch.Stdin),
                    Lift(launch.Stdout < 0 ? null : launch.Stdout),
                    Lift(launch.Stderr < 0 ? null : launch.Stderr), Lift(launch.CallerFd)};
  int terminal = Lift(launch.ControllingTerminal);
  for (int target = 0; target < 4; ++target)
    if (sources[target] >= 0) dup2(sources[target], target);
  if (terminal >= 0) ioctl(terminal, TIOCSCTTY, 0);
  // Closes the lifted copies and whatever else was inherited. Descriptor 3 survives only when a
  // caller was given.
  close_range(sources[3] >= 0 ? 4 : 3, ~0U, 0);
  // From here a relative Binary is looked up from the door's directory. Exit status 126 means the
  // directory could not be entered, 127 that execve failed.
  if (chdir(directory.c_str()) != 0) _exit(126);
  if (launch.FileSizeLimitBytes != 0) {
    rlimit limit{launch.FileSizeLimitBytes, launch.FileSizeLimitBytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  execve(binary.c_str(), argv.data(), envp.data());
  _exit(127);
}

std::filesystem::path DefaultDoorBinary() {
  if (const char* binary = std::getenv("VESPERAL_BINARY")) return binary;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // For /build/tests/some_test this gives /build/vesperal.
  return self.parent_path().parent_path() / "vesperal";
}

int FreeLoopbackPort(int* keep) {
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, which makes the kernel choose a free one; getsockname then reads
  // it back.
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  if (keep != nullptr) {
    // With keep, the socket stays open and the caller has to close it.
    listen(probe, 1);
    *keep = probe;
  } else {
    close(probe);
  }
  return ntohs(address.sin_port);
}

}  // namespace tools
