/*
 * Implements text files over C streams and record files over descriptors, reporting failures as
 * DOS error codes. The Try forms return a code for opening or directory errors, while the plain
 * forms raise it as a run-time error. A record file has one buffer that holds either bytes read
 * ahead or writes still waiting. Waiting writes remember their callers, and their files stand in a
 * shared list, so a late failure is reported at the Write that caused it and before newer errors.
 */
#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/dos/runtime.h"

namespace platform {
namespace {

// Inlined, so that the error's location is the caller of the failing operation.
[[gnu::always_inline]] inline void Raise(std::uint16_t code) {
  // Code 0 passes through, which lets Reset and its like wrap their Try forms in one call.
  if (code != 0) RunErrorAt(code, __builtin_return_address(0));
}

// A failed write: a full disk or any other failure to store the bytes.
std::uint16_t WriteErrorFor(int errno_value) {
  return errno_value == EBADF ? dos_error::AccessDenied : dos_error::DiskWriteError;
}

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

// A whole integer of the Read procedure: an optional sign and decimal digits, or "$" and
// hexadecimal digits. False when the text is no such number or does not fit in 32 bits.
bool ParseInteger(std::string_view text, std::int32_t& value) {
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int base = 10;
  if (at < text.size() && text[at] == '$') {
    base = 16;
    ++at;
  }
  if (at == text.size()) return false;
  std::int64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Checked at each digit, so the 64-bit magnitude cannot overflow however long the text is.
    if (magnitude > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) return false;
  }
  std::int64_t signed_value = negative ? -magnitude : magnitude;
  // Decimal numbers must fit the signed range: 2147483648 is refused, -2147483648 is accepted.
  if (base == 10 && (signed_value > std::numeric_limits<std::int32_t>::max() ||
                     signed_value < std::numeric_limits<std::int32_t>::min()))
    return false;
  // Hexadecimal may use all 32 bits, and the top bit becomes the sign: "$FFFFFFFF" gives -1.
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(signed_value));
  return true;
}

}  // namespace

// ---- Text files ----

TextFile::TextFile(std::string_view dos_name) : dos_name_(dos_name) {}

TextFile::~TextFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::uint16_t TextFile::Open(const char* mode, Mode new_mode) {
  // The earlier stream goes first, so a failed opening leaves the file closed, not still on its
  // old stream.
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
    mode_ = Mode::Closed;
  }
  std::string path = HostPath(dos_name_);
  struct stat info {};
  // fopen can open a directory for reading on Linux and fail at the first read; this reports it at
  // the opening.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dos_error::AccessDenied;
  file_ = std::fopen(path.c_str(), mode);
  if (file_ == nullptr) return DosErrorFor(errno, path);
  mode_ = new_mode;
  return 0;
}

std::uint16_t TextFile::TryReset() {
  return Open("rb", Mode::Input);
}
void TextFile::Reset() {
  Raise(TryReset());
}
std::uint16_t TextFile::TryRewrite() {
  return Open("wb", Mode::Output);
}
void TextFile::Rewrite() {
  Raise(TryRewrite());
}
std::uint16_t TextFile::TryRewriteNew() {
  if (FileExists(dos_name_)) return dos_error::FileAlreadyExists;
  // Exclusive creation: of two processes that create the same name at once, one fails here.
  std::uint16_t code = Open("wbx", Mode::Output);
  // Looks again after the failure, to tell a name taken since the first test from other errors.
  if (code != 0 && FileExists(dos_name_)) return dos_error::FileAlreadyExists;
  return code;
}

std::uint16_t TextFile::TryAppend() {
  std::string path = HostPath(dos_name_);
  // Mode "ab" would create a missing file; this test makes it an error instead, which lets a
  // caller choose how to create it.
  if (::access(path.c_str(), F_OK) != 0) return DosErrorFor(errno, path);
  return Open("ab", Mode::Output);
}
void TextFile::Append() {
  Raise(TryAppend());
}

void TextFile::AttachNew(int descriptor) {
  Close();
  // Works on a duplicate, so the caller still owns `descriptor` and closes it separately.
  int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (own < 0) Raise(dos_error::TooManyOpenFiles);
  file_ = ::fdopen(own, "wb");
  if (file_ == nullptr) {
    ::close(own);
    Raise(dos_error::TooManyOpenFiles);
  }
  mode_ = Mode::Output;
}

void TextFile::RequireInput() {
  if (mode_ == Mode::Closed) Raise(dos_error::FileNotOpen);
  if (mode_ == Mode::Output) Raise(dos_error::FileNotOpenForInput);
}

void TextFile::RequireOutput() {
  if (mode_ == Mode::Closed) Raise(dos_error::FileNotOpen);
  if (mode_ == Mode::Input) Raise(dos_error::FileNotOpenForOutput);
}

bool TextFile::Eof() {
  RequireInput();
  // A C stream knows its end only after a read has met it, so one byte is read and put back.
  int c = std::getc(file_);
  if (c == EOF) return true;
  std::ungetc(c, file_);
  return false;
}

std::string TextFile::ReadLine(std::size_t max_length) {
  RequireInput();
  std::string line;
  // LF, CR and CR LF each end a line. Characters beyond max_length are read but dropped, so the
  // next call starts at the next line: with a limit of 3, "ABCDE" gives "ABC". At the end of the
  // file the result is empty, as for a blank line, so callers test Eof first.
  for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
    if (c == '\n') break;
    if (c == '\r') {
      int next = std::getc(file_);
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    if (line.size() < max_length) line.push_back(static_cast<char>(c));
  }
  // Tells a failed read from the normal end, both of which getc returns as EOF.
  if (std::ferror(file_)) Raise(dos_error::ReadPastEnd);
  return line;
}

std::int32_t TextFile::ReadInteger() {
  RequireInput();
  // Uses up the whole line and converts its first word: "  42 apples" gives 42. An empty or blank
  // line has no word and raises error 106.
  std::string line = ReadLine(std::numeric_limits<std::size_t>::max());
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  std::int32_t value = 0;
  if (!ParseInteger(std::string_view(line).substr(start, end - start), value))
    Raise(dos_error::BadNumericFormat);
  return value;
}

void TextFile::Write(std::string_view text) {
  RequireOutput();
  if (text.empty()) return;  // an empty view may carry no buffer at all
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Raise(WriteErrorFor(errno));
}

void TextFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextFile::Close() {
  if (file_ == nullptr) return;
  // The flush brings out errors of bytes still in the stream, and ferror those of earlier writes.
  // errno is saved at once because fclose may change it.
  bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  int saved_errno = errno;
  bool closed = std::fclose(file_) == 0;
  // The errno of fclose counts only when the flush went well; otherwise the earlier failure is the
  // one reported.
  if (!closed && written) saved_errno = errno;
  // The object is marked closed before an error is raised, so nothing that runs afterwards uses
  // the freed stream.
  file_ = nullptr;
  Mode was = mode_;
  mode_ = Mode::Closed;
  if (was == Mode::Output && !(written && closed)) Raise(WriteErrorFor(saved_errno));
}

// ---- Typed files ----

namespace {

// The size of a record file's buffer, allocated at first use. A record to be read must fit in it,
// because Read copies the record out of the buffer whole.
constexpr std::size_t kRecordBufferBytes = 256 * 1024;

// The record files whose writes wait in their buffers.
std::vector<RecordFile*> files_with_pending_writes;

}  // namespace

// Inlined, so that the error's location is the caller of the failing operation. The writes
// still buffered anywhere go first: one of them failing is the earlier error.
[[gnu::always_inline]] inline void RecordFile::Fail(std::uint16_t code) {
  WriteEveryPendingOrFail();
  RunErrorAt(code, __builtin_return_address(0));
}

[[gnu::always_inline]] inline void RecordFile::RequireOpen() {
  if (descriptor_ < 0) Fail(dos_error::FileNotOpen);
}

RecordFile::RecordFile(std::string_view dos_name, std::size_t record_size)
    : dos_name_(dos_name), record_size_(record_size) {}

RecordFile::~RecordFile() {
  std::uint16_t code = 0;
  const void* caller = nullptr;
  // This also takes the file off the shared list, which would otherwise keep a pointer to a
  // destroyed object.
  WritePending(code, caller);  // unreported: this may run on the way out of another error
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint16_t RecordFile::TryReset() {
  // Can itself raise an error: writes left from the earlier use are not covered by the code
  // returned here.
  Close();
  std::string path = HostPath(dos_name_);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dos_error::AccessDenied;
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  writable_ = descriptor_ >= 0;
  // A file that may not be written is still opened for reading; writable_ stays false, and Write
  // then fails with error 5.
  if (descriptor_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return DosErrorFor(errno, path);
  position_bytes_ = 0;
  return 0;
}
void RecordFile::Reset() {
  Raise(TryReset());
}

std::uint16_t RecordFile::TryRewrite() {
  Close();
  std::string path = HostPath(dos_name_);
  descriptor_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return DosErrorFor(errno, path);
  writable_ = true;
  position_bytes_ = 0;
  return 0;
}
void RecordFile::Rewrite() {
  Raise(TryRewrite());
}

void RecordFile::AttachNew(int descriptor) {
  Close();
  descriptor_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (descriptor_ < 0) Raise(dos_error::TooManyOpenFiles);
  writable_ = true;
  position_bytes_ = 0;
}

void RecordFile::Discard() {
  // A file is on the list exactly while its buffer holds writes. The memory itself is kept for the
  // next use.
  if (buffered_ == Buffered::Writes) std::erase(files_with_pending_writes, this);
  buffered_ = Buffered::Nothing;
  buffered_bytes_ = 0;
  pending_.clear();
}

std::size_t RecordFile::BufferedAhead() const {
  // A position outside the buffered stretch counts as nothing buffered, so the callers read again
  // from where the position now is.
  if (buffered_ != Buffered::ReadAhead || position_bytes_ < buffer_start_bytes_ ||
      position_bytes_ > buffer_start_bytes_ + buffered_bytes_)
    return 0;
  return static_cast<std::size_t>(buffer_start_bytes_ + buffered_bytes_ - position_bytes_);
}

std::uint8_t* RecordFile::Buffer() {
  if (buffer_ == nullptr)
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kRecordBufferBytes);
  return buffer_.get();
}

bool RecordFile::ReadAhead() {
  // Throws away whatever the buffer holds, so waiting writes must be written before the call, as
  // Eof, Read and CopyRest do. False means a read error; the end of the file is true with fewer
  // bytes, perhaps none.
  Discard();
  std::uint8_t* buffer = Buffer();
  std::size_t done = 0;
  // A regular file reads short only at its end; anything shorter than a record is read on.
  while (done < record_size_) {
    ssize_t got = ::pread(descriptor_, buffer + done, kRecordBufferBytes - done,
                          static_cast<off_t>(position_bytes_ + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  buffered_bytes_ = done;
  buffer_start_bytes_ = position_bytes_;
  buffered_ = Buffered::ReadAhead;
  return true;
}

bool RecordFile::Eof() {
  RequireOpen();
  WritePendingOrFail();
  // The end is judged by whole records: with records of 100 bytes in a file of 250, Eof is true at
  // position 200.
  if (BufferedAhead() >= record_size_) return false;
  if (!ReadAhead()) Fail(dos_error::ReadPastEnd);
  return BufferedAhead() < record_size_;
}

void RecordFile::Read(std::span<std::uint8_t> record) {
  RequireOpen();
  WritePendingOrFail();
  // A record cut by the buffer's end is fetched again from its start. With records of 1000 bytes,
  // 262 fit into the 262144 bytes; the last 144 are dropped and the next fill starts at 262000.
  if (BufferedAhead() < record_size_ && (!ReadAhead() || BufferedAhead() < record_size_))
    Fail(dos_error::ReadPastEnd);
  std::copy_n(buffer_.get() + (position_bytes_ - buffer_start_bytes_), record_size_,
              record.begin());
  position_bytes_ += record_size_;
}

void RecordFile::Write(std::span<const std::uint8_t> record) {
  RequireOpen();
  if (!writable_) Fail(dos_error::AccessDenied);
  // The return address travels with the bytes because the disk may refuse them long after this
  // call has returned.
  AddWrite(record.first(record_size_), __builtin_return_address(0));
}

void RecordFile::AddWrite(std::span<const std::uint8_t> bytes, const void* caller) {
  // The buffer changes its role here. From now on the writes form one unbroken run from
  // buffer_start_bytes_, so the position must not move in another way while they wait.
  if (buffered_ == Buffered::ReadAhead) Discard();
  while (!bytes.empty()) {
    if (buffered_ == Buffered::Nothing) {
      buffered_ = Buffered::Writes;
      buffer_start_bytes_ = position_bytes_;
      files_with_pending_writes.push_back(this);
    }
    // A write larger than the room left goes in pieces, each one the caller's.
    std::size_t piece = std::min(bytes.size(), kRecordBufferBytes - buffered_bytes_);
    std::copy_n(bytes.begin(), piece, Buffer() + buffered_bytes_);
    buffered_bytes_ += piece;
    // Records where this piece ends in the buffer. With 262000 bytes waiting, a write of 1000
    // becomes a piece of 144, then a flush, then a piece of 856 in a new run.
    pending_.push_back(PendingWrite{buffered_bytes_, caller});
    position_bytes_ += piece;
    bytes = bytes.subspan(piece);
    if (buffered_bytes_ == kRecordBufferBytes) WritePendingOrFail();
  }
}

bool RecordFile::WritePending(std::uint16_t& code, const void*& caller) {
  if (buffered_ != Buffered::Writes) return true;
  std::size_t done = 0;
  bool written = true;
  while (done < buffered_bytes_) {
    ssize_t put = ::pwrite(descriptor_, buffer_.get() + done, buffered_bytes_ - done,
                           static_cast<off_t>(buffer_start_bytes_ + done));
    if (put < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too, since repeating the call might never end.
    if (put <= 0) {
      code = put < 0 ? WriteErrorFor(errno) : dos_error::DiskWriteError;
      written = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  // With writes ending at 100, 200 and 300 and 200 bytes stored, the third is at fault. The search
  // always finds one, because `done` is below the last end.
  if (!written) {
    // The write whose bytes did not all reach the file.
    caller = std::upper_bound(
                 pending_.begin(), pending_.end(), done,
                 [](std::size_t at, const PendingWrite& write) { return at < write.EndBytes; })
                 ->Caller;
  }
  // Comes after the search, which needs pending_. The bytes are dropped even after a failure, so
  // the same error is not met again by a later flush.
  Discard();
  return written;
}

void RecordFile::WritePendingOrFail() {
  std::uint16_t code = 0;
  const void* caller = nullptr;
  if (!WritePending(code, caller)) RunErrorAt(code, caller);
}

void RecordFile::WriteEveryPendingOrFail() {
  // The loop ends because a flush takes its file off the list, whether it succeeds or not.
  while (!files_with_pending_writes.empty())
    files_with_pending_writes.front()->WritePendingOrFail();
}

void RecordFile::CopyRest(RecordFile& copy) {
  RequireOpen();
  WritePendingOrFail();
  for (;;) {
    // Copies bytes, not records, so an incomplete record at the end is carried over as well.
    if (BufferedAhead() == 0 && !ReadAhead()) Fail(dos_error::ReadPastEnd);
    std::size_t ahead = BufferedAhead();
    // Reached before `copy` is looked at: with nothing left to copy, its state does not matter.
    if (ahead == 0) return;
    if (copy.descriptor_ < 0) Fail(dos_error::FileNotOpen);
    if (!copy.writable_) Fail(dos_error::AccessDenied);
    const std::uint8_t* from = buffer_.get() + (position_bytes_ - buffer_start_bytes_);
    // `from` points into this file's buffer and is copied into the other's, so `copy` must be a
    // different object.
    copy.AddWrite(std::span(from, ahead), __builtin_return_address(0));
    position_bytes_ += ahead;
  }
}

void RecordFile::ForgetReadAhead() {
  // The next read then goes to the file and sees what others have changed there; waiting writes
  // stay.
  if (buffered_ == Buffered::ReadAhead) Discard();
}

void RecordFile::Close() {
  if (descriptor_ < 0) return;
  std::uint16_t code = 0;
  const void* caller = nullptr;
  bool written = WritePending(code, caller);
  Discard();
  int result = ::close(descriptor_);
  int close_errno = errno;
  // Set before an error can be raised, so a later Close or the destructor does not close a number
  // that may by then belong to another file.
  descriptor_ = -1;
  if (!written) {
    // This file is already off the list; writes waiting in others go out before its error is
    // raised, and a failure among them is raised first.
    WriteEveryPendingOrFail();
    RunErrorAt(code, caller);
  }
  // On Linux an interrupted close has still released the descriptor, so EINTR is no failure; nor
  // does one matter on a file opened for reading.
  if (result != 0 && writable_ && close_errno != EINTR) Fail(dos_error::DiskWriteError);
}

// ---- Directory entries ----

std::uint16_t TryErase(std::string_view dos_name) {
  std::string path = HostPath(dos_name);
  struct stat info {};
  // lstat looks at a link itself, so a link to a directory is erased as a link while a real
  // directory gives error 5.
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return dos_error::AccessDenied;
  if (::unlink(path.c_str()) != 0) return DosErrorFor(errno, path);
  return 0;
}
void Erase(std::string_view dos_name) {
  Raise(TryErase(dos_name));
}

std::uint16_t TryRename(std::string_view old_dos_name, std::string_view new_dos_name) {
  std::string old_path = HostPath(old_dos_name);
  std::string new_path = HostPath(new_dos_name);
  if (::access(old_path.c_str(), F_OK) != 0) return DosErrorFor(errno, old_path);
  // Refuses a taken name and renames in a single step, so a file created meanwhile is not
  // overwritten.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno == EEXIST) return dos_error::AccessDenied;
  // These two codes mean the flag is not supported here; others are real failures of the rename.
  if (errno != EINVAL && errno != ENOSYS) return DosErrorFor(errno, new_path);
  // A file system without the no-replace rename: test first, then rename.
  if (::access(new_path.c_str(), F_OK) == 0) return dos_error::AccessDenied;
  if (::rename(old_path.c_str(), new_path.c_str()) != 0) return DosErrorFor(errno, new_path);
  return 0;
}
void Rename(std::string_view old_dos_name, std::string_view new_dos_name) {
  Raise(TryRename(old_dos_name, new_dos_name));
}

bool FileExists(std::string_view dos_name) {
  struct stat info {};
  // A symbolic link counts as existing even when its target is missing.
  return ::lstat(HostPath(dos_name).c_str(), &info) == 0;
}

std::uint16_t TryMakeDirectory(std::string_view dos_name) {
  std::string path = HostPath(dos_name);
  // A name that is already there fails as well, so callers that accept an existing directory must
  // test for it themselves.
  if (::mkdir(path.c_str(), 0777) != 0) return DosErrorFor(errno, path);
  return 0;
}
void MakeDirectory(std::string_view dos_name) {
  Raise(TryMakeDirectory(dos_name));
}

}  // namespace platform
