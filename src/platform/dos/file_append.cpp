/*
 * Appends a text to an existing file with a single write call, repeated only when a signal
 * interrupted it before any byte went in. A short write is undone by truncating.
 */
#include "platform/dos/file_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos/dos_file.h"

namespace platform {

std::uint16_t TryAppendWhole(std::string_view dos_name, std::string_view text) {
  std::string path = HostPath(dos_name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dos_error::AccessDenied;
  // Without O_CREAT a missing file is an error; O_APPEND puts the text at the current end even if
  // another program has just extended the file.
  int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (descriptor < 0) return DosErrorFor(errno, path);
  std::uint16_t code = 0;
  ssize_t put = -1;
  do {
    put = ::write(descriptor, text.data(), text.size());
  } while (put < 0 && errno == EINTR);
  if (put != static_cast<ssize_t>(text.size())) {
    code = errno == EBADF ? dos_error::AccessDenied : dos_error::DiskWriteError;
    // Cut off what part of the entry went in, unless another writer appended after it.
    off_t end = ::lseek(descriptor, 0, SEEK_CUR);
    // If 25 of 40 bytes went in after byte 100, end is 125 and the file is cut to 100.
    if (put > 0 && ::fstat(descriptor, &info) == 0 && info.st_size == end)
      ::ftruncate(descriptor, end - put);
  }
  if (::close(descriptor) != 0 && code == 0) code = dos_error::DiskWriteError;
  return code;
}

}  // namespace platform
