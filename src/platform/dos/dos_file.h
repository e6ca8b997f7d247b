#pragma once
// DOS files on a Linux file system: DOS names (backslashes, any letter case) matched to the
// entries on disk, text files of CR LF lines and typed files of fixed-size records. Operations
// raise a run-time error with the DOS or file-layer code on failure; the Try forms return the
// code instead (0 for success).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"

namespace platform {

// A text file of lines. Writing ends every line with CR LF; reading ends a line at CR LF, at a
// bare CR or at a bare LF. Using a file that is not open is error 103, reading a file open for
// writing 104, writing a file open for reading 105.
class TextFile {
 public:
  explicit TextFile(std::string_view dos_name);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::uint16_t TryReset();  // open for reading
  void Reset();
  std::uint16_t TryRewrite();
  void Rewrite();  // create or truncate, for writing
  // Creates a file that must not exist yet, for writing (DOS's create-new): 80 when a file of
  // that name exists, also one that another process created a moment earlier.
  std::uint16_t TryRewriteNew();
  std::uint16_t TryAppend();
  void Append();  // open for writing at the end
  // Writes into a new, empty file that the caller created and keeps open (through a duplicate
  // of its descriptor), as Rewrite would.
  void AttachNew(int descriptor);

  bool Eof();
  // Reads one line, cut to max_length characters (the rest of the line is skipped). At the end
  // of the file the line is empty.
  std::string ReadLine(std::size_t max_length = 255);
  // Reads a decimal integer from the next line: leading blanks skipped, the rest of the line
  // skipped; text that is not a number (an empty line and the end of the file included) is a
  // run-time error 106.
  std::int32_t ReadInteger();
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // Closes the file (a file that is not open stays closed); buffered text that cannot be
  // written is error 101.
  void Close();

  const std::string& Name() const { return dos_name_; }

 private:
  enum class Mode { Closed, Input, Output };
  std::uint16_t Open(const char* mode, Mode new_mode);
  void RequireInput();
  void RequireOutput();

  std::string dos_name_;
  std::FILE* file_ = nullptr;
  Mode mode_ = Mode::Closed;
};

// A typed file of records of one size. Reading past the last whole record is error 100.
// Records pass through a buffer: reads take the records that follow from the file in one go, and
// writes wait in the buffer until it is full, the file is read, moved in or closed. A write that
// then fails is reported as the error of the Write call that gave its record, and before any
// other error of a record file, so the codes and their order are those of writing each record
// at once.
class RecordFile {
 public:
  RecordFile(std::string_view dos_name, std::size_t record_size);
  ~RecordFile();  // what is still buffered is written; a failure is not reported
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  std::uint16_t TryReset();
  void Reset();  // open at the first record, for reading and writing where allowed
  std::uint16_t TryRewrite();
  void Rewrite();  // create or truncate, for reading and writing
  // Takes a new, empty file that the caller created and keeps open (through a duplicate of its
  // descriptor), for reading and writing as after Rewrite.
  void AttachNew(int descriptor);
  bool Eof();  // no whole record left after the current position
  void Read(std::span<std::uint8_t> record);
  void Write(std::span<const std::uint8_t> record);
  // Copies every byte from the current position to the end of the file into `copy` and moves
  // to the end. After the last whole record that is a torn last record, which no reader sees
  // but a rewrite keeps instead of dropping it.
  void CopyRest(RecordFile& copy);
  // Forgets the records read ahead, so that the next read finds them as the file holds them
  // then: for a reader that waits between records while another program may change them.
  void ForgetReadAhead();
  void Close();

  const std::string& Name() const { return dos_name_; }

 private:
  enum class Buffered { Nothing, ReadAhead, Writes };
  // A write waiting in the buffer: where its bytes end there, and the call that gave it.
  struct PendingWrite {
    std::size_t EndBytes;
    const void* Caller;
  };

  [[noreturn]] void Fail(std::uint16_t code);
  void RequireOpen();
  void AddWrite(std::span<const std::uint8_t> bytes, const void* caller);
  // Writes the buffered writes; on a failure, the error code and the call it belongs to.
  bool WritePending(std::uint16_t& code, const void*& caller);
  void WritePendingOrFail();
  static void WriteEveryPendingOrFail();
  // Makes the buffer hold the bytes from the current position on, as many as the file has up to
  // the buffer's size; false when the file cannot be read.
  bool ReadAhead();
  std::size_t BufferedAhead() const;
  std::uint8_t* Buffer();
  void Discard();

  std::string dos_name_;
  std::size_t record_size_;
  int descriptor_ = -1;
  bool writable_ = false;
  std::uint64_t position_bytes_ = 0;
  Buffered buffered_ = Buffered::Nothing;
  std::unique_ptr<std::uint8_t[]> buffer_;  // made at the first use, of a fixed size
  std::size_t buffered_bytes_ = 0;
  std::uint64_t buffer_start_bytes_ = 0;  // the file offset of the buffer's first byte
  std::vector<PendingWrite> pending_;
};

std::uint16_t TryErase(std::string_view dos_name);
void Erase(std::string_view dos_name);
// Renames a file; as under DOS, a new name that exists already is error 5.
std::uint16_t TryRename(std::string_view old_dos_name, std::string_view new_dos_name);
void Rename(std::string_view old_dos_name, std::string_view new_dos_name);
// True when a directory entry of any kind matches the name.
bool FileExists(std::string_view dos_name);
std::uint16_t TryMakeDirectory(std::string_view dos_name);
void MakeDirectory(std::string_view dos_name);

}  // namespace platform
