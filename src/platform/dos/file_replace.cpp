#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"

namespace platform {
namespace {

// The directory locks this process holds, with their nesting depth.
struct HeldLock {
  int Descriptor = -1;
  int Depth = 0;
};
std::map<std::string, HeldLock> held_locks;

// An exclusive advisory lock on a directory, held for one replacement. The directory is the
// stable thing to lock: the file itself is replaced by another inode at every rename, and the
// temporary name that two writers would share lies in the same directory.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory) : directory_(directory) {
    HeldLock& held = held_locks[directory_];
    if (held.Depth++ > 0) return;
    held.Descriptor = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held.Descriptor < 0) {
      held_locks.erase(directory_);
      RunError(DosErrorFor(errno, directory_ + "/."));
    }
    while (::flock(held.Descriptor, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(held.Descriptor);
        held_locks.erase(directory_);
        RunError(dos_error::AccessDenied);
      }
    }
  }
  ~DirectoryLock() {
    auto found = held_locks.find(directory_);
    if (found == held_locks.end() || --found->second.Depth > 0) return;
    ::close(found->second.Descriptor);  // releases the lock
    held_locks.erase(found);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  int Descriptor() const { return held_locks.at(directory_).Descriptor; }

 private:
  std::string directory_;
};

// Gives the new copy the old file's owner and group (the group alone when this process may not
// give the owner, neither when it may give neither) and then its permissions, so that a sysop's
// shared file stays readable by the other nodes; then makes the copy durable.
void KeepAttributesAndSync(const std::string& path, const struct stat* old_info) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) RunError(DosErrorFor(errno, path));
  bool stored = true;
  if (old_info != nullptr) {
    if (::fchown(descriptor, old_info->st_uid, old_info->st_gid) != 0 && errno == EPERM)
      ::fchown(descriptor, static_cast<uid_t>(-1), old_info->st_gid);
    stored = ::fchmod(descriptor, old_info->st_mode & 07777) == 0 || errno == EPERM;
  }
  stored = stored && ::fsync(descriptor) == 0;
  ::close(descriptor);
  if (!stored) RunError(dos_error::DiskWriteError);
}

// Removes what an earlier replacement that failed or was killed left under the temporary name
// (in any spelling), so that the copy is a new file of this process: writing through a stale
// one would keep its owner and permissions, or follow it where it is a link.
void RemoveStaleTemporary(std::string_view temporary_dos_name) {
  for (;;) {
    std::string stale = HostPath(temporary_dos_name);
    struct stat info {};
    if (::lstat(stale.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if (::unlink(stale.c_str()) != 0) RunError(DosErrorFor(errno, stale));
  }
}

}  // namespace

void ReplaceThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                        const std::function<void()>& write_copy, MissingFile missing) {
  std::string directory = HostDirectory(HostPath(dos_name));
  DirectoryLock lock(directory);

  // Resolved under the lock: the spelling on disk is the one to keep.
  std::string path = HostPath(dos_name);
  struct stat old_info {};
  bool exists = ::stat(path.c_str(), &old_info) == 0;
  if (!exists) {
    if (missing == MissingFile::Fail || errno != ENOENT) RunError(DosErrorFor(errno, path));
    RecordFile created(dos_name, 1);
    created.Rewrite();
    created.Close();
  }

  RemoveStaleTemporary(temporary_dos_name);
  write_copy();

  std::string temporary_path = HostPath(temporary_dos_name);
  KeepAttributesAndSync(temporary_path, exists ? &old_info : nullptr);
  if (::rename(temporary_path.c_str(), path.c_str()) != 0)
    RunError(DosErrorFor(errno, temporary_path));
  if (::fsync(lock.Descriptor()) != 0 && errno != EINVAL) RunError(dos_error::DiskWriteError);
}

}  // namespace platform
