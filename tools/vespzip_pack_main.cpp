// vespzip-pack STUB OUTPUT NAME=FILE...: makes a self-extracting archive, the unpacking program
// STUB followed by a gzipped tar of the files (each stored under NAME) and the trailer.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vespzip/payload.h"
#include "vespzip/unpack.h"

namespace {

// Sets ok from the opening alone, so an empty file gives an empty string with ok true; callers
// must check ok to tell that from a file that could not be opened.
std::string ReadWhole(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "vespzip-pack: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: vespzip-pack STUB OUTPUT NAME=FILE...");
  bool ok = false;
  std::string stub = ReadWhole(argv[1], ok);
  if (!ok) return Fail(std::string("cannot read ") + argv[1]);
  std::string output = argv[2];
  std::string temporary = output + ".part";
  // Building under a second name beside the output leaves an existing output untouched until the
  // final rename. O_TRUNC discards what an earlier failed run left behind, and 0755, less the
  // umask, makes the result executable like the stub.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0 || ::write(fd, stub.data(), stub.size()) != static_cast<ssize_t>(stub.size()))
    return Fail("cannot write " + temporary);

  archive* packed = archive_write_new();
  archive_write_set_format_pax_restricted(packed);
  archive_write_add_filter_gzip(packed);
  // Keeps libarchive from padding the last block, so the trailer directly follows the compressed
  // data.
  archive_write_set_bytes_in_last_block(packed, 1);
  if (archive_write_open_fd(packed, fd) != ARCHIVE_OK) return Fail(archive_error_string(packed));
  for (int i = 3; i < argc; ++i) {
    std::string argument = argv[i];
    // Splits at the first equals sign: a=b=c stores the file b=c under the name a.
    std::size_t equals = argument.find('=');
    if (equals == std::string::npos) return Fail("not NAME=FILE: " + argument);
    std::string name = argument.substr(0, equals);
    std::string path = argument.substr(equals + 1);
    if (!vespzip::PlainName(name)) return Fail("not a plain file name: " + name);
    std::string data = ReadWhole(path, ok);
    struct stat info {};
    if (!ok || ::stat(path.c_str(), &info) != 0) return Fail("cannot read " + path);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    // Only the owner's execute bit counts: 0700 becomes 0755, and 0640 becomes 0644.
    archive_entry_set_perm(entry, (info.st_mode & 0100) != 0 ? 0755 : 0644);
    // The size goes into the header ahead of the data, so it comes from the bytes read, not from
    // stat, and the two agree.
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry, info.st_mtime, 0);
    if (archive_write_header(packed, entry) != ARCHIVE_OK ||
        archive_write_data(packed, data.data(), data.size()) !=
            static_cast<la_ssize_t>(data.size()))
      return Fail(archive_error_string(packed));
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and the end of the tar but leaves fd open; measuring the file
  // before this would give too small a length.
  if (archive_write_close(packed) != ARCHIVE_OK) return Fail(archive_error_string(packed));
  archive_write_free(packed);

  off_t end = ::lseek(fd, 0, SEEK_END);
  // With a stub of 1000 bytes and an end at 5000, the trailer records a payload of 4000.
  auto trailer = vespzip::MakeTrailer(static_cast<std::uint64_t>(end) - stub.size());
  // The rename comes last, so a failure in an earlier step leaves the output name alone.
  if (end < 0 ||
      ::write(fd, trailer.data(), trailer.size()) != static_cast<ssize_t>(trailer.size()) ||
      ::close(fd) != 0 || ::rename(temporary.c_str(), output.c_str()) != 0)
    return Fail("cannot write " + output);
  return 0;
}
