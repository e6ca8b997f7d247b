#pragma once
// The sysop's side of a node's console socket: this terminal attached to the node's sysop's
// screen and keyboard, and the list of the nodes whose door runs in the current directory.

namespace platform {

// The key that detaches the watcher (Ctrl-]); the session goes on.
inline constexpr char DetachKey = 0x1D;

// Attaches standard input and output (a terminal) to the node's console until the watcher
// detaches or the session ends; the exit code: 0, or 1 when there is nothing to attach to.
int WatchNode(int node_number);

// Prints each node with a console socket here and whether its door runs and is watched.
int ListNodes();

}  // namespace platform
