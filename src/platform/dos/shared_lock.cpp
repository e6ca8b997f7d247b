#include "platform/dos/shared_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Opens the lock file for writing (which a write lock needs, and NFS checks), never through a
// symbolic link; -1 with errno on failure. A lock file this process creates may be written by
// everyone who may write into the directory, whatever this process's umask, so that the nodes
// of the other users who share the directory can take the lock too.
int OpenLockFile(const std::string& directory, const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0 && errno == EEXIST)
    return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat directory_info {};
  if (descriptor >= 0 && ::stat(directory.c_str(), &directory_info) == 0) {
    mode_t mode = 0644;
    if ((directory_info.st_mode & S_IWGRP) != 0) mode |= 0060;
    if ((directory_info.st_mode & S_IWOTH) != 0) mode |= 0006;
    ::fchmod(descriptor, mode);
  }
  return descriptor;
}

}  // namespace

SharedFileLock::SharedFileLock(const std::string& host_directory) : directory_(host_directory) {
  HeldLock& held = held_locks[directory_];
  if (held.Depth++ > 0) return;
  std::string path = HostPath(directory_ + "/" + std::string(SharedLockFileName));
  int descriptor = OpenLockFile(directory_, path);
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
