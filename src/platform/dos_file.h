#pragma once
// DOS files on a Linux file system: DOS names (backslashes, any letter case) matched to the
// entries on disk, text files of CR LF lines and typed files of fixed-size records. Operations
// raise a run-time error with the DOS or file-layer code on failure; the Try forms return the
// code instead (0 for success).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace platform {

namespace dos_error {
inline constexpr std::uint16_t FileNotFound = 2;
inline constexpr std::uint16_t PathNotFound = 3;
inline constexpr std::uint16_t AccessDenied = 5;
inline constexpr std::uint16_t ReadPastEnd = 100;
inline constexpr std::uint16_t DiskWriteError = 101;
inline constexpr std::uint16_t FileNotOpen = 103;
inline constexpr std::uint16_t FileNotOpenForInput = 104;
inline constexpr std::uint16_t FileNotOpenForOutput = 105;
inline constexpr std::uint16_t BadNumericFormat = 106;
}  // namespace dos_error

// The host path of a DOS name relative to the current directory: each component takes the
// spelling of an existing entry that matches it without regard to case, else the one given.
std::string HostPath(std::string_view dos_name);

class TextFile {
 public:
  explicit TextFile(std::string_view dos_name);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::uint16_t TryReset();  // open for reading
  void Reset();
  void Rewrite();  // create or truncate, for writing
  std::uint16_t TryAppend();
  void Append();  // open for writing at the end

  bool Eof();
  // Reads one line (CR LF or a bare LF ends it), cut to max_length characters.
  std::string ReadLine(std::size_t max_length = 255);
  // Reads a decimal integer from the next line: leading blanks skipped, the rest of the line
  // skipped; text that is not a number is a run-time error 106.
  std::int32_t ReadInteger();
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Close();

  const std::string& Name() const { return dos_name_; }

 private:
  std::string dos_name_;
  std::FILE* file_ = nullptr;
  enum class Mode { Closed, Input, Output } mode_ = Mode::Closed;
};

class RecordFile {
 public:
  RecordFile(std::string_view dos_name, std::size_t record_size);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  std::uint16_t TryReset();
  void Reset();  // open for reading (and writing where allowed)
  void Rewrite();
  bool Eof();
  void Read(std::span<std::uint8_t> record);  // 100 past the end
  void Write(std::span<const std::uint8_t> record);
  void Close();

 private:
  std::string dos_name_;
  std::size_t record_size_;
  std::FILE* file_ = nullptr;
};

void Erase(std::string_view dos_name);
void Rename(std::string_view old_dos_name, std::string_view new_dos_name);
bool FileExists(std::string_view dos_name);

}  // namespace platform
