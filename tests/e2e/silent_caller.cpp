/*
 * Starts a door process and plays a caller at it that writes keys and never reads the answers. The
 * constructor builds the directory, opens one end of a socket pair or picks a TCP port, and
 * launches the door. FillTheLine then connects if the line is TCP and pushes keys until none are
 * taken. WaitExit reaps the process, and the destructor kills and reaps it if that has not
 * happened. No path here receives from the caller's socket, which is what keeps the door's output
 * unread.
 */
#include "silent_caller.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "door_process.h"
#include "harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr int SmallBufferBytes = 4096;
constexpr std::size_t MenuRequests = 4000;

// Both directions are shrunk, so that unread screens back up into the door after little output.
void ShrinkBuffers(int fd) {
  int size = SmallBufferBytes;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

}  // namespace

SilentCaller::SilentCaller(SilentLine line, int minutes_left,
                           std::vector<std::pair<std::string, std::string>> environment)
    : line_(line) {
  tools::SampleLord lord = CallerLord();
  lord.MinutesLeft = minutes_left;
  tools::MakeSampleLord(Dir(), lord);
  tools::DoorLaunch launch;
  launch.Binary = VESPERAL_BINARY;
  launch.Directory = Dir();
  launch.Arguments = {"/N1"};
  launch.Environment = {{"VESPERAL_LOCAL", "none"}};
  int door_end = -1;
  if (line == SilentLine::Tcp) {
    port_ = TcpPort();
    launch.Environment.emplace_back("VESPERAL_COM1", "tcp:127.0.0.1:" + std::to_string(port_));
  } else {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    caller_fd_ = pair[0];
    door_end = pair[1];
    ShrinkBuffers(door_end);
    launch.CallerFd = door_end;
    launch.Environment.emplace_back("VESPERAL_COM1",
                                    line == SilentLine::Fd ? "fd:3" : "telnet-fd:3");
  }
  // The test's own variables go in after the ones set here.
  for (auto& variable : environment) launch.Environment.push_back(std::move(variable));
  pid_ = tools::StartDoor(launch);
  // The door has its own copy by now. If this one stayed open, the pair would not close when the
  // door ends, and a send to it would not fail.
  if (door_end >= 0) close(door_end);
}

SilentCaller::~SilentCaller() {
  // After WaitExit has reaped the door, its pid may belong to another process, so no signal may go
  // to it.
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (caller_fd_ >= 0) close(caller_fd_);
}

bool SilentCaller::Connect() {
  if (caller_fd_ >= 0) return true;
  for (auto give_up = std::chrono::steady_clock::now() + 10s;
       std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(20ms)) {
    if (!Listening(port_)) continue;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The sizes are set before connect, because TCP settles its window scaling during the
    // handshake.
    ShrinkBuffers(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      caller_fd_ = fd;
      return true;
    }
    close(fd);
  }
  return false;
}

bool SilentCaller::FillTheLine() {
  if (!Connect()) return false;
  // The answer to the terminal probe, then the church, then the menu again and again: far
  // more screens than any buffer on the way holds. A UART drops what its rings cannot hold,
  // so the keys may go on being taken; the screens stay unread either way.
  std::string keys = "NO-RIP-ANSI-OKF" + std::string(MenuRequests, 'x');
  std::size_t sent = 0;
  auto last_taken = std::chrono::steady_clock::now();
  // Each accepted chunk restarts the one-second clock, so a slow door is not mistaken for a full
  // line.
  while (sent < keys.size() && std::chrono::steady_clock::now() - last_taken < 1s) {
    pollfd room{caller_fd_, POLLOUT, 0};
    if (poll(&room, 1, 50) <= 0) continue;
    ssize_t count = send(caller_fd_, keys.data() + sent, keys.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
    last_taken = std::chrono::steady_clock::now();
  }
  std::this_thread::sleep_for(500ms);  // the door answers until its line is full
  // Zero means that the child has not ended.
  return waitpid(pid_, nullptr, WNOHANG) == 0;
}

// A door ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137. On -1 the door is
// still running, and the destructor ends it.
int SilentCaller::WaitExit(std::chrono::seconds limit) {
  int status = 0;
  for (auto give_up = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < give_up; std::this_thread::sleep_for(20ms)) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return -1;
}

}  // namespace e2e
