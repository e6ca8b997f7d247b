#include "platform/host/console/console_watch.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/dos/dos_path.h"
#include "platform/host/console/console_socket.h"
#include "platform/host/console/watcher_input.h"
#include "shared/ascii.h"

namespace platform {
namespace {

// How long the list waits for a node to answer a look.
constexpr int LookWaitMs = 300;

// A connected socket to the path, or -1 with errno set.
int Connect(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int failure = errno;
    close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Sends every byte to the node; false when the node has gone (no SIGPIPE).
bool SendToNode(int node, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = send(node, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Tells the node this terminal's size, so that it draws a view that fits; a size that cannot
// be told is not sent (the node then draws its whole screen).
void SendTerminalSize(int node) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
  SendToNode(node, WatcherSize(size.ws_col, size.ws_row));
}

// Set by SIGWINCH: this terminal's size changed.
volatile std::sig_atomic_t terminal_resized = 0;

void NoteResize(int) {
  terminal_resized = 1;
}

// SIGWINCH noted while it lives, and let through only during the relay's wait (WaitMask), so
// that a resize between the check and the wait still ends the wait.
class ResizeSignal {
 public:
  ResizeSignal() {
    struct sigaction action {};
    action.sa_handler = NoteResize;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &saved_action_);
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &saved_mask_);
    wait_mask_ = saved_mask_;
    sigdelset(&wait_mask_, SIGWINCH);
  }
  ~ResizeSignal() {
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
    sigaction(SIGWINCH, &saved_action_, nullptr);
  }
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;
  const sigset_t* WaitMask() const { return &wait_mask_; }

 private:
  struct sigaction saved_action_ {};
  sigset_t saved_mask_{}, wait_mask_{};
};

// This terminal in raw mode while it lives, as it was found afterwards.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST | ONLCR;
    active_ = tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

enum class WatchEnd { Detached, SessionEnded, Refused };

// Relays the node's screen to this terminal and this terminal's keys, and its size whenever it
// changes, to the node.
WatchEnd Relay(int node) {
  std::string received;
  bool drawn = false;
  ResizeSignal resize;
  SendTerminalSize(node);
  for (;;) {
    if (terminal_resized != 0) {
      terminal_resized = 0;
      SendTerminalSize(node);
    }
    pollfd descriptors[2] = {{STDIN_FILENO, POLLIN, 0}, {node, POLLIN, 0}};
    if (ppoll(descriptors, 2, nullptr, resize.WaitMask()) < 0) {
      if (errno == EINTR) continue;
      return WatchEnd::SessionEnded;
    }
    char buffer[4096];
    if (descriptors[1].revents != 0) {
      ssize_t got = read(node, buffer, sizeof buffer);
      if (got <= 0) {
        if (!drawn && (received.starts_with(WatchedRefusal) || received.starts_with(PeerRefusal)))
          return WatchEnd::Refused;
        return WatchEnd::SessionEnded;
      }
      std::string_view bytes(buffer, static_cast<std::size_t>(got));
      if (!drawn && received.size() < WatchedRefusal.size()) {
        received += bytes;
        if (std::string_view(WatchedRefusal).starts_with(received) ||
            std::string_view(PeerRefusal).starts_with(received))
          continue;  // may be a refusal: shown only when the connection ends with it
        bytes = received;
      }
      drawn = true;
      WriteAll(STDOUT_FILENO, bytes);
    }
    if (descriptors[0].revents != 0) {
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) return WatchEnd::Detached;
      std::string_view keys(buffer, static_cast<std::size_t>(got));
      std::size_t detach = keys.find(DetachKey);
      SendToNode(node, WatcherKeys(keys.substr(0, detach)));
      if (detach != std::string_view::npos) return WatchEnd::Detached;
    }
  }
}

// Whether the node's door answers at its socket, and whether a watcher is there already.
std::string LookAt(const std::string& path) {
  int node = Connect(path);
  if (node < 0)
    return errno == ECONNREFUSED ? "not running (a socket left behind)" : "cannot be reached";
  std::string answer;
  pollfd descriptor{node, POLLIN, 0};
  char buffer[256];
  while (answer.size() < WatchedRefusal.size() && poll(&descriptor, 1, LookWaitMs) > 0) {
    ssize_t got = read(node, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(node);
  if (answer.starts_with(WatchedRefusal)) return "running, watched";
  if (answer.starts_with(PeerRefusal)) return "running, not yours to watch";
  return "running";
}

}  // namespace

int WatchNode(int node_number) {
  std::string path = HostPath(ConsoleSocketName(node_number));
  int node = Connect(path);
  if (node < 0) {
    std::fprintf(stderr, "vesperal: no door of node %d to watch here (%s: %s)\n", node_number,
                 path.c_str(), std::strerror(errno));
    return 1;
  }
  if (isatty(STDIN_FILENO) != 1) {
    std::fprintf(stderr, "vesperal: --watch needs a terminal\n");
    close(node);
    return 1;
  }
  WatchEnd end;
  {
    RawTerminal raw;
    WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[2J\x1b[H");
    end = Relay(node);
    // A detached terminal is cleared; after the session's end its last screen stays.
    WriteAll(STDOUT_FILENO, end == WatchEnd::Detached ? "\x1b[0m\x1b[2J\x1b[H" : "\x1b[0m");
  }
  close(node);
  switch (end) {
    case WatchEnd::Detached:
      std::printf("Detached from node %d; its session goes on.\n", node_number);
      return 0;
    case WatchEnd::SessionEnded:
      std::printf("The session on node %d has ended.\n", node_number);
      return 0;
    case WatchEnd::Refused:
      break;
  }
  std::fprintf(stderr, "vesperal: node %d: someone else watches it, or you may not\n", node_number);
  return 1;
}

int ListNodes() {
  namespace fs = std::filesystem;
  std::string directory = HostPath("VESPERAL");
  std::map<int, std::string> nodes;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, failure)) {
    std::string name = shared::UpperAsciiText(entry.path().filename().string());
    if (!name.starts_with("NODE") || !name.ends_with(".SOCK")) continue;
    std::string digits = name.substr(4, name.size() - 9);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    nodes[std::stoi(digits)] = entry.path().string();
  }
  if (nodes.empty()) {
    std::printf("No node here has a console socket (VESPERAL_LOCAL=socket).\n");
    return 0;
  }
  for (const auto& [number, path] : nodes)
    std::printf("Node %d: %s (%s)\n", number, LookAt(path).c_str(), path.c_str());
  return 0;
}

}  // namespace platform
