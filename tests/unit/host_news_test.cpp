// The host game's mail and news files as the forced marriage and the revival write them.

#include "church/host_news.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "church/marriage.h"
#include "church/reincarnation.h"
#include "host_fixture.h"
#include "lord_directory_fixture.h"
#include "platform/dos/dos_file.h"

namespace {

using lord_fixture::ExitCodeOf;
using tools::ReadFileBytes;
using tools::WriteFileBytes;

// The tests compare the whole file with this text plus the new entry, so a change to the existing
// lines shows up as well as a wrong entry.
const std::string OriginalNews =
    "`2  The Daily Happenings in the realm\r\n"
    "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";

church::PlayerRecord Named(const char* name) {
  church::PlayerRecord record;
  record.Name = name;
  return record;
}

// The directory member is built before SetUp runs, so the news file is written after the temporary
// directory exists.
class HostNews : public unit_test::HostFixture {
 protected:
  void SetUp() override { WriteFileBytes("LOGNOW.TXT", OriginalNews); }
  tools::TemporaryDirectory directory;
};

// The codes count towards the length: 2 characters, 32 blanks and seven groups of three make 55.
TEST_F(HostNews, SeparatorIsFiftyFiveCharactersOfHostCodes) {
  EXPECT_EQ(church::NewsSeparator(), "`.                                `2-`0=`2-`0=`2-`0=`2-");
  EXPECT_EQ(church::NewsSeparator().size(), 55u);
}

// The first record is the one who paid, the second the one who is married and gets the mail. The
// mail file's number is one below the player number: 3 gives MAIL2.DAT.
TEST_F(HostNews, ForcedMarriageWritesTheMailNoticeAndTheNewsEntry) {
  church::SendForcedMarriageNotice(Named("Borin Stonefist"), Named("Natalia"), 3);
  EXPECT_EQ(ReadFileBytes("MAIL2.DAT"),
            "  `%FORCED MARRIAGE!!\r\n"
            "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2\r\n"
            "  `0Borin Stonefist`2 has paid a huge some of money to marry you!\r\n"
            "  `2You're kinda' stuck for now...\r\n");
  EXPECT_EQ(ReadFileBytes("LOGNOW.TXT"),
            OriginalNews + "`2Natalia`0 was forced to marry `2Borin Stonefist`0!\r\n" +
                church::NewsSeparator() + "\r\n");
}

TEST_F(HostNews, AnExistingMailFileOfAnyCaseIsLeftAloneAndTheNewsStillWritten) {
  WriteFileBytes("mail0.dat", "old mail\r\n");
  church::SendForcedMarriageNotice(Named("Grimwald"), Named("Alice"), 1);
  EXPECT_EQ(ReadFileBytes("mail0.dat"), "old mail\r\n");
  // On a host file system that tells case apart, this shows that no second file was made beside
  // the lower-case one.
  EXPECT_FALSE(std::filesystem::exists("MAIL0.DAT"));
  EXPECT_EQ(ReadFileBytes("LOGNOW.TXT"), OriginalNews +
                                             "`2Alice`0 was forced to marry `2Grimwald`0!\r\n" +
                                             church::NewsSeparator() + "\r\n");
}

TEST_F(HostNews, CreateNewRefusesAFileThatExists) {
  WriteFileBytes("Mail5.Dat", "x");
  platform::TextFile mail("MAIL5.DAT");
  // The Try form returns the error code to the caller instead of ending the program, and the
  // refused file keeps its contents.
  EXPECT_EQ(mail.TryRewriteNew(), platform::dos_error::FileAlreadyExists);
  EXPECT_EQ(ReadFileBytes("Mail5.Dat"), "x");
  platform::TextFile fresh("MAIL6.DAT");
  EXPECT_EQ(fresh.TryRewriteNew(), 0);
  fresh.WriteLine("new");
  fresh.Close();
  EXPECT_EQ(ReadFileBytes("MAIL6.DAT"), "new\r\n");
}

// A full disk (here a file size limit that the writes cross) leaves every file whole: the news
// ends where it ended, with no half entry for the next one to be glued to, and no mail file is
// left empty or cut, so the player still gets the next notice.
TEST_F(HostNews, AFullDiskLeavesNoHalfEntryAndNoCutMailFile) {
  // The lowered limit lasts for the life of a process, so a child takes it and the parent stays
  // able to write. The child leaves through _exit, without running the rest of the test or the
  // exit handlers. Ignoring SIGXFSZ matters because its default action kills the process, while an
  // ignored one lets the write fail with an error.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit applies to each file by size. Twenty bytes of room are too few for the
    // 60-character news line, and the whole mail notice is longer than the limit too.
    rlimit limit{OriginalNews.size() + 20, OriginalNews.size() + 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int news = ExitCodeOf([] { church::AppendDailyNews({std::string(60, 'n'), "more"}); });
    int mail = ExitCodeOf(
        [] { church::SendForcedMarriageNotice(Named("Borin Stonefist"), Named("Natalia"), 3); });
    ::_exit(news == platform::dos_error::DiskWriteError
                ? (mail == platform::dos_error::DiskWriteError ? 0 : 2)
                : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the news append, 2: the mail did not fail with 101";
  EXPECT_EQ(ReadFileBytes("LOGNOW.TXT"), OriginalNews);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    entries.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before comparing. A MAIL2.DAT
  // left behind by the failed notice would appear in this list, and as an existing file it would
  // block the next notice.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"LOGNOW.TXT", "VESPERAL.LCK"}));

  // The same notice sent from the parent, which has no limit, must now succeed in full, the news
  // entry starting directly after the original text.
  church::SendForcedMarriageNotice(Named("Borin Stonefist"), Named("Natalia"), 3);
  EXPECT_EQ(ReadFileBytes("LOGNOW.TXT"),
            OriginalNews + "`2Natalia`0 was forced to marry `2Borin Stonefist`0!\r\n" +
                church::NewsSeparator() + "\r\n");
  // The first line is 21 characters and its line end 2, hence 23.
  EXPECT_EQ(ReadFileBytes("MAIL2.DAT").substr(0, 23), "  `%FORCED MARRIAGE!!\r\n");
}

TEST_F(HostNews, RevivalEntryNamesThePlayerBroughtBack) {
  church::AnnounceReincarnation(Named("Tobias the Meek"));
  EXPECT_EQ(ReadFileBytes("LOGNOW.TXT"),
            OriginalNews + "`2Tobias the Meek`0 was brought back from the dead!\r\n" +
                church::NewsSeparator() + "\r\n");
}

// Appending needs a news file that is already there: its absence ends the program with the DOS
// error, which ExitCodeOf hands back as a number.
TEST_F(HostNews, MissingNewsFileIsARunTimeErrorAndIsNotCreated) {
  std::filesystem::remove("LOGNOW.TXT");
  EXPECT_EQ(ExitCodeOf([] { church::AppendDailyNews({"line"}); }),
            platform::dos_error::FileNotFound);
  EXPECT_FALSE(std::filesystem::exists("LOGNOW.TXT"));
  // The mail notice is written before the news fails, and stays.
  EXPECT_EQ(
      ExitCodeOf([] { church::SendForcedMarriageNotice(Named("Borin"), Named("Natalia"), 3); }),
      platform::dos_error::FileNotFound);
  EXPECT_TRUE(std::filesystem::exists("MAIL2.DAT"));
}

}  // namespace
