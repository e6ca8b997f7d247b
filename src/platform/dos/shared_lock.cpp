#include "platform/dos/shared_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"

namespace platform {
namespace {

// The lock files this process holds locked, with their nesting depth.
struct HeldLock {
  int Descriptor = -1;
  int Depth = 0;
};
std::map<std::string, HeldLock> held_locks;

}  // namespace

SharedFileLock::SharedFileLock(const std::string& host_directory) : directory_(host_directory) {
  HeldLock& held = held_locks[directory_];
  if (held.Depth++ > 0) return;
  // Created when missing, never through a symbolic link; opened for writing, which a write lock
  // over NFS needs.
  std::string path = HostPath(directory_ + "/" + std::string(SharedLockFileName));
  int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    int saved_errno = errno;
    held_locks.erase(directory_);
    RunError(DosErrorFor(saved_errno, path));
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (::fcntl(descriptor, F_OFD_SETLKW, &whole) != 0) {
    if (errno == EINTR) continue;
    ::close(descriptor);
    held_locks.erase(directory_);
    RunError(dos_error::AccessDenied);
  }
  held.Descriptor = descriptor;
}

SharedFileLock::~SharedFileLock() {
  auto found = held_locks.find(directory_);
  if (found == held_locks.end() || --found->second.Depth > 0) return;
  ::close(found->second.Descriptor);  // releases the lock
  held_locks.erase(found);
}

}  // namespace platform
