/*
 * Maps DOS names to host paths and opens and closes text files for reading. The other operations
 * give fixed answers without touching the disk: Eof reports true, so a loop that tests it first
 * ends before its first read.
 */
#include "platform/dos_file.h"

#include "platform/runtime.h"

namespace platform {

// Placeholders until the file layer exists: names are taken as they are.
std::string HostPath(std::string_view dos_name) {
  // Only the separators change: A\B.TXT becomes A/B.TXT, with its letter case kept.
  std::string path(dos_name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

TextFile::TextFile(std::string_view dos_name) : dos_name_(dos_name) {}
TextFile::~TextFile() {
  if (file_ != nullptr) std::fclose(file_);
}
std::uint16_t TextFile::TryReset() {
  file_ = std::fopen(HostPath(dos_name_).c_str(), "rb");
  // Whatever made fopen fail, the caller gets code 2, and the mode stays as it was.
  if (file_ == nullptr) return dos_error::FileNotFound;
  mode_ = Mode::Input;
  return 0;
}
void TextFile::Reset() {
  if (std::uint16_t code = TryReset()) RunError(code);
}
void TextFile::Rewrite() {}
std::uint16_t TextFile::TryAppend() { return 0; }
void TextFile::Append() {}
bool TextFile::Eof() { return true; }
std::string TextFile::ReadLine(std::size_t) { return {}; }
std::int32_t TextFile::ReadInteger() { return 0; }
void TextFile::Write(std::string_view) {}
void TextFile::WriteLine(std::string_view) {}
void TextFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  // Clearing the pointer keeps the destructor or a second Close from closing the stream again.
  file_ = nullptr;
  mode_ = Mode::Closed;
}

RecordFile::RecordFile(std::string_view dos_name, std::size_t record_size)
    : dos_name_(dos_name), record_size_(record_size) {}
RecordFile::~RecordFile() = default;
std::uint16_t RecordFile::TryReset() { return 0; }
void RecordFile::Reset() {}
void RecordFile::Rewrite() {}
bool RecordFile::Eof() { return true; }
void RecordFile::Read(std::span<std::uint8_t>) {}
void RecordFile::Write(std::span<const std::uint8_t>) {}
void RecordFile::Close() {}

void Erase(std::string_view) {}
void Rename(std::string_view, std::string_view) {}
bool FileExists(std::string_view) { return false; }

}  // namespace platform
