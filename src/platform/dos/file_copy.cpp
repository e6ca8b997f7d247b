/*
 * Copies a regular file through a temporary file that is filled, given its permissions and synced
 * before a rename puts it under the target's name. Until that rename the target is untouched, and
 * a failure after the temporary file is made removes it again.
 */
#include "platform/dos/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace platform {
namespace {

// Closes a descriptor at the end of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  // A failed open leaves a negative descriptor, which must not be closed.
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool CopyBytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(from, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // Zero is the end of the file, a negative count a read error.
    if (count <= 0) return count == 0;
    // A write may take less than asked: after 40000 of 65536 bytes, the next starts at offset
    // 40000 with 25536 left.
    for (ssize_t written = 0; written < count;) {
      ssize_t n = ::write(to, buffer + written, static_cast<std::size_t>(count - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += n;
    }
  }
}

}  // namespace

std::uint16_t TryCopyFile(std::string_view source_dos_name, std::string_view target_dos_name) {
  std::string source_path = HostPath(source_dos_name);
  Descriptor source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.Get() < 0) return DosErrorFor(errno, source_path);
  struct stat info {};
  if (::fstat(source.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return dos_error::AccessDenied;

  std::string target_path = HostPath(target_dos_name);
  // It lies in the target's directory because rename cannot cross file systems.
  std::string temporary_path = HostDirectory(target_path) + "/.copy.XXXXXX";
  Descriptor copy(::mkostemp(temporary_path.data(), O_CLOEXEC));
  if (copy.Get() < 0) return DosErrorFor(errno, target_path);
  bool stored = CopyBytes(source.Get(), copy.Get()) &&
                ::fchmod(copy.Get(), info.st_mode & 0777) == 0 && ::fsync(copy.Get()) == 0;
  if (!stored || ::rename(temporary_path.c_str(), target_path.c_str()) != 0) {
    // Saved first, since unlink may overwrite errno.
    int saved_errno = errno;
    ::unlink(temporary_path.c_str());
    return stored ? DosErrorFor(saved_errno, target_path) : dos_error::DiskWriteError;
  }
  return 0;
}

}  // namespace platform
