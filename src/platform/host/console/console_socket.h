#pragma once
// The sysop's console of a door without a terminal of its own: a Unix socket in the door's
// directory (mode 0660, so only the door's user and group can connect, and each peer's
// credentials are checked again) where one watcher at a time attaches from any terminal. The
// watcher gets the sysop's screen as the mirror draws it and its keys are the sysop's keys;
// its leaving does not touch the session. A second watcher is told that the node is watched.
// The socket and the watcher's connection are sources of the event loop, so that a wait ends
// when a watcher comes or goes, or can take more of the screen; the next wait's Service (from
// the sysop's console refresh) acts on it.

#include <string>
#include <string_view>

#include "platform/host/line/wait_sources.h"

namespace platform {

// The socket's DOS name for a node, relative to the door's directory.
std::string ConsoleSocketName(int node_number);

// The first text a refused watcher gets, before the connection is closed.
inline constexpr std::string_view WatchedRefusal = "vesperal: this node already has a watcher\r\n";
inline constexpr std::string_view PeerRefusal = "vesperal: not allowed to watch this node\r\n";

enum class WatcherChange { None, Attached, Detached };

class ConsoleSocket {
 public:
  // Listens at the host path, taking over a socket file that no door listens on any longer;
  // false with the reason when it cannot.
  bool Listen(const std::string& path, std::string& error);
  bool Listening() const { return listen_fd_ >= 0; }
  int ListenFd() const { return listen_fd_; }
  int WatcherFd() const { return watcher_fd_; }
  // Takes a waiting watcher (or turns it away) and notices one that has gone.
  WatcherChange Service();
  // Sends the bytes to the watcher. What it cannot take at once waits for the next Service;
  // a watcher that lets too much pile up is let go.
  void Send(std::string_view bytes);
  bool OutputPending() const { return sent_ < pending_.size(); }
  // Sends what waits, for up to the given time.
  void Flush(int wait_ms);
  // Lets the watcher go and removes the socket.
  void Close();

 private:
  void Accept();
  void DropWatcher();
  void WritePending();
  // Watches the watcher's connection for its going away, and for room while output waits.
  void WatchWatcher();

  int listen_fd_ = -1;
  int watcher_fd_ = -1;
  bool watcher_gone_ = false;
  WaitSourceId listen_source_ = 0;
  WaitSourceId watcher_source_ = 0;
  short watcher_events_ = 0;
  std::string path_;
  std::string pending_;
  std::size_t sent_ = 0;
};

// Whether a peer with these credentials may watch: the door's own user, root, or a member of
// the door's group.
bool PeerMayWatch(unsigned int uid, unsigned int gid);

}  // namespace platform
