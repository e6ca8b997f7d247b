// The self-extracting archive's unpacking: payloads found by their trailer, plain files
// unpacked, and every entry that could write outside the directory refused before anything is
// written.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sample_lord.h"
#include "vespzip/payload.h"
#include "vespzip/unpack.h"

namespace {

namespace fs = std::filesystem;

// One member of a test archive. The defaults describe a plain file; Tar turns a non-empty
// LinkTarget into a symbolic link and HardLink into a link to a fixed path.
struct Entry {
  std::string Name;
  std::string Data;
  mode_t Type = AE_IFREG;
  std::string LinkTarget;  // for a symbolic link
  bool HardLink = false;
};

Entry File(std::string name, std::string data) {
  return Entry{std::move(name), std::move(data), AE_IFREG, "", false};
}

// A gzipped tar of the entries, made with the same library the unpacker reads it with.
std::string Tar(const std::vector<Entry>& entries) {
  // The archive is written into this fixed 1 MiB buffer, which does not grow. The tests' largest
  // member, 200000 equal bytes, compresses to far less.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive* packed = archive_write_new();
  archive_write_set_format_pax_restricted(packed);
  archive_write_add_filter_gzip(packed);
  archive_write_open_memory(packed, buffer.data(), buffer.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.Name.c_str());
    archive_entry_set_filetype(entry, e.Type);
    archive_entry_set_perm(entry, 0644);
    if (!e.LinkTarget.empty()) archive_entry_set_symlink(entry, e.LinkTarget.c_str());
    if (e.HardLink) archive_entry_set_hardlink(entry, "/etc/passwd");
    // The header carries the size, so it has to be set before the header is written, and just as
    // many data bytes must follow.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.Data.size()));
    archive_write_header(packed, entry);
    if (!e.Data.empty()) archive_write_data(packed, e.Data.data(), e.Data.size());
    archive_entry_free(entry);
  }
  // Closing flushes the compressor and writes the archive's end, so the count in used is final
  // only after this.
  archive_write_close(packed);
  archive_write_free(packed);
  return std::string(buffer.data(), used);
}

// The unpacking program (here a stand-in), the payload and the trailer, as one file.
std::string SelfExtracting(const std::string& payload) {
  // The trailer holds the payload's length, from which FindPayload, looking from the end of the
  // file, works out where the payload starts.
  auto trailer = vespzip::MakeTrailer(payload.size());
  return "#!stand-in for the unpacking program\n" + payload +
         std::string(trailer.data(), trailer.size());
}

class Unpacking : public ::testing::Test {
 protected:
  // Unpacks the archive file into the current directory, the directory "inner" of the
  // temporary one, so that anything written beside or above it would show.
  vespzip::UnpackResult Run(const std::string& file) {
    // A test may have made the directory and put files in it already; create_directory then leaves
    // it as it is.
    fs::create_directory(temporary.Path() / "inner");
    // Unpack is given no directory and writes to the current one. That is a setting of the whole
    // process, so it is set anew for each run.
    fs::current_path(temporary.Path() / "inner");
    tools::WriteFileBytes(temporary.Path() / "ARCHIVE.EXE", file);
    int fd = ::open((temporary.Path() / "ARCHIVE.EXE").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<vespzip::PayloadRange> payload = vespzip::FindPayload(fd);
    // An EXPECT and not an ASSERT, because ASSERT cannot be used in a function that returns a
    // value. The check below then keeps an empty payload from being dereferenced.
    EXPECT_TRUE(payload.has_value());
    vespzip::UnpackResult result;
    if (payload)
      result =
          vespzip::Unpack(fd, *payload, [&](std::string_view line) { said.emplace_back(line); });
    ::close(fd);
    return result;
  }

  tools::TemporaryDirectory temporary;
  // The lines the unpacker reports, in order. Copied, since the callback gets only a view of each.
  std::vector<std::string> said;
};

TEST_F(Unpacking, PlainFilesAreUnpackedAndTheDailyFileKept) {
  fs::create_directory(temporary.Path() / "inner");
  // The archive's own VESPERAL.DAT is empty, so overwriting would lose these records. An existing
  // program file, by contrast, is replaced, as the next test shows.
  tools::WriteFileBytes(temporary.Path() / "inner" / "VESPERAL.DAT", "the day's records");
  vespzip::UnpackResult result = Run(SelfExtracting(Tar(
      {File("VESPERAL.EXE", "program"), File("VESPERAL.DAT", ""), File("VESPERAL.TXT", "guide")})));
  EXPECT_EQ(result.Error, "");
  // The kept file counts apart from the written ones: three entries, two written and one kept.
  EXPECT_EQ(result.FilesWritten, 2);
  EXPECT_EQ(result.FilesKept, 1);
  fs::path inner = temporary.Path() / "inner";
  EXPECT_EQ(tools::ReadFileBytes(inner / "VESPERAL.EXE"), "program");
  EXPECT_EQ(tools::ReadFileBytes(inner / "VESPERAL.TXT"), "guide");
  EXPECT_EQ(tools::ReadFileBytes(inner / "VESPERAL.DAT"), "the day's records");
  EXPECT_EQ(tools::DirectoryListing(inner),
            (std::vector<std::string>{"VESPERAL.DAT", "VESPERAL.EXE", "VESPERAL.TXT"}));
  // The messages follow the order of the entries in the archive, with the kept file named in its
  // turn.
  EXPECT_EQ(said, (std::vector<std::string>{"  Unpacking  VESPERAL.EXE",
                                            "  Keeping    VESPERAL.DAT (already there)",
                                            "  Unpacking  VESPERAL.TXT"}));
}

// A file of another letter case is replaced and keeps its spelling; a link in its place is
// replaced itself, never followed.
TEST_F(Unpacking, ExistingNamesAreReplacedNotFollowed) {
  fs::create_directory(temporary.Path() / "inner");
  tools::WriteFileBytes(temporary.Path() / "outside", "untouched");
  // Differs from the archive's name only in case. On a file system that tells cases apart,
  // creating VESPERAL.EXE would leave two files side by side, so the listing must show the old
  // name alone.
  tools::WriteFileBytes(temporary.Path() / "inner" / "vesperal.exe", "old");
  // Writing through this link would change the file outside the directory. The test therefore
  // checks both that the name is no longer a link and that the outside file kept its text.
  fs::create_symlink(temporary.Path() / "outside", temporary.Path() / "inner" / "VESPERAL.TXT");
  vespzip::UnpackResult result =
      Run(SelfExtracting(Tar({File("VESPERAL.EXE", "new"), File("VESPERAL.TXT", "guide")})));
  EXPECT_EQ(result.Error, "");
  fs::path inner = temporary.Path() / "inner";
  EXPECT_EQ(tools::DirectoryListing(inner),
            (std::vector<std::string>{"VESPERAL.TXT", "vesperal.exe"}));
  EXPECT_EQ(tools::ReadFileBytes(inner / "vesperal.exe"), "new");
  EXPECT_FALSE(fs::is_symlink(inner / "VESPERAL.TXT"));
  EXPECT_EQ(tools::ReadFileBytes(temporary.Path() / "outside"), "untouched");
}

TEST_F(Unpacking, EntriesThatCouldLeaveTheDirectoryAreRefusedBeforeAnyIsWritten) {
  struct Case {
    const char* Name;
    Entry Bad;
  };
  // Besides paths that climb out, this covers names that are harmless on Linux but not elsewhere:
  // a backslash and a drive letter are ordinary characters in a Linux file name. A plain
  // subdirectory is refused too, and so is whatever is not a regular file.
  for (const Case& c : std::vector<Case>{
           {"absolute path", File("/tmp/vespzip-escape", "x")},
           {"parent directory", File("../ESCAPE.TXT", "x")},
           {"parent inside a path", File("a/../../ESCAPE.TXT", "x")},
           {"a directory part", File("SUB/FILE.TXT", "x")},
           {"a backslash", File("..\\ESCAPE.TXT", "x")},
           {"a drive", File("C:ESCAPE.TXT", "x")},
           {"a directory", {"SUB", "", AE_IFDIR, "", false}},
           {"a symbolic link", {"LINK", "", AE_IFLNK, "/etc", false}},
           {"a hard link", {"LINK", "", AE_IFREG, "", true}},
       }) {
    SCOPED_TRACE(c.Name);
    said.clear();
    // Each case starts without the directory the last one ran in; Run makes it again and enters
    // it.
    fs::remove_all(temporary.Path() / "inner");
    // The bad entry stands between two good ones. That no file is written, not even the first,
    // shows that the whole archive is checked before unpacking begins.
    vespzip::UnpackResult result = Run(
        SelfExtracting(Tar({File("VESPERAL.EXE", "program"), c.Bad, File("VESPERAL.TXT", "x")})));
    EXPECT_NE(result.Error, "");
    EXPECT_EQ(result.FilesWritten, 0);
    EXPECT_TRUE(said.empty());
    // Lists the parent of the unpacking directory, where an entry that climbs one level would
    // land. The absolute path needs its own check below.
    EXPECT_EQ(tools::DirectoryListing(temporary.Path()),
              (std::vector<std::string>{"ARCHIVE.EXE", "inner"}));
    EXPECT_FALSE(fs::exists("/tmp/vespzip-escape"));
  }
}

// A damaged payload is reported, and no file is left half written.
TEST_F(Unpacking, ADamagedPayloadWritesNothing) {
  // A long run of one letter compresses to very little, so the damaged bytes stand for a large
  // part of the file's contents.
  std::string payload =
      Tar({File("VESPERAL.EXE", std::string(200000, 'p')), File("VESPERAL.TXT", "guide")});
  // Flips bits in 64 bytes from a third of the way in. XOR with a value other than zero changes
  // every one of them. The length stays the same and the trailer is added afterwards, so the
  // payload is still found and the error has to come from unpacking it.
  for (std::size_t at = payload.size() / 3; at < payload.size() / 3 + 64; ++at) payload[at] ^= 0x5A;
  vespzip::UnpackResult result = Run(SelfExtracting(payload));
  EXPECT_NE(result.Error, "");
  EXPECT_EQ(result.FilesWritten, 0);
  // The directory must be wholly empty, so a temporary or partly written file left behind would
  // fail the test as well.
  EXPECT_EQ(tools::DirectoryListing(temporary.Path() / "inner"), std::vector<std::string>{});
}

TEST(Payload, FoundOnlyBehindAWholeTrailer) {
  tools::TemporaryDirectory temporary;
  struct Case {
    const char* Name;
    std::string File;
    bool Found;
  };
  auto trailer = vespzip::MakeTrailer(4);
  std::string whole = "stubDATA" + std::string(trailer.data(), trailer.size());
  // Claims 1000 bytes of payload in a file with only four bytes before the trailer, so the start
  // would fall before the file's beginning.
  auto too_long = vespzip::MakeTrailer(1000);
  // The damaged mark keeps the file's length and changes only the last byte, so the mark itself
  // must be compared. The empty file is shorter than a trailer and must give no payload rather
  // than an error.
  for (const Case& c :
       std::vector<Case>{{"whole", whole, true},
                         {"no trailer", "stubDATA", false},
                         {"a length beyond the file",
                          "stub" + std::string(too_long.data(), too_long.size()), false},
                         {"a damaged mark", whole.substr(0, whole.size() - 1) + "\x02", false},
                         {"empty", "", false}}) {
    SCOPED_TRACE(c.Name);
    tools::WriteFileBytes(temporary.Path() / "FILE", c.File);
    int fd = ::open((temporary.Path() / "FILE").c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<vespzip::PayloadRange> payload = vespzip::FindPayload(fd);
    ::close(fd);
    // Checked after the descriptor is closed, because a failed ASSERT leaves the test at once.
    ASSERT_EQ(payload.has_value(), c.Found);
    if (payload) {
      // The offset counts from the start of the file: the four bytes of "stub" come first, then
      // the four of "DATA" that the trailer announces.
      EXPECT_EQ(payload->Offset, 4u);
      EXPECT_EQ(payload->Length, 4u);
    }
  }
}

}  // namespace
