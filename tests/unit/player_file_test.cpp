// The host game's PLAYER.DAT as the church reads, replaces, searches and divorces it, on a
// sample LORD directory.

#include "church/player_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "lord_directory_fixture.h"

namespace {

using lord_fixture::ExitCodeOf;
using tools::ReadFileBytes;

// The index counts from 0, while ReplacePlayerRecord takes a number that counts from 1: index 3
// here is record number 4 there.
std::string RecordBytesOf(const std::string& file, std::size_t index) {
  return file.substr(index * church::PlayerRecordSize, church::PlayerRecordSize);
}

class PlayerFile : public unit_test::HostFixture {
 protected:
  // The directory has to be declared before the copy of the file. Members are initialised in this
  // order, and PLAYER.DAT is opened by a relative name that is only found once the sample
  // directory is the current one.
  lord_fixture::SampleLordDirectory directory;
  std::string original = ReadFileBytes("PLAYER.DAT");
};

TEST_F(PlayerFile, ARecordWrittenBackDiffersOnlyInTheChurchsFields) {
  // Reading takes an index from 0 and replacing a number from 1, so 3 here and 4 below both mean
  // Grimwald.
  church::PlayerRecord record = church::ReadPlayerRecord(3);
  EXPECT_EQ(record.Name.view(), "Grimwald");
  // Nearly every byte written is different, so two fields exchanged, a field at the wrong offset
  // or a wrong byte order shows up in the comparison.
  record.ForfeitValue = 0x0102;
  record.Gold = -2;
  record.Defense = 0x0304;
  record.Strength = 0x0506;
  record.Charm = 0x0708;
  record.ForfeitName = "None";
  record.ForfeitNumber = 0x090A;
  record.DeadFlag = 0x0B;
  record.Sex = 0x0C;
  record.SpouseLink = -1;
  record.SpouseIndex = 0x0D0E;
  church::ReplacePlayerRecord(record, 4);

  std::string now = ReadFileBytes("PLAYER.DAT");
  ASSERT_EQ(now.size(), original.size());
  std::string before = RecordBytesOf(original, 3);
  // The expected record starts as the original bytes, and only the fields set above are patched
  // in. Any byte of the record that the church does not model must therefore come through the
  // round trip unchanged.
  std::string expected = before;
  // The offset is passed by value and counts up in the lambda's own copy, so each call writes its
  // bytes one after another from the given place.
  auto put = [&](std::size_t offset, std::initializer_list<int> bytes) {
    for (int b : bytes) expected[offset++] = static_cast<char>(b);
  };
  // Numbers are stored low byte first: 0x0102 becomes 02 01, and the Gold of -2 on the next line
  // becomes FE FF FF FF, a 32-bit two's complement number.
  put(72, {0x02, 0x01});
  put(109, {0xFE, 0xFF, 0xFF, 0xFF});
  // Three 16-bit fields lie side by side from offset 117: Defense, Strength and Charm.
  put(117, {0x04, 0x03, 0x06, 0x05, 0x08, 0x07});
  // The text is stored as a length byte, 4, followed by its characters.
  put(131, {4, 'N', 'o', 'n', 'e'});  // the bytes after the text stay as they were
  put(152, {0x0A, 0x09, 0x0B});
  put(162, {0x0C});
  put(208, {0xFF, 0xFF});
  put(221, {0x0E, 0x0D});
  EXPECT_EQ(RecordBytesOf(now, 3), expected);
  for (std::size_t i : {0, 1, 2, 4, 5})
    EXPECT_EQ(RecordBytesOf(now, i), RecordBytesOf(original, i));
}

TEST_F(PlayerFile, ReplacesTheFirstAndTheLastRecord) {
  // The first record has nothing before it to copy and the last nothing after it, which are the
  // edges of a replacement that carries the other records over.
  for (std::uint16_t number : {1, 6}) {
    church::PlayerRecord record = church::ReadPlayerRecord(static_cast<std::int16_t>(number - 1));
    record.Gold += 1000;
    church::ReplacePlayerRecord(record, number);
  }
  std::vector<church::PlayerRecord> players = tools::ReadPlayers("PLAYER.DAT");
  ASSERT_EQ(players.size(), 6u);
  EXPECT_EQ(players[0].Gold, 251000);
  EXPECT_EQ(players[5].Gold, 1001);
  std::string now = ReadFileBytes("PLAYER.DAT");
  // The four records between the two must be the same byte for byte, after having been through two
  // replacements.
  EXPECT_EQ(now.substr(church::PlayerRecordSize, 4 * church::PlayerRecordSize),
            original.substr(church::PlayerRecordSize, 4 * church::PlayerRecordSize));
  EXPECT_FALSE(std::filesystem::exists("Player.TMP"));
}

TEST_F(PlayerFile, RecordsBeyondTheEndAndAMissingFileEndTheProgram) {
  // The sample file holds six records, so index 6 is the first one past the end; for a
  // replacement, which counts from 1, that is number 7. Reading outside the file ends the program
  // with code 100, a missing file with code 2.
  EXPECT_EQ(ExitCodeOf([] { church::ReadPlayerRecord(6); }), 100);
  EXPECT_EQ(ExitCodeOf([] { church::ReadPlayerRecord(-1); }), 100);
  EXPECT_EQ(ExitCodeOf([] { church::ReplacePlayerRecord(church::PlayerRecord{}, 7); }), 100);
  EXPECT_EQ(ReadFileBytes("PLAYER.DAT"), original);  // the failed copy replaced nothing
  std::filesystem::remove("PLAYER.DAT");
  EXPECT_EQ(ExitCodeOf([] { church::ReadPlayerRecord(0); }), 2);
}

TEST_F(PlayerFile, RewriteHandsEveryRecordToTheEditInFileOrder) {
  std::vector<std::string> seen;
  // The edit gets the record by reference, and what it changes there is what goes into the file.
  // Only a Gold of 0 is touched, so Tobias keeps his 1 while Natalia and Seraphine get 77.
  church::RewritePlayerFile([&](church::PlayerRecord& record) {
    seen.push_back(record.Name.str());
    if (record.Gold == 0) record.Gold = 77;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"Alice", "Borin Stonefist", "Natalia", "Grimwald",
                                            "Seraphine", "Tobias the Meek"}));
  std::vector<church::PlayerRecord> players = tools::ReadPlayers("PLAYER.DAT");
  EXPECT_EQ(players[2].Gold, 77);
  EXPECT_EQ(players[4].Gold, 77);
  EXPECT_EQ(players[5].Gold, 1);
}

// Several processes replacing their own record of PLAYER.DAT in a tight loop: every change is
// kept (no node's copy overwrites another's) and no record is torn.
TEST_F(PlayerFile, ConcurrentReplacementsLoseNoChange) {
  constexpr int Writers = 3;
  constexpr int Rounds = 60;
  std::vector<pid_t> children;
  for (int writer = 0; writer < Writers; ++writer) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit as soon as its rounds are done. If it returned into the test,
    // it would fork writers of its own and run the fixture's destructors on the directory that the
    // parent and the other writers still use.
    if (child == 0) {
      int code = ExitCodeOf([writer] {
        for (int round = 1; round <= Rounds; ++round) {
          church::PlayerRecord record = church::ReadPlayerRecord(static_cast<std::int16_t>(writer));
          record.Charm = static_cast<std::uint16_t>(round);
          // The amount names both writer and round: writer 2 ends on 2000060 in round 60. A value
          // from another writer or an earlier round is thus recognisable in the final file.
          record.Gold = writer * 1000000 + round;
          church::ReplacePlayerRecord(record, static_cast<std::uint16_t>(writer + 1));
        }
      });
      ::_exit(code);
    }
    children.push_back(child);
  }
  // All writers must have ended before the file is read. EXPECT is used in this loop so that one
  // failed child does not keep the others from being waited for.
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string now = ReadFileBytes("PLAYER.DAT");
  ASSERT_EQ(now.size(), original.size());
  for (int writer = 0; writer < Writers; ++writer) {
    // The expected record is built from the original bytes with the values of the last round put
    // in. Comparing it whole finds a mixture of two writes as well as a lost one.
    church::PlayerRecord expected =
        church::PlayerRecord::FromBytes(std::span<const std::uint8_t, church::PlayerRecordSize>(
            reinterpret_cast<const std::uint8_t*>(original.data()) +
                writer * church::PlayerRecordSize,
            church::PlayerRecordSize));
    expected.Charm = Rounds;
    expected.Gold = writer * 1000000 + Rounds;
    auto bytes = expected.ToBytes();
    EXPECT_EQ(RecordBytesOf(now, static_cast<std::size_t>(writer)),
              std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  for (std::size_t i = Writers; i < 6; ++i)
    EXPECT_EQ(RecordBytesOf(now, i), RecordBytesOf(original, i));
}

class PlayerSearch : public PlayerFile {
 protected:
  std::string ReceivedText() const { return line.ReceivedText(); }

  lord_fixture::MemoryCaller line;
  // The channel itself was handed to SetComChannel; this is a plain pointer to it. It is taken
  // from the member above, which must therefore stay declared first.
  platform::MemoryChannel* caller = line.Channel();
};

TEST_F(PlayerSearch, OffersEveryMatchInFileOrderUntilOneIsConfirmed) {
  // The first three keys are the search, ended by Enter; n then passes over Alice and y takes
  // Natalia. The match ignores case and may lie anywhere in the name, as in Natalia.
  caller->Type("al\rny");
  church::FoundPlayer found = church::FindPlayerByName();
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Number, 3);
  EXPECT_EQ(found.Record.Name.view(), "Natalia");
  EXPECT_EQ(ReceivedText(), "  Whom : al\r\n\r\n  Alice ?\r\n  Natalia ?\r\n");
  EXPECT_EQ(caller->Sent.substr(0, 7), "\x1b[1;36m");  // the prompt in light cyan
}

TEST_F(PlayerSearch, NobodyConfirmedOrAnEmptySearchFindsNobody) {
  caller->Type("e\rnnxn");  // four names hold an E; any key but Y passes on
  church::FoundPlayer found = church::FindPlayerByName();
  EXPECT_FALSE(found.Found);
  // Number is 6 although nobody was chosen, so it means nothing until Found has been checked.
  EXPECT_EQ(found.Number, 6);
  EXPECT_EQ(ReceivedText(),
            "  Whom : e\r\n\r\n  Alice ?\r\n  Borin Stonefist ?\r\n  Seraphine ?\r\n"
            "  Tobias the Meek ?\r\n");

  caller->Sent.clear();
  caller->Type("\r");
  found = church::FindPlayerByName();
  EXPECT_FALSE(found.Found);
  EXPECT_EQ(ReceivedText(), "  Whom : \r\n\r\n");
}

// A file of more players than the 16-bit spouse fields can name: the search offers no player
// past record 32768, so no service can write to a record the number wrapped round to.
TEST_F(PlayerSearch, PlayersPastTheLastNumberTheSpouseFieldsHoldAreNotOffered) {
  // Seeking past the end and writing there makes the file longer, and the gap reads as zero bytes.
  // Mode "r+b" keeps the six sample players in place, where "wb" would empty the file.
  auto put = [](std::size_t number, const char* name) {
    church::PlayerRecord record = tools::MakePlayerRecord({.Name = name}, 0);
    auto bytes = record.ToBytes();
    std::FILE* file = std::fopen("PLAYER.DAT", "r+b");
    std::fseek(file, static_cast<long>((number - 1) * church::PlayerRecordSize), SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  // The spouse fields hold an index from 0 in 16 signed bits. Number 32768 is index 32767, the
  // highest that fits; number 32769 would already need 32768.
  put(32768, "Yonder Near");
  put(32769, "Yonder Far");
  // The number is 65542, and 65542 - 65536 = 6, so in 16 bits it would point at Tobias.
  put(65536 + 6, "Yonder Farthest");  // record 6 once the number wraps
  caller->Type("yonder\rn");
  church::FoundPlayer found = church::FindPlayerByName();
  EXPECT_FALSE(found.Found);
  EXPECT_EQ(ReceivedText(), "  Whom : yonder\r\n\r\n  Yonder Near ?\r\n");

  caller->Sent.clear();
  caller->Type("yonder\ry");
  found = church::FindPlayerByName();
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Number, 32768);
}

TEST_F(PlayerSearch, DivorceClearsThePartnersSpouseFieldsInTheFile) {
  // The argument is an index from 0, so 4 is the fifth player, Seraphine. The fields of a divorced
  // player both hold -1, not 0, because 0 is the index of the first player.
  church::DivorcePartner(4);
  EXPECT_EQ(ReceivedText(), "  \"You have divorced Seraphine!\r\n\r\n");
  std::vector<church::PlayerRecord> players = tools::ReadPlayers("PLAYER.DAT");
  EXPECT_EQ(players[4].SpouseLink, -1);
  EXPECT_EQ(players[4].SpouseIndex, -1);
  EXPECT_EQ(players[3].SpouseIndex, 4);  // the other side is not the church's business here
}

}  // namespace
