#pragma once
// Starting the real door program as a child process, with the descriptors a BBS would give it:
// standard input, output and error, an inherited caller descriptor as fd 3, and a controlling
// terminal. Plain POSIX, for the end-to-end tests and the benchmarks alike.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct DoorLaunch {
  std::filesystem::path Binary;
  std::filesystem::path Directory;  // the current directory of the door
  std::vector<std::string> Arguments;
  // Added to the environment (or replacing a variable); every VESPERAL_ and VESPINST_ variable
  // of this process is left out first, so that a run depends only on what is given here.
  std::vector<std::pair<std::string, std::string>> Environment;
  int Stdin = -1;  // -1: /dev/null
  int Stdout = -1;
  int Stderr = -1;
  int CallerFd = -1;  // becomes descriptor 3 when given
  // A terminal among the descriptors above that becomes the door's controlling terminal (the
  // door runs in a session of its own either way).
  int ControllingTerminal = -1;
  // The largest file the door may write, in bytes (0 for no limit): a disk that fills up.
  std::uint64_t FileSizeLimitBytes = 0;
};

// A free TCP port on 127.0.0.1 (bound and let go), or with `keep` the listening socket that
// holds it.
int FreeLoopbackPort(int* keep = nullptr);

// Starts the door; returns its process id, or -1 when it could not be started.
pid_t StartDoor(const DoorLaunch& launch);

// The path of the vesperal binary next to a build's tool or test binary: VESPERAL_BINARY when
// set, else "vesperal" in the directory above the running program's.
std::filesystem::path DefaultDoorBinary();

}  // namespace tools
