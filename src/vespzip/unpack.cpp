/*
 * Unpacks a gzipped tar archive held in a byte range of an open file, in two passes. Unpack first
 * has CheckEntries walk the headers with a reader of its own, so a refused entry ends the run
 * early. A second reader then starts again at the range's beginning, and its entries are kept or
 * handed to WriteEntry. Errors travel as strings, empty for success; files already written stay
 * when a later entry fails.
 */
#include "vespzip/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_path.h"

namespace vespzip {
namespace {

// One pass over the archive in a range of a file, read with pread so that the file's own
// position does not matter.
class ArchiveReader {
 public:
  ArchiveReader(int fd, PayloadRange range) : fd_(fd), range_(range), archive_(archive_read_new()) {
    archive_read_support_filter_gzip(archive_);
    archive_read_support_format_tar(archive_);
    opened_ = archive_read_open(archive_, this, nullptr, Read, nullptr) == ARCHIVE_OK;
  }
  ~ArchiveReader() { archive_read_free(archive_); }
  // A copy would free the same archive twice, and libarchive's callback pointer would still lead
  // to the first object.
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool Opened() const { return opened_; }
  archive* Get() { return archive_; }
  std::string Error() {
    const char* text = archive_error_string(archive_);
    return text != nullptr ? text : "the archive is damaged";
  }

 private:
  // Hands libarchive the next block, cut to what is left of the range, so the trailer behind it is
  // not read as archive data. For 70000 bytes, full reads return 65536, then 4464, then 0, which
  // means the end.
  static la_ssize_t Read(archive*, void* self_pointer, const void** block) {
    auto* self = static_cast<ArchiveReader*>(self_pointer);
    std::uint64_t left = self->range_.Length - self->done_;
    std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof buffer_));
    ssize_t count = ::pread(self->fd_, self->buffer_.data(), wanted,
                            static_cast<off_t>(self->range_.Offset + self->done_));
    if (count < 0) return ARCHIVE_FATAL;
    self->done_ += static_cast<std::uint64_t>(count);
    *block = self->buffer_.data();
    return count;
  }

  int fd_;
  PayloadRange range_;
  archive* archive_;
  bool opened_ = false;
  std::uint64_t done_ = 0;
  std::array<char, 65536> buffer_{};
};

// The first entry that may not be unpacked, as a message; empty when all may.
std::string CheckEntries(int fd, PayloadRange range) {
  ArchiveReader reader(fd, range);
  if (!reader.Opened()) return reader.Error();
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.Get(), &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK) return reader.Error();
    const char* name = archive_entry_pathname(entry);
    std::string shown = name != nullptr ? name : "";
    if (!PlainName(shown)) return "refused \"" + shown + "\": not a plain file name";
    // A hard link can be reported with a regular file's type, so the link target is tested too.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr)
      return "refused \"" + shown + "\": not a regular file";
  }
}

// Writes the entry's data under a temporary name and renames it over `name`.
std::string WriteEntry(archive* from, archive_entry* entry, const std::string& name) {
  std::string target = platform::HostPath(name);
  std::string temporary = ".vespzip.XXXXXX";
  // The X's are replaced in place, so `temporary` holds the real name for the later rename and
  // unlink. The file is created in the current directory, readable by its owner only until fchmod.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return "cannot write in this directory: " + std::string(std::strerror(errno));
  bool stored = true;
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (int status = archive_read_data_block(from, &block, &size, &offset);
       stored && status != ARCHIVE_EOF;
       status = archive_read_data_block(from, &block, &size, &offset)) {
    if (status != ARCHIVE_OK) {
      stored = false;
      break;
    }
    // Blocks go to their own offsets, so gaps in a sparse entry read as zeros. A gap at the end
    // has no block; the ftruncate below supplies it.
    stored = ::pwrite(fd, block, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
  }
  // Only the owner's execute bit counts: 0750 becomes 0755, 0640 becomes 0644.
  mode_t mode = (archive_entry_perm(entry) & 0100) != 0 ? 0755 : 0644;
  // Synced before the rename, so that after a crash the name does not lead to data that never
  // reached the disk.
  stored = stored && ::ftruncate(fd, archive_entry_size(entry)) == 0 && ::fchmod(fd, mode) == 0 &&
           ::fsync(fd) == 0;
  ::close(fd);
  if (!stored || ::rename(temporary.c_str(), target.c_str()) != 0) {
    std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return "cannot write " + name + ": " + reason;
  }
  return {};
}

}  // namespace

bool PlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Where char is signed, bytes from 0x80 up are negative; without the cast they would be refused
  // as control characters.
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < ' ') return false;
  return true;
}

UnpackResult Unpack(int fd, PayloadRange range, const std::function<void(std::string_view)>& say) {
  UnpackResult result;
  result.Error = CheckEntries(fd, range);
  if (!result.Error.empty()) return result;

  ArchiveReader reader(fd, range);
  if (!reader.Opened()) return {0, 0, reader.Error()};
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(reader.Get(), &entry);
    if (status == ARCHIVE_EOF) return result;
    if (status != ARCHIVE_OK) {
      result.Error = reader.Error();
      return result;
    }
    const char* entry_name = archive_entry_pathname(entry);
    std::string name = entry_name != nullptr ? entry_name : "";
    // Checked again: this pass is the one that writes.
    if (!PlainName(name) || archive_entry_filetype(entry) != AE_IFREG ||
        archive_entry_hardlink(entry) != nullptr) {
      result.Error = "refused \"" + name + "\"";
      return result;
    }
    // The entry's data can stay unread: the next call for a header skips over it.
    if (name == KeptWhenPresent && platform::FileExists(name)) {
      say("  Keeping    " + name + " (already there)");
      ++result.FilesKept;
      continue;
    }
    say("  Unpacking  " + name);
    result.Error = WriteEntry(reader.Get(), entry, name);
    if (!result.Error.empty()) return result;
    ++result.FilesWritten;
  }
}

}  // namespace vespzip
