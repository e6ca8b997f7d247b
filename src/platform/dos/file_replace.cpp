#include "platform/dos/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/runtime.h"
#include "platform/dos/shared_lock.h"

namespace platform {

FileSyncFunction FileSync = ::fsync;

namespace {

// How often a temporary name that someone keeps re-creating is cleared before giving up.
constexpr int CreateAttempts = 100;

// Removes what the temporary name holds, in any spelling (a directory excepted).
void RemoveStaleTemporary(std::string_view temporary_dos_name) {
  for (;;) {
    std::string stale = HostPath(temporary_dos_name);
    struct stat info {};
    if (::lstat(stale.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return;
    if (::unlink(stale.c_str()) != 0 && errno != ENOENT) RunError(DosErrorFor(errno, stale));
  }
}

// The temporary copy: a new file that this process created, held open. Unless it was renamed
// into place it is removed again when the replacement ends, so a failed rewrite leaves no copy
// behind (on a full disk its blocks are what the error log entry needs).
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::string_view temporary_dos_name) {
    for (int attempt = 1;; ++attempt) {
      RemoveStaleTemporary(temporary_dos_name);
      path_ = HostPath(temporary_dos_name);
      descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (descriptor_ >= 0) break;
      // Another entry appeared under the name since it was cleared: clear it again.
      if (errno != EEXIST || attempt == CreateAttempts) RunError(DosErrorFor(errno, path_));
    }
    ::fstat(descriptor_, &created_);
  }
  ~TemporaryCopy() {
    if (!renamed_ && StillNamed()) ::unlink(path_.c_str());
    ::close(descriptor_);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  int Descriptor() const { return descriptor_; }

  // Gives the copy the old file's owner and group (the group alone when this process may not
  // give the owner, neither when it may give neither) and then its permissions, so that a
  // sysop's shared file stays readable by the other nodes; then makes the copy durable.
  void KeepAttributesAndSync(const struct stat* old_info) {
    bool stored = true;
    if (old_info != nullptr) {
      if (::fchown(descriptor_, old_info->st_uid, old_info->st_gid) != 0 && errno == EPERM)
        ::fchown(descriptor_, static_cast<uid_t>(-1), old_info->st_gid);
      stored = ::fchmod(descriptor_, old_info->st_mode & 07777) == 0 || errno == EPERM;
    }
    if (!stored || FileSync(descriptor_) != 0) RunError(dos_error::DiskWriteError);
  }

  // Puts the copy into place under `path` unless an entry has that name (false then), as long
  // as the temporary name still holds the copy.
  bool LinkAsNew(const std::string& path) {
    if (!StillNamed()) RunError(dos_error::AccessDenied);
    if (::link(path_.c_str(), path.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
      RunError(DosErrorFor(errno, path));
    // A file system without hard links: the rename that never replaces.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      renamed_ = true;
      return true;
    }
    if (errno == EEXIST) return false;
    RunError(DosErrorFor(errno, path));
  }

  // Renames the copy over `path`, as long as the temporary name still holds the copy.
  void RenameOver(const std::string& path) {
    if (!StillNamed()) RunError(dos_error::AccessDenied);
    if (::rename(path_.c_str(), path.c_str()) != 0) RunError(DosErrorFor(errno, path_));
    renamed_ = true;
  }

 private:
  bool StillNamed() const {
    struct stat now {};
    return ::lstat(path_.c_str(), &now) == 0 && now.st_dev == created_.st_dev &&
           now.st_ino == created_.st_ino;
  }

  std::string path_;
  int descriptor_ = -1;
  struct stat created_ {};
  bool renamed_ = false;
};

void SyncDirectory(const std::string& directory) {
  int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) RunError(DosErrorFor(errno, directory + "/."));
  bool synced = FileSync(descriptor) == 0 || errno == EINVAL;
  ::close(descriptor);
  if (!synced) RunError(dos_error::DiskWriteError);
}

}  // namespace

void ReplaceThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                        const std::function<void(int copy_descriptor)>& write_copy,
                        MissingFile missing) {
  std::string directory = HostDirectory(HostPath(dos_name));
  SharedFileLock lock(directory);

  // Resolved under the lock: the spelling on disk is the one to keep.
  std::string path = HostPath(dos_name);
  struct stat old_info {};
  bool exists = ::stat(path.c_str(), &old_info) == 0;
  if (!exists) {
    if (missing == MissingFile::Fail || errno != ENOENT) RunError(DosErrorFor(errno, path));
    // Created empty, never through a dangling link that the name may hold.
    int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (created < 0 && errno != EEXIST) RunError(DosErrorFor(errno, path));
    if (created >= 0) ::close(created);
  }

  TemporaryCopy copy(temporary_dos_name);
  write_copy(copy.Descriptor());
  copy.KeepAttributesAndSync(exists ? &old_info : nullptr);
  copy.RenameOver(path);
  SyncDirectory(directory);
}

std::uint16_t TryCreateThroughCopy(std::string_view dos_name, std::string_view temporary_dos_name,
                                   const std::function<void(int copy_descriptor)>& write_copy) {
  std::string directory = HostDirectory(HostPath(dos_name));
  SharedFileLock lock(directory);
  if (FileExists(dos_name)) return dos_error::FileAlreadyExists;
  TemporaryCopy copy(temporary_dos_name);
  write_copy(copy.Descriptor());
  copy.KeepAttributesAndSync(nullptr);
  if (!copy.LinkAsNew(HostPath(dos_name))) return dos_error::FileAlreadyExists;
  SyncDirectory(directory);
  return 0;
}

}  // namespace platform
