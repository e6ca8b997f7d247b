#pragma once
// The lock that the nodes sharing a directory take around every read-modify-write of its shared
// files. It is an fcntl write lock on the whole of a lock file in that directory (created once,
// never renamed or removed), taken on the open file description rather than the process, so
// that NFSv4 carries it between machines. A lock of a directory that this process holds already
// is not taken again: locks nest.

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view SharedLockFileName = "VESPERAL.LCK";

class SharedFileLock {
 public:
  // Waits until this process holds the lock of `host_directory`; a lock file that cannot be
  // created, opened or locked is a run-time error.
  explicit SharedFileLock(const std::string& host_directory);
  ~SharedFileLock();
  SharedFileLock(const SharedFileLock&) = delete;
  SharedFileLock& operator=(const SharedFileLock&) = delete;

 private:
  std::string directory_;
};

}  // namespace platform
