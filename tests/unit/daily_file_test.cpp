// The visit's frame on a sample LORD directory: the current player from INFO.<node>, the day's
// flags from VESPERAL\VESPERAL.DAT and the write-back of all three files at the end.

#include "church/daily_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "church/player_file.h"
#include "door/guard.h"
#include "host_fixture.h"
#include "lord_directory_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/host/loop/clock.h"

namespace {

using lord_fixture::ExitCodeOf;
using lord_fixture::LocalScreenLines;
using tools::ReadFileBytes;
using tools::WriteFileBytes;

// Runs the load and save steps of a church visit on real files and checks what is left in memory
// and on disk. LoadCurrentPlayer chooses the player, LoadDailyFlags then finds its record by
// PlayerIndex, and SaveVisit writes the changed visit back, so the player must be set before the
// flags are loaded. Failures show up as exit codes and as lines on the local screen.
constexpr door::ClockTime Noon{12, 0, 0};

// Builds the bytes without using DailyRecord, so a wrong offset there cannot cancel itself out.
// The name is length-prefixed and may have at most 20 characters, since the day code starts at
// byte 21.
std::string Daily(const std::string& name, std::int16_t day_code, std::uint8_t candle,
                  std::uint8_t incense, std::uint8_t confessed) {
  std::string record(church::DailyRecordSize, '\0');
  record[0] = static_cast<char>(name.size());
  record.replace(1, name.size(), name);
  // Low byte first: 1231 is 0x04CF, so byte 21 holds 0xCF and byte 22 holds 0x04.
  record[21] = static_cast<char>(day_code & 0xFF);
  record[22] = static_cast<char>((day_code >> 8) & 0xFF);
  record[23] = static_cast<char>(candle);
  record[24] = static_cast<char>(incense);
  record[25] = static_cast<char>(confessed);
  return record;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class DailyFile : public unit_test::HostFixture {
 protected:
  // Clock and session start are both noon, so no time has passed and the minutes written back are
  // exactly 42 plus any adjustment. The visit takes the same date as today, so a record stamped
  // with today counts as current.
  void SetUp() override {
    door::SetGuardClock([] { return Noon; });
    door::Door.SessionStart = Noon;
    door::Door.TimeLimitMinutes = 42;
    platform::Date date = platform::GetDate();
    today = church::DayCodeOf(date.Month, date.Day);
    visit.Month = date.Month;
    visit.Day = date.Day;
  }

  void WriteInfo(const std::string& first_line) {
    WriteFileBytes("INFO.1", Lines({first_line, "2", "3", "4", "30", "Sysop", "7", "8", "0",
                                    "38400", "0", "FOSSIL"}));
  }

  lord_fixture::SampleLordDirectory directory;
  church::VisitState visit;
  std::int16_t today = 0;
};

TEST_F(DailyFile, DailyRecordsHoldTheDayCodeAndTheFlagsAtTheirOffsets) {
  EXPECT_EQ(church::DayCodeOf(12, 31), 1231);
  EXPECT_EQ(church::DayCodeOf(1, 1), 101);
  std::string bytes = Daily("Alice", 1231, 1, 0, 1);
  church::DailyRecord record =
      church::DailyRecord::FromBytes(std::span<const std::uint8_t, church::DailyRecordSize>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), church::DailyRecordSize));
  EXPECT_EQ(record.DayCode, 1231);
  EXPECT_EQ(record.CandleLit, 1);
  EXPECT_EQ(record.IncenseBurned, 0);
  EXPECT_EQ(record.Confessed, 1);
  record.IncenseBurned = 1;
  record.DayCode = 101;
  auto written = record.ToBytes();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data()), written.size()),
            Daily("Alice", 101, 1, 1, 1));
}

TEST_F(DailyFile, CurrentPlayerComesFromLineOneOfTheNodeInformation) {
  // Blanks around the number are tolerated, while text, an empty line and 70000, which does not
  // fit in 16 bits, fall back to player 0. Since "2 " runs just before "x3", an index left over
  // from it would show.
  struct Case {
    const char* line_1;
    std::int16_t index;
    const char* name;
  } cases[] = {{"4", 4, "Seraphine"}, {"  5", 5, "Tobias the Meek"},
               {"2 ", 2, "Natalia"},  {"x3", 0, "Alice"},
               {"", 0, "Alice"},      {"70000", 0, "Alice"}};
  for (const Case& c : cases) {
    WriteInfo(c.line_1);
    church::LoadCurrentPlayer(visit);
    EXPECT_EQ(visit.PlayerIndex, c.index) << c.line_1;
    EXPECT_EQ(visit.Player.Name.view(), c.name) << c.line_1;
  }
  WriteInfo("6");  // one past the last record
  // The sample has players 0 to 5, so 6 is a well-formed number without a record. That ends the
  // program instead of falling back to player 0.
  EXPECT_EQ(ExitCodeOf([this] { church::LoadCurrentPlayer(visit); }), 100);
}

TEST_F(DailyFile, AMissingNodeInformationIsToldAndEndsWithFileNotOpen) {
  std::filesystem::remove("INFO.1");
  EXPECT_EQ(ExitCodeOf([this] { church::LoadCurrentPlayer(visit); }), 103);
  EXPECT_EQ(LocalScreenLines(), (std::vector<std::string>{"INFO.1 is missing!!"}));
}

TEST_F(DailyFile, TodaysFlagsAreTakenAndAnotherDaysAreNot) {
  std::int16_t other_day = static_cast<std::int16_t>(today == 101 ? 102 : today - 1);
  WriteFileBytes("VESPERAL/VESPERAL.DAT", Daily("Alice", today, 1, 0, 1) +
                                              Daily("Borin", other_day, 1, 1, 1) +
                                              Daily("Natalia", 0, 1, 1, 1));
  // Index 0 has today's code, 1 another day's, 2 a zero code, and 5 lies past the end of the
  // three-record file. Only the first keeps its flags.
  struct Case {
    std::int16_t index;
    std::uint8_t candle, incense, confessed;
  } cases[] = {{0, 1, 0, 1}, {1, 0, 0, 0}, {2, 0, 0, 0}, {5, 0, 0, 0}};
  for (const Case& c : cases) {
    visit.PlayerIndex = c.index;
    // Starting from 1 makes each expected 0 prove that the load cleared the flag.
    visit.CandleLit = visit.IncenseBurned = visit.Confessed = 1;
    church::LoadDailyFlags(visit);
    EXPECT_EQ(visit.CandleLit, c.candle) << c.index;
    EXPECT_EQ(visit.IncenseBurned, c.incense) << c.index;
    EXPECT_EQ(visit.Confessed, c.confessed) << c.index;
  }
  EXPECT_TRUE(LocalScreenLines().empty());
}

// A daily file that is there but cannot be opened is told to the sysop like a missing one, and
// its failure ends the visit.
TEST_F(DailyFile, ADailyFileThatCannotBeOpenedIsToldAndEndsTheProgram) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int exit_code;
  } cases[] = {
      {"a directory in its place",
       [] {
         std::filesystem::remove("VESPERAL/VESPERAL.DAT");
         std::filesystem::create_directory("VESPERAL/VESPERAL.DAT");
       },
       platform::dos_error::AccessDenied},
      {"no church directory", [] { std::filesystem::remove_all("VESPERAL"); },
       platform::dos_error::PathNotFound},
  };
  for (const Case& c : cases) {
    test_support::ResetProgramAndHost();  // each case is a visit of its own
    SetUp();
    // The first case leaves a directory named VESPERAL.DAT, so the tree is removed before the
    // sample is made again.
    std::filesystem::remove_all("VESPERAL");
    tools::MakeSampleLord(directory.Path());
    c.spoil();
    visit.EnteredChurch = 1;
    EXPECT_EQ(ExitCodeOf([this] { church::LoadDailyFlags(visit); }), c.exit_code) << c.what;
    EXPECT_EQ(LocalScreenLines(), (std::vector<std::string>{"VESPERAL.DAT is missing!!!"}))
        << c.what;
  }
}

TEST_F(DailyFile, AVisitEndingOnTheTitleRewritesRecordAndMinutesButNotTheDailyFile) {
  // Lines seven and thirteen are longer than 80 characters, and saving cuts them to 80. The lines
  // after the twelfth must survive.
  WriteFileBytes("INFO.1", Lines({"5", "2", "3", "4", "30", "Sysop", std::string(100, 'L'), "8",
                                  "0", "38400", "0", "FOSSIL", std::string(81, 'M'), "last"}));
  std::string daily_before = ReadFileBytes("VESPERAL/VESPERAL.DAT");
  // Replacing the file with an identical copy would keep the bytes but change the inode, so both
  // are compared.
  struct stat daily_info {};
  ::stat("VESPERAL/VESPERAL.DAT", &daily_info);
  std::string players_before = ReadFileBytes("PLAYER.DAT");

  church::LoadCurrentPlayer(visit);
  visit.Player.Gold = 123;
  // EnteredChurch is not set in this test, so this flag must not reach the daily file.
  visit.CandleLit = 1;
  church::SaveVisit(visit);

  std::vector<church::PlayerRecord> players = tools::ReadPlayers("PLAYER.DAT");
  ASSERT_EQ(players.size(), 6u);
  EXPECT_EQ(players[5].Gold, 123);  // the last record, written last
  std::size_t last = 5 * church::PlayerRecordSize;
  EXPECT_EQ(ReadFileBytes("PLAYER.DAT").substr(0, last), players_before.substr(0, last));
  EXPECT_EQ(ReadFileBytes("INFO.1"),
            Lines({"5", "2", "3", "4", "42", "Sysop", std::string(80, 'L'), "8", "0", "38400", "0",
                   "FOSSIL", std::string(80, 'M'), "last"}));
  struct stat daily_after {};
  ::stat("VESPERAL/VESPERAL.DAT", &daily_after);
  EXPECT_EQ(ReadFileBytes("VESPERAL/VESPERAL.DAT"), daily_before);
  EXPECT_EQ(daily_after.st_ino, daily_info.st_ino);
  EXPECT_FALSE(std::filesystem::exists("INF.TMP"));
  EXPECT_FALSE(std::filesystem::exists("Player.TMP"));
}

TEST_F(DailyFile, AVisitInsideTheChurchStoresTodaysFlagsUnderTheName) {
  std::string daily_before = ReadFileBytes("VESPERAL/VESPERAL.DAT");
  WriteInfo("0");
  church::LoadCurrentPlayer(visit);
  visit.EnteredChurch = 1;
  church::LoadDailyFlags(visit);
  visit.IncenseBurned = 1;
  // 42 - 50 gives -8, and the negative value is written as it is, not raised to zero.
  door::Door.TimeAdjustMinutes = -50;
  church::SaveVisit(visit);
  std::string daily = ReadFileBytes("VESPERAL/VESPERAL.DAT");
  EXPECT_EQ(daily.substr(0, church::DailyRecordSize), Daily("Alice", today, 0, 1, 0));
  EXPECT_EQ(daily.substr(church::DailyRecordSize), daily_before.substr(church::DailyRecordSize));
  EXPECT_EQ(ReadFileBytes("INFO.1").substr(0, 16), Lines({"0", "2", "3", "4", "-8"}));
  EXPECT_FALSE(std::filesystem::exists("VESPERAL/VESPERAL.TMP"));
}

TEST_F(DailyFile, AMissingDailyFileOrRecordIsCreatedBlank) {
  std::filesystem::remove("VESPERAL/VESPERAL.DAT");
  WriteInfo("2");
  church::LoadCurrentPlayer(visit);
  visit.EnteredChurch = 1;
  // Unlike a file that cannot be opened, a missing one is only reported: the load returns with the
  // flags at 0.
  church::LoadDailyFlags(visit);
  EXPECT_EQ(LocalScreenLines(), (std::vector<std::string>{"VESPERAL.DAT is missing!!!"}));
  EXPECT_EQ(visit.CandleLit + visit.IncenseBurned + visit.Confessed, 0);
  visit.Confessed = 1;
  church::SaveVisit(visit);
  std::string blank = Daily("", 0, 0, 0, 0);
  // Player 2 needs records 0 and 1 before it, so these are filled with zeros. The new record gets
  // today's code and the flags but an empty name.
  EXPECT_EQ(ReadFileBytes("VESPERAL/VESPERAL.DAT"), blank + blank + Daily("", today, 0, 0, 1));

  // A later player beyond the end extends the file; the records before stay.
  WriteInfo("4");
  church::LoadCurrentPlayer(visit);
  // Confessed is still 1 from the player before. Record 4 does not exist yet, and this load has to
  // clear the flag or it would be saved for the wrong player.
  church::LoadDailyFlags(visit);
  visit.CandleLit = 1;
  church::SaveVisit(visit);
  EXPECT_EQ(ReadFileBytes("VESPERAL/VESPERAL.DAT"),
            blank + blank + Daily("", today, 0, 0, 1) + blank + Daily("", today, 1, 0, 0));
}

}  // namespace
