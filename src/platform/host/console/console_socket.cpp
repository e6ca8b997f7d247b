/*
 * Serves a terminal screen to one watcher at a time over a Unix socket, without blocking outside
 * Flush. Listen binds the socket, and Service then drops a departed watcher and accepts waiting
 * peers. Send queues bytes in pending_, where sent_ marks how far they have been written. A failed
 * write or too large a backlog only sets watcher_gone_; the next Service does the actual drop.
 * After each change the wait source is matched to the connection's state.
 */
#include "platform/host/console/console_socket.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Drawing a whole screen takes a few kilobytes; a watcher this far behind has stopped reading.
constexpr std::size_t PendingLimitBytes = 256 * 1024;

bool SocketAddress(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  // The size must stay below that of sun_path, because the copy below includes the terminating
  // null.
  if (path.size() >= sizeof address.sun_path) {
    error = "the path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when a door listens at the path now.
bool SomeoneListens(const sockaddr_un& address) {
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool listens = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return listens;
}

// One attempt without waiting, so a refused peer that does not read cannot hold up the door.
// MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE.
void WriteAllOnce(int fd, std::string_view bytes) {
  (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

std::string ConsoleSocketName(int node_number) {
  return "VESPERAL\\NODE" + std::to_string(node_number) + ".SOCK";
}

bool PeerMayWatch(unsigned int uid, unsigned int gid) {
  if (uid == 0 || uid == geteuid() || gid == getegid()) return true;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return false;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When the array is too small, getgrouplist returns -1 and puts the needed number into count, so
  // the second call has room for all groups.
  if (getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
    if (getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; ++i)
    if (groups[static_cast<std::size_t>(i)] == getegid()) return true;
  return false;
}

bool ConsoleSocket::Listen(const std::string& path, std::string& error) {
  sockaddr_un address;
  if (!SocketAddress(path, address, error)) return false;
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode)) {
      error = "something other than a socket is in the way";
      return false;
    }
    if (SomeoneListens(address)) {
      error = "another door of this node listens there";
      return false;
    }
    unlink(path.c_str());  // left behind by a door that was killed
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The socket file is made without any permission for others from the start.
  mode_t old_mask = umask(0117);
  // The mask 0117 reduces the default 0777 to 0660 at creation. The old mask is restored right
  // after, since it applies to the whole process.
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || chmod(path.c_str(), 0660) != 0 || listen(fd, 4) != 0) {
    // The error text is taken before unlink and close, which could overwrite errno. The path is
    // removed only if this bind created it.
    error = std::strerror(errno);
    if (bound == 0) unlink(path.c_str());
    close(fd);
    return false;
  }
  listen_fd_ = fd;
  path_ = path;
  listen_source_ = AddWaitSource(WaitSource{listen_fd_, POLLIN, nullptr, nullptr});
  return true;
}

// The old watcher is dropped before Accept, so a waiting peer can take its place in the same call.
// The result is then Attached, not Detached.
WatcherChange ConsoleSocket::Service() {
  WatcherChange change = WatcherChange::None;
  if (watcher_fd_ >= 0) {
    WritePending();
    pollfd descriptor{watcher_fd_, POLLRDHUP, 0};
    if (watcher_gone_ ||
        (poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLRDHUP | POLLHUP | POLLERR)))) {
      DropWatcher();
      change = WatcherChange::Detached;
    }
  }
  bool had_watcher = watcher_fd_ >= 0;
  Accept();
  if (!had_watcher && watcher_fd_ >= 0) change = WatcherChange::Attached;
  WatchWatcher();
  return change;
}

void ConsoleSocket::Accept() {
  if (listen_fd_ < 0) return;
  for (;;) {
    int peer = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // The listening socket is non-blocking, so the loop ends when no peer is left in the queue.
    if (peer < 0) return;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        !PeerMayWatch(credentials.uid, credentials.gid)) {
      WriteAllOnce(peer, PeerRefusal);
      close(peer);
    } else if (watcher_fd_ >= 0) {
      WriteAllOnce(peer, WatchedRefusal);
      close(peer);
    } else {
      watcher_fd_ = peer;
      watcher_gone_ = false;
    }
  }
}

void ConsoleSocket::Send(std::string_view bytes) {
  if (watcher_fd_ < 0 || bytes.empty()) return;
  pending_ += bytes;
  WritePending();
  // Only unsent bytes count towards the limit. The watcher is just marked here, so Service can
  // still report it as Detached.
  if (pending_.size() - sent_ > PendingLimitBytes) watcher_gone_ = true;
  WatchWatcher();
}

void ConsoleSocket::WatchWatcher() {
  // POLLOUT is asked for only while output waits; a socket with room is nearly always writable and
  // would end every wait at once.
  short events = watcher_fd_ < 0 ? 0 : OutputPending() ? POLLRDHUP | POLLOUT : POLLRDHUP;
  if (events == watcher_events_) return;
  if (watcher_source_ != 0) RemoveWaitSource(watcher_source_);
  watcher_source_ =
      events == 0 ? 0 : AddWaitSource(WaitSource{watcher_fd_, events, nullptr, nullptr});
  watcher_events_ = events;
}

void ConsoleSocket::WritePending() {
  while (sent_ < pending_.size()) {
    ssize_t wrote = send(watcher_fd_, pending_.data() + sent_, pending_.size() - sent_,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
    if (wrote > 0) {
      sent_ += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      // A full socket buffer is no failure: the rest stays queued from sent_ onwards for a later
      // call.
      if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK) watcher_gone_ = true;
      break;
    }
  }
  if (sent_ == pending_.size()) {
    pending_.clear();
    sent_ = 0;
  }
}

void ConsoleSocket::Flush(int wait_ms) {
  WritePending();
  while (watcher_fd_ >= 0 && !watcher_gone_ && OutputPending()) {
    pollfd descriptor{watcher_fd_, POLLOUT, 0};
    // A timeout or a failed poll ends the flush and leaves the remaining bytes queued.
    if (poll(&descriptor, 1, wait_ms) <= 0) return;
    WritePending();
  }
}

void ConsoleSocket::DropWatcher() {
  if (watcher_fd_ >= 0) close(watcher_fd_);
  watcher_fd_ = -1;
  watcher_gone_ = false;
  pending_.clear();
  sent_ = 0;
  // With the descriptor at -1 this removes the source and resets watcher_events_ to 0. Otherwise a
  // successor with the same events would look already registered.
  WatchWatcher();
}

void ConsoleSocket::Close() {
  DropWatcher();
  // A socket that is not listening returns here, so a repeated Close does not unlink a path that
  // another door may have bound since.
  if (listen_fd_ < 0) return;
  RemoveWaitSource(listen_source_);
  listen_source_ = 0;
  close(listen_fd_);
  listen_fd_ = -1;
  unlink(path_.c_str());
}

}  // namespace platform
