// The DOS file layer on a real temporary directory: names matched without regard to case,
// text and typed files, every failure with its code, and the replacement through a copy.

#include "platform/dos/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "lock_probe.h"
#include "lord_directory_fixture.h"
#include "platform/dos/error_location.h"
#include "platform/dos/file_replace.h"
#include "platform/dos/runtime.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using lord_fixture::ExitCodeOf;
using tools::ReadFileBytes;
using tools::WriteFileBytes;

std::vector<std::string> Entries(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DosFileNames : public unit_test::HostFixture {
 protected:
  tools::TemporaryDirectory directory;
};

TEST_F(DosFileNames, MatchEntriesWithoutRegardToCaseAndKeepTheirSpelling) {
  fs::create_directory("Vesperal");
  WriteFileBytes("Vesperal/Vesperal.dat", "x");
  WriteFileBytes("player.dat", "y");
  struct Case {
    const char* dos_name;
    const char* host_path;
  } cases[] = {
      {"VESPERAL\\VESPERAL.DAT", "Vesperal/Vesperal.dat"},
      {"vesperal\\vesperal.dat", "Vesperal/Vesperal.dat"},
      {"VESPERAL\\NEW.TMP", "Vesperal/NEW.TMP"},
      {"PLAYER.DAT", "player.dat"},
      {"MISSING\\Player.TMP", "MISSING/Player.TMP"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HostPath(c.dos_name), c.host_path) << c.dos_name;

  // A replaced file keeps its spelling; a new one takes the spelling given.
  platform::TextFile replaced("PLAYER.DAT");
  replaced.Rewrite();
  replaced.WriteLine("new");
  replaced.Close();
  platform::TextFile created("VESPERAL\\Fresh.Txt");
  created.Rewrite();
  created.Close();
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"Vesperal", "player.dat"}));
  EXPECT_EQ(ReadFileBytes("player.dat"), "new\r\n");
  EXPECT_EQ(Entries("Vesperal"), (std::vector<std::string>{"Fresh.Txt", "Vesperal.dat"}));
  EXPECT_TRUE(platform::FileExists("vesperal\\FRESH.TXT"));
  EXPECT_FALSE(platform::FileExists("vesperal\\STALE.TXT"));
}

// Every letter folds, both ways; the characters beside the letters in ASCII do not.
TEST_F(DosFileNames, EveryLetterMatchesItsOtherCaseAndNothingElseDoes) {
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    char upper = static_cast<char>(lower - 'a' + 'A');
    std::string lower_entry = std::string("l") + lower + ".dat";
    std::string upper_entry = std::string("U") + upper + ".DAT";
    WriteFileBytes(lower_entry, "x");
    WriteFileBytes(upper_entry, "x");
    EXPECT_EQ(platform::HostPath(std::string("L") + upper + ".DAT"), lower_entry);
    EXPECT_EQ(platform::HostPath(std::string("u") + lower + ".dat"), upper_entry);
  }
  for (auto [entry, other] : {std::pair{'@', '`'}, std::pair{'[', '{'}, std::pair{']', '}'},
                              std::pair{'^', '~'}, std::pair{'\\', '|'}}) {
    WriteFileBytes(std::string("S") + entry, "x");
    std::string asked = std::string("S") + other;
    EXPECT_EQ(platform::HostPath(asked), asked) << entry << " is not " << other;
  }
}

// Of several entries that differ only in case, the one spelt exactly as given is taken, else the
// first in byte order, whatever order the directory lists them in; reads and replacements agree.
TEST_F(DosFileNames, OfEntriesDifferingOnlyInCaseOneIsTakenAlways) {
  WriteFileBytes("player.dat", "lower\r\n");
  WriteFileBytes("PLAYER.DAT", "upper\r\n");
  WriteFileBytes("Player.Dat", "mixed\r\n");
  EXPECT_EQ(platform::HostPath("player.dat"), "player.dat");
  EXPECT_EQ(platform::HostPath("PLAYER.DAT"), "PLAYER.DAT");
  EXPECT_EQ(platform::HostPath("PLAYER.dat"), "PLAYER.DAT");
  platform::ReplaceThroughCopy("player.DAT", "Player.TMP", [](int copy_descriptor) {
    platform::TextFile source("player.DAT");
    platform::TextFile copy("Player.TMP");
    source.Reset();
    copy.AttachNew(copy_descriptor);
    copy.WriteLine(source.ReadLine() + "!");
    source.Close();
    copy.Close();
  });
  EXPECT_EQ(ReadFileBytes("PLAYER.DAT"), "upper!\r\n");
  EXPECT_EQ(ReadFileBytes("Player.Dat"), "mixed\r\n");
  EXPECT_EQ(ReadFileBytes("player.dat"), "lower\r\n");
}

class DosTextFile : public unit_test::HostFixture {
 protected:
  tools::TemporaryDirectory directory;
};

TEST_F(DosTextFile, ReadsCrLfBareLfAndBareCrLinesAndCutsLongOnes) {
  // A NUL is a character like any other; CR CR LF is a bare CR and then a CR LF.
  constexpr char text[] = "one\r\ntwo\nthree\rfour is a long line\r\n\r\nn\0l\r\r\nlast";
  WriteFileBytes("LINES.TXT", std::string(text, sizeof text - 1));
  platform::TextFile file("lines.txt");
  file.Reset();
  std::vector<std::string> lines;
  while (!file.Eof()) lines.push_back(file.ReadLine(7));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four is", "",
                                             std::string("n\0l", 3), "", "last"}));
  EXPECT_EQ(file.ReadLine(), "");  // at the end a line is empty
  file.Close();
}

TEST_F(DosTextFile, WritesCrLfLinesAndAppendsAtTheEnd) {
  platform::TextFile file("OUT.TXT");
  file.Rewrite();
  file.WriteLine("first");
  file.Write("se");
  file.WriteLine("cond");
  file.Close();
  file.Append();
  file.WriteLine();
  file.Close();
  EXPECT_EQ(ReadFileBytes("OUT.TXT"), "first\r\nsecond\r\n\r\n");
}

TEST_F(DosTextFile, ReadIntegerSkipsBlanksAndTheRestOfTheLine) {
  WriteFileBytes("N.TXT", "  42\r\n-7 minutes left\r\n\t$1F\r\nnext\r\n");
  platform::TextFile file("N.TXT");
  file.Reset();
  EXPECT_EQ(file.ReadInteger(), 42);
  EXPECT_EQ(file.ReadInteger(), -7);
  EXPECT_EQ(file.ReadInteger(), 31);
  EXPECT_EQ(file.ReadLine(), "next");
  file.Close();

  for (const char* bad : {"abc\r\n", "42abc\r\n", "\r\n", "   \r\n", "", "99999999999\r\n"}) {
    WriteFileBytes("BAD.TXT", bad);
    EXPECT_EQ(ExitCodeOf([] {
                platform::TextFile in("BAD.TXT");
                in.Reset();
                in.ReadInteger();
              }),
              106)
        << bad;
  }
}

TEST_F(DosTextFile, EveryFailureCarriesItsCode) {
  WriteFileBytes("THERE.TXT", "x\r\n");
  fs::create_directory("ADIR");
  struct Case {
    const char* what;
    std::function<void()> code;
    int exit_code;
  } cases[] = {
      {"reset of a missing file", [] { platform::TextFile("GONE.TXT").Reset(); }, 2},
      {"reset in a missing directory", [] { platform::TextFile("NOWHERE\\X.TXT").Reset(); }, 3},
      {"rewrite in a missing directory", [] { platform::TextFile("NOWHERE\\X.TXT").Rewrite(); }, 3},
      {"append to a missing file", [] { platform::TextFile("GONE.TXT").Append(); }, 2},
      {"reset of a directory", [] { platform::TextFile("ADIR").Reset(); }, 5},
      {"read of an unopened file", [] { platform::TextFile("THERE.TXT").ReadLine(); }, 103},
      {"end test of an unopened file", [] { platform::TextFile("THERE.TXT").Eof(); }, 103},
      {"write to an unopened file", [] { platform::TextFile("THERE.TXT").WriteLine("x"); }, 103},
      {"read of a file open for writing",
       [] {
         platform::TextFile f("NEW.TXT");
         f.Rewrite();
         f.ReadLine();
       },
       104},
      {"write to a file open for reading",
       [] {
         platform::TextFile f("THERE.TXT");
         f.Reset();
         f.Write("x");
       },
       105},
      {"write to a full disk",
       [] {
         platform::TextFile f("/dev/full");
         f.Rewrite();
         f.WriteLine("lost");
         f.Close();
       },
       101},
      {"erase of a missing file", [] { platform::Erase("GONE.TXT"); }, 2},
      {"rename of a missing file", [] { platform::Rename("GONE.TXT", "NEW.TXT"); }, 2},
      {"rename onto an existing name", [] { platform::Rename("there.txt", "ADIR"); }, 5},
      {"directory made twice", [] { platform::MakeDirectory("adir"); }, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitCodeOf(c.code), c.exit_code) << c.what;

  platform::TextFile missing("GONE.TXT");
  EXPECT_EQ(missing.TryReset(), 2);
  EXPECT_EQ(missing.TryAppend(), 2);
  EXPECT_EQ(platform::TryRename("THERE.TXT", "moved.txt"), 0);
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"ADIR", "NEW.TXT", "moved.txt"}));
}

class DosRecordFile : public unit_test::HostFixture {
 protected:
  tools::TemporaryDirectory directory;
};

TEST_F(DosRecordFile, ReadsAndWritesWholeRecordsAndFailsPastTheEnd) {
  WriteFileBytes("REC.DAT", std::string("abcdefg", 7));  // two records of 3 and one byte over
  platform::RecordFile file("rec.dat", 3);
  file.Reset();
  std::uint8_t record[3] = {};
  std::vector<std::string> read;
  while (!file.Eof()) {
    file.Read(record);
    read.emplace_back(reinterpret_cast<char*>(record), 3);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"abc", "def"}));
  // The torn last record is no record for the reader, but a copy keeps its bytes.
  platform::RecordFile rest("REST.DAT", 3);
  rest.Rewrite();
  file.CopyRest(rest);
  rest.Close();
  EXPECT_EQ(ReadFileBytes("REST.DAT"), "g");
  file.Close();

  EXPECT_EQ(ExitCodeOf([] {
              platform::RecordFile f("REC.DAT", 3);
              f.Reset();
              std::uint8_t r[3];
              for (int i = 0; i < 3; ++i) f.Read(r);
            }),
            100);
  EXPECT_EQ(ExitCodeOf([] {
              std::uint8_t r[3];
              platform::RecordFile("REC.DAT", 3).Read(r);
            }),
            103);
  EXPECT_EQ(ExitCodeOf([] { platform::RecordFile("GONE.DAT", 3).Reset(); }), 2);

  platform::RecordFile out("OUT.DAT", 3);
  out.Rewrite();
  const std::uint8_t bytes[3] = {1, 2, 3};
  out.Write(bytes);
  out.Write(bytes);
  out.Close();
  EXPECT_EQ(ReadFileBytes("OUT.DAT"), std::string("\1\2\3\1\2\3", 6));
}

TEST_F(DosRecordFile, AReadOnlyFileCanBeReadButNotWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  WriteFileBytes("RO.DAT", "abc");
  fs::permissions("RO.DAT", fs::perms::owner_read);
  EXPECT_EQ(ExitCodeOf([] {
              platform::RecordFile f("RO.DAT", 3);
              f.Reset();
              std::uint8_t r[3];
              f.Read(r);
              f.Write(r);
            }),
            5);
}

std::string Numbered(std::size_t records, std::size_t record_size) {
  std::string bytes;
  for (std::size_t i = 0; i < records * record_size; ++i)
    bytes += static_cast<char>('0' + (i / record_size + i) % 64);
  return bytes;
}

std::span<const std::uint8_t> RecordAt(const std::string& bytes, std::size_t index,
                                       std::size_t record_size) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + index * record_size, record_size};
}

TEST_F(DosRecordFile, RecordsAcrossTheBufferReadAndCopyWhole) {
  // Records of 7 bytes do not fit the buffer evenly; the file ends in a torn record.
  const std::string original = Numbered(100000, 7) + "torn";
  WriteFileBytes("BIG.DAT", original);
  platform::RecordFile source("BIG.DAT", 7);
  platform::RecordFile copy("COPY.DAT", 7);
  source.Reset();
  copy.Rewrite();
  std::string read;
  std::uint8_t record[7];
  while (!source.Eof()) {
    source.Read(record);
    read.append(reinterpret_cast<char*>(record), 7);
    copy.Write(record);
  }
  source.CopyRest(copy);
  source.Close();
  copy.Close();
  EXPECT_EQ(read + "torn", original);
  EXPECT_EQ(ReadFileBytes("COPY.DAT"), original);

  // The rest copied in blocks after one record: the blocks no longer fit the copy's buffer.
  source.Reset();
  copy.Rewrite();
  source.Read(record);
  copy.Write(record);
  source.CopyRest(copy);
  EXPECT_TRUE(source.Eof());
  copy.Close();
  source.Close();
  EXPECT_EQ(ReadFileBytes("COPY.DAT"), original);
}

TEST_F(DosRecordFile, WritesInPlaceAreReadBackAndAReaderThatForgetsSeesOtherWriters) {
  WriteFileBytes("REC.DAT", "aaabbbcccddd");
  platform::RecordFile file("REC.DAT", 3);
  file.Reset();
  std::uint8_t record[3];
  file.Read(record);
  const std::uint8_t replaced[3] = {'X', 'Y', 'Z'};
  file.Write(replaced);  // over the second record
  file.Read(record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 3), "ccc");
  // Another writer changes the last record in place; the reader finds it after forgetting.
  {
    platform::RecordFile other("REC.DAT", 3);
    other.Reset();
    for (int i = 0; i < 3; ++i) other.Read(record);
    const std::uint8_t changed[3] = {'n', 'e', 'w'};
    other.Write(changed);
    other.Close();
  }
  file.ForgetReadAhead();
  file.Read(record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 3), "new");
  EXPECT_TRUE(file.Eof());
  file.Close();
  EXPECT_EQ(ReadFileBytes("REC.DAT"), "aaaXYZcccnew");
}

// Write calls from two places, so that a failure's location tells which record failed. The
// counts after the calls keep them from becoming jumps, which would leave no trace of the
// function in the return address, and the two functions from being folded into one.
int early_writes = 0, late_writes = 0;
[[gnu::noinline]] void WriteEarly(platform::RecordFile& file, std::span<const std::uint8_t> r) {
  file.Write(r);
  ++early_writes;
}
[[gnu::noinline]] void WriteLate(platform::RecordFile& file, std::span<const std::uint8_t> r) {
  file.Write(r);
  late_writes += 2;
}

// The error's location as an address of this program, as the error log gives it.
std::uint32_t ErrorAddress() {
  return std::uint32_t{platform::Runtime.ErrorSegment} << 16 | platform::Runtime.ErrorOffset;
}
std::uint32_t AddressOf(void (*function)(platform::RecordFile&, std::span<const std::uint8_t>)) {
  platform::ErrorLocation at = platform::LocateError(reinterpret_cast<const void*>(function));
  return std::uint32_t{at.Segment} << 16 | at.Offset;
}

// A full disk (a file size limit) under buffered writes: the error is the one that writing each
// record at once would give, 101 located at the Write of the record that did not fit, also when
// the buffer reaches the disk only at the close or when another file's error comes first.
TEST_F(DosRecordFile, AWriteThatFailsLaterIsReportedAsTheWriteOfItsRecord) {
  struct Case {
    const char* what;
    std::size_t record_size, records, limit_bytes;
    bool read_past_another_end;  // instead of closing
  };
  const Case cases[] = {
      {"inside the first buffer, found at the close", 100, 10, 450, false},
      {"inside the second buffer, found when it is full", 100, 6000, 300050, false},
      {"found before another file's read past its end", 100, 10, 450, true},
  };
  WriteFileBytes("SHORT.DAT", "abc");
  struct sigaction ignore {
  }, saved_action{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &saved_action);
  rlimit saved_limit{};
  ::getrlimit(RLIMIT_FSIZE, &saved_limit);
  for (const Case& c : cases) {
    const std::string bytes = Numbered(c.records, c.record_size);
    int code = ExitCodeOf([&] {
      platform::RecordFile file("FULL.DAT", c.record_size);
      file.Rewrite();
      rlimit limit{c.limit_bytes, saved_limit.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      for (std::size_t i = 0; i < c.records; ++i) {
        (i < 3 ? WriteEarly : WriteLate)(file, RecordAt(bytes, i, c.record_size));
      }
      if (c.read_past_another_end) {
        platform::RecordFile other("SHORT.DAT", 3);
        other.Reset();
        std::uint8_t r[3];
        other.Read(r);
        other.Read(r);
      }
      file.Close();
    });
    ::setrlimit(RLIMIT_FSIZE, &saved_limit);
    EXPECT_EQ(code, platform::dos_error::DiskWriteError) << c.what;
    std::uint32_t late = AddressOf(WriteLate);
    EXPECT_GT(ErrorAddress(), late) << c.what;
    EXPECT_LT(ErrorAddress(), late + 64) << c.what << ": not the late write's call";
    EXPECT_EQ(ReadFileBytes("FULL.DAT"), bytes.substr(0, c.limit_bytes)) << c.what;
  }
  ::sigaction(SIGXFSZ, &saved_action, nullptr);
}

class FileReplacement : public unit_test::HostFixture {
 protected:
  tools::TemporaryDirectory directory;
};

// An owner and group other than this process's that it may give a file: any as root, else one
// of its supplementary groups. False when there is none.
bool OtherOwnership(uid_t& owner, gid_t& group) {
  owner = ::geteuid();
  if (owner == 0) {
    owner = 1234;
    group = 4321;
    return true;
  }
  gid_t groups[64];
  int count = ::getgroups(64, groups);
  for (int i = 0; i < count; ++i) {
    if (groups[i] == ::getegid()) continue;
    group = groups[i];
    return true;
  }
  return false;
}

// Whether another node could take the replacement lock of the current directory now.
bool SharedLockIsFree() {
  int descriptor = ::open("VESPERAL.LCK", O_RDWR | O_CLOEXEC);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  bool free = ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
  ::close(descriptor);
  return free;
}

// The replacement's copy as a function of the copy's descriptor: each line of `name` with the
// suffix added.
std::function<void(int)> CopyWithSuffix(const char* name, const char* suffix) {
  return [name, suffix](int copy_descriptor) {
    platform::TextFile source(name);
    platform::TextFile copy("copy");
    source.Reset();
    copy.AttachNew(copy_descriptor);
    while (!source.Eof()) copy.WriteLine(source.ReadLine() + suffix);
    source.Close();
    copy.Close();
  };
}

TEST_F(FileReplacement, ReplacesTheFileKeepingItsSpellingAndPermissions) {
  WriteFileBytes("Shared.Txt", "a\r\nb\r\n");
  uid_t owner = 0;
  gid_t group = 0;
  bool owned_by_other = OtherOwnership(owner, group);
  if (owned_by_other) {
    ASSERT_EQ(::chown("Shared.Txt", owner, group), 0);
  }
  fs::permissions("Shared.Txt", fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::group_write);
  platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP", CopyWithSuffix("SHARED.TXT", "!"));
  EXPECT_EQ(ReadFileBytes("Shared.Txt"), "a!\r\nb!\r\n");
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"Shared.Txt", "VESPERAL.LCK"}));
  EXPECT_EQ(fs::status("Shared.Txt").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read |
                                                        fs::perms::group_write);
  struct stat info {};
  ASSERT_EQ(::stat("Shared.Txt", &info), 0);
  if (owned_by_other) {
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
  }
}

// A node that died in the middle of a rewrite leaves its temporary file behind; the next rewrite
// makes a fresh one instead of writing through what it finds under that name.
TEST_F(FileReplacement, AStaleTemporaryIsNeitherReusedNorFollowed) {
  struct Stale {
    const char* what;
    std::function<void()> make;
  } stales[] = {
      {"a link to another file", [] { fs::create_symlink("OTHER.TXT", "SHARED.TMP"); }},
      {"a dangling link", [] { fs::create_symlink("NOWHERE.TXT", "SHARED.TMP"); }},
      {"a read-only file of another spelling",
       [] {
         WriteFileBytes("Shared.tmp", "half");
         fs::permissions("Shared.tmp", fs::perms::owner_read);
       }},
  };
  for (const Stale& stale : stales) {
    WriteFileBytes("OTHER.TXT", "not ours\r\n");
    WriteFileBytes("SHARED.TXT", "a\r\n");
    stale.make();
    EXPECT_EQ(ExitCodeOf([] {
                platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP",
                                             CopyWithSuffix("SHARED.TXT", "!"));
              }),
              0)
        << stale.what;
    EXPECT_FALSE(fs::is_symlink("SHARED.TXT")) << stale.what;
    EXPECT_EQ(ReadFileBytes("SHARED.TXT"), "a!\r\n") << stale.what;
    EXPECT_EQ(ReadFileBytes("OTHER.TXT"), "not ours\r\n") << stale.what;
    EXPECT_EQ(Entries("."), (std::vector<std::string>{"OTHER.TXT", "SHARED.TXT", "VESPERAL.LCK"}))
        << stale.what;
  }
}

// The failed copy is gone before the exit chain (which writes the error log) runs: on a full
// disk its blocks are the room the log entry needs.
TEST_F(FileReplacement, AFailedCopyLeavesTheOldFileAndAMissingFileIsAnErrorOrCreated) {
  WriteFileBytes("KEEP.TXT", "old\r\n");
  static bool copy_left_at_exit = true;
  EXPECT_EQ(ExitCodeOf([] {
              platform::ExitProc = [] { copy_left_at_exit = fs::exists("KEEP.TMP"); };
              platform::ReplaceThroughCopy("KEEP.TXT", "KEEP.TMP", [](int copy_descriptor) {
                platform::TextFile copy("KEEP.TMP");
                copy.AttachNew(copy_descriptor);
                copy.WriteLine("half");
                copy.Close();
                platform::TextFile("KEEP.TXT").ReadLine();  // not open: 103
              });
            }),
            103);
  EXPECT_FALSE(copy_left_at_exit);
  EXPECT_EQ(ReadFileBytes("KEEP.TXT"), "old\r\n");
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"KEEP.TXT", "VESPERAL.LCK"}));
  EXPECT_TRUE(SharedLockIsFree());  // the next node does not wait for the failed one

  EXPECT_EQ(ExitCodeOf([] { platform::ReplaceThroughCopy("GONE.TXT", "GONE.TMP", [](int) {}); }),
            2);
  EXPECT_FALSE(fs::exists("GONE.TXT"));

  // Nested replacements in one directory do not wait for this process's own lock.
  platform::ReplaceThroughCopy(
      "NEW.TXT", "NEW.TMP",
      [](int copy_descriptor) {
        platform::ReplaceThroughCopy("KEEP.TXT", "KEEP.TMP", CopyWithSuffix("KEEP.TXT", "+"));
        EXPECT_EQ(ReadFileBytes("NEW.TXT"), "");
        platform::TextFile copy("NEW.TMP");
        copy.AttachNew(copy_descriptor);
        copy.WriteLine("created");
        copy.Close();
      },
      platform::MissingFile::Create);
  EXPECT_EQ(ReadFileBytes("NEW.TXT"), "created\r\n");
  EXPECT_EQ(ReadFileBytes("KEEP.TXT"), "old+\r\n");
}

// A process killed at any moment of its rewrites leaves the old file or the new one, whole.
TEST_F(FileReplacement, SigkillInTheMiddleOfARewriteLeavesAWholeFile) {
  const std::string version_a(64 * 1024, 'a');
  const std::string version_b(64 * 1024, 'b');
  for (int round = 0; round < 5; ++round) {
    WriteFileBytes("BIG.DAT", version_a);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (std::uint64_t n = 0;; ++n) {
        const std::string& next = (n % 2 == 0) ? version_b : version_a;
        ExitCodeOf([&next] {  // each rewrite with an empty exit chain
          platform::ReplaceThroughCopy("BIG.DAT", "BIG.TMP", [&next](int copy_descriptor) {
            platform::RecordFile copy("BIG.TMP", 1024);
            copy.AttachNew(copy_descriptor);
            for (std::size_t at = 0; at < next.size(); at += 1024)
              copy.Write(std::span(reinterpret_cast<const std::uint8_t*>(next.data() + at), 1024));
            copy.Close();
          });
        });
      }
    }
    // Let the child replace the file a few times (round-dependent), then kill it.
    struct stat first {};
    ::stat("BIG.DAT", &first);
    ino_t seen = first.st_ino;
    int changes = 0;
    bool child_alive = true;
    while (changes < 1 + round * 3 && child_alive) {
      child_alive = ::waitpid(child, nullptr, WNOHANG) == 0;
      struct stat now {};
      if (::stat("BIG.DAT", &now) == 0 && now.st_ino != seen) {
        seen = now.st_ino;
        ++changes;
      }
    }
    ASSERT_TRUE(child_alive) << "the rewriting child ended by itself";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::string left = ReadFileBytes("BIG.DAT");
    EXPECT_TRUE(left == version_a || left == version_b)
        << "round " << round << ": " << left.size() << " bytes";
  }
}

// Someone who may write into the directory keeps planting a link at the temporary name while
// the file is replaced: the link's target is never written, chowned or chmodded, and the
// replaced name never becomes a link.
TEST_F(FileReplacement, ALinkPlantedAtTheTemporaryNameDuringTheReplacementIsNeverFollowed) {
  WriteFileBytes("VICTIM.TXT", "not ours\r\n");
  fs::permissions("VICTIM.TXT", fs::perms::owner_read | fs::perms::owner_write);
  WriteFileBytes("SHARED.TXT", "a\r\n");
  fs::permissions("SHARED.TXT", fs::perms::all);
  pid_t planter = ::fork();
  ASSERT_GE(planter, 0);
  if (planter == 0) {
    for (long n = 0; n < 50'000'000; ++n) ::symlink("VICTIM.TXT", "SHARED.TMP");
    ::_exit(0);
  }
  std::string expected = "a\r\n";
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(ExitCodeOf([] {
                platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP",
                                             CopyWithSuffix("SHARED.TXT", "!"));
              }),
              0);
    expected.insert(expected.end() - 2, '!');
    ASSERT_FALSE(fs::is_symlink("SHARED.TXT")) << "round " << round;
  }
  ::kill(planter, SIGKILL);
  ::waitpid(planter, nullptr, 0);
  EXPECT_EQ(ReadFileBytes("VICTIM.TXT"), "not ours\r\n");
  EXPECT_EQ(fs::status("VICTIM.TXT").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(ReadFileBytes("SHARED.TXT"), expected);
}

// The copy is made durable before it takes the old name, and the directory after; a copy that
// cannot be made durable is no replacement.
TEST_F(FileReplacement, TheCopyIsSyncedBeforeTheRenameAndTheDirectoryAfter) {
  static std::vector<std::string> syncs;
  static bool sync_fails = false;
  platform::FileSync = [](int descriptor) {
    struct stat info {};
    ::fstat(descriptor, &info);
    std::string synced = "directory";
    if (!S_ISDIR(info.st_mode)) {
      synced.assign(static_cast<std::size_t>(info.st_size), '\0');
      ::pread(descriptor, synced.data(), synced.size(), 0);
    }
    syncs.push_back(synced + " while the file holds " + ReadFileBytes("SHARED.TXT"));
    if (!sync_fails) return ::fsync(descriptor);
    errno = EIO;
    return -1;
  };
  WriteFileBytes("SHARED.TXT", "a\r\n");
  platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP", CopyWithSuffix("SHARED.TXT", "!"));
  EXPECT_EQ(syncs, (std::vector<std::string>{"a!\r\n while the file holds a\r\n",
                                             "directory while the file holds a!\r\n"}));
  sync_fails = true;
  EXPECT_EQ(ExitCodeOf([] {
              platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP",
                                           CopyWithSuffix("SHARED.TXT", "?"));
            }),
            101);
  EXPECT_EQ(syncs.size(), 3u);
  EXPECT_EQ(ReadFileBytes("SHARED.TXT"), "a!\r\n");
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"SHARED.TXT", "VESPERAL.LCK"}));
}

// The lock file may be written by whoever may write into the directory, whatever the umask of
// the node that made it, so that nodes running as other users can take the lock too.
TEST_F(FileReplacement, TheLockFileIsWritableByWhoeverMayWriteTheDirectory) {
  WriteFileBytes("SHARED.TXT", "a\r\n");
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_all);
  mode_t umask_before = ::umask(077);
  platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP", CopyWithSuffix("SHARED.TXT", "!"));
  ::umask(umask_before);
  EXPECT_EQ(fs::status("VESPERAL.LCK").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::group_write | fs::perms::others_read);
  EXPECT_EQ(ReadFileBytes("SHARED.TXT"), "a!\r\n");
}

// Another node (another process, or another machine over NFSv4) holds the lock through the
// lock file: a replacement waits until it lets go, then goes ahead.
TEST_F(FileReplacement, AReplacementWaitsForTheLockFileHeldByAnotherProcess) {
  WriteFileBytes("SHARED.TXT", "a\r\n");
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int descriptor = ::open("VESPERAL.LCK", O_RDWR | O_CREAT, 0666);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    char byte = ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0 ? 'y' : 'n';
    ::write(ready[1], &byte, 1);
    ::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  pid_t node = ::fork();
  ASSERT_GE(node, 0);
  if (node == 0) {
    ::_exit(ExitCodeOf([] {
      platform::ReplaceThroughCopy("SHARED.TXT", "SHARED.TMP", CopyWithSuffix("SHARED.TXT", "!"));
    }));
  }
  bool waits = false;
  for (int poll = 0; poll < 10000 && !waits && ::waitpid(node, nullptr, WNOHANG) == 0; ++poll) {
    waits = tools::LockRequestWaitsOn("VESPERAL.LCK");
    if (!waits) ::usleep(1000);
  }
  EXPECT_TRUE(waits) << "the node did not wait for the lock";
  EXPECT_EQ(ReadFileBytes("SHARED.TXT"), "a\r\n");
  ::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(node, &status, 0);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFileBytes("SHARED.TXT"), "a!\r\n");
}

}  // namespace
