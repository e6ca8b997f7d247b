// The church's services played by a caller in a temporary LORD directory: what the caller's
// screen shows, and the host files and the daily file byte for byte afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "platform/host/loop/clock.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using tools::ReadFileBytes;

// ExpectNews builds on this text, so the sample's LOGNOW.TXT must hold exactly these bytes before
// the visit. Its second line is Separator with its line end, as the news file ends with a
// separator before and after each entry.
const std::string OriginalNews =
    "`2  The Daily Happenings in the realm\r\n"
    "`.                                `2-`0=`2-`0=`2-`0=`2-\r\n";
// Held without a line end, because ExpectNews adds the CR LF itself.
const std::string Separator = "`.                                `2-`0=`2-`0=`2-`0=`2-";

// 38 pairs of two characters make the 76 columns of the rule in row 1 of the service screens.
std::string Rule76() {
  std::string rule;
  for (int i = 0; i < 38; ++i) rule += "-=";
  return rule;
}

// Sample players: 0 Alice (F, 250000), 1 Borin Stonefist (M, 100000000), 2 Natalia (F, 0,
// dead), 3 Grimwald (M, married to 4), 4 Seraphine (F, 0, married to 3), 5 Tobias the Meek (M,
// 1 gold, dead).
using Edit = std::function<void(std::vector<church::PlayerRecord>&)>;

// One row of the caller's screen and the colour of its first non-blank character.
struct Row {
  // An empty text stands for a blank row; ExpectRows then leaves the colour alone.
  std::string Text;
  int Colour = -1;  // -1: not checked
};

// A marriage or a revival that ends before anything is paid or written.
struct Refusal {
  // Shown by SCOPED_TRACE, so that a failure inside the shared helper names its case.
  const char* Name;
  // Index into the sample's players; it chooses both whose gold is set and who visits.
  int Player;
  std::int32_t Gold;  // the player's gold
  // Sent in one go with the service's letter. "Natalia\ryy" types the name, accepts the player
  // offered and agrees to pay; an empty string is for a refusal that comes before any question.
  const char* Keys;   // after M
  // The whole row must equal this. Where the door ends the service without a word it is empty, and
  // the row is expected to be blank.
  const char* Answer;
  // Counted from 0. The key prompt is expected two rows further down, so the row also fixes where
  // the screen ends.
  int AnswerRow;
  // Left at -1 by the cases with an empty answer, since a blank row has no text whose colour could
  // be checked.
  int AnswerColour = -1;
};

// Runs one visit at a time. A test first changes `sample` and `prepare`, then calls Enter, which
// starts the door with them; Type drives the dialogue and Leave ends it. The Expect helpers
// compare the screen and the files with what the sample leads one to expect. File checks before
// Leave see what a service writes at once, those after it also the visitor's own record, which is
// written at the end. A loop that plays several visits in one test must reset `sample` itself,
// because the fixture is new only for each test.
class ServiceVisit : public ::testing::Test {
 protected:
  // Starts the visit of `player_index` and enters the church.
  void Enter(int player_index) {
    // Stored in the member before it is copied into the options, so changes to `sample` after
    // Enter no longer reach the door but would still alter what ExpectedPlayers computes.
    sample.PlayerIndex = player_index;
    e2e::SessionOptions options;
    options.Lord = sample;
    options.Prepare = prepare;
    // In a loop this replaces the session of the case before. The new one is fully built before
    // the old one is destroyed, and from here on At() points into the new directory.
    session = std::make_unique<e2e::DoorSession>(options);
    // ASSERT_TRUE returns from the enclosing function without a value, so Enter, Type and Leave
    // have to stay void.
    ASSERT_TRUE(session->WaitCallerText("Instead..."));
    Type("f", "Out Of Here!!");
  }
  // Types keys and waits for what the door answers.
  void Type(const std::string& keys, const std::string& answer) {
    // Taken before the keys go out: the door may answer at once, and a mark set afterwards could
    // lie behind part of that answer.
    mark_ = session->CallerBytes().size();
    session->SendCaller(keys);
    ASSERT_TRUE(session->WaitCallerText(answer)) << "after " << keys;
  }
  // Leaves the church and ends the visit.
  void Leave() {
    Type("g", "Press any key to continue...");
    // Sent directly rather than through Type, since no further text is awaited, only the end of
    // the door.
    session->SendCaller(" ");
    ASSERT_EQ(session->WaitExit(), 0);
  }

  // Needs a session, so it works only after Enter. A `prepare` function uses the directory it is
  // handed instead.
  fs::path At(const char* name) const { return session->Dir() / name; }

  // The player file as the sample made it, with `edit` applied.
  std::string ExpectedPlayers(const Edit& edit = {}) const {
    // Rebuilt from `sample`, not read from disk. Gold set in the sample is therefore included,
    // while anything `prepare` wrote into the file is not and has to come in through `edit`.
    std::vector<church::PlayerRecord> players;
    for (std::size_t i = 0; i < sample.Players.size(); ++i)
      players.push_back(tools::MakePlayerRecord(sample.Players[i], static_cast<int>(i)));
    // Calling an empty std::function throws, and the default `{}` means that no record changes.
    if (edit) edit(players);
    std::string bytes;
    for (const church::PlayerRecord& record : players) {
      auto raw = record.ToBytes();
      bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
    }
    return bytes;
  }
  // PLAYER.DAT byte for byte; a difference is told by record and offsets.
  void ExpectPlayers(const Edit& edit = {}) {
    std::string actual = ReadFileBytes(At("PLAYER.DAT"));
    std::string expected = ExpectedPlayers(edit);
    // Has to stop here on a difference, because the loop below indexes both strings by the length
    // of the actual one.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t at = 0; at < actual.size(); at += church::PlayerRecordSize) {
      // Collects the offsets within the record that differ. A wrong lowest byte of the gold, for
      // instance, is reported as " 109", which can be looked up in the record's layout.
      std::string offsets;
      for (std::size_t i = 0; i < church::PlayerRecordSize; ++i)
        if (actual[at + i] != expected[at + i]) offsets.append(" ").append(std::to_string(i));
      EXPECT_EQ(offsets, "") << "record " << at / church::PlayerRecordSize << " differs at";
    }
  }
  void ExpectNews(const std::vector<std::string>& entries) {
    // The whole file is compared, so the order of the entries counts and an extra one fails. One
    // entry gives four lines: the two original ones, the entry and its separator. An empty list
    // demands an untouched file.
    std::string news = OriginalNews;
    for (const std::string& entry : entries) news += entry + "\r\n" + Separator + "\r\n";
    EXPECT_EQ(ReadFileBytes(At("LOGNOW.TXT")), news);
  }

  // The rows from `first` on read as `rows`, each with its colour.
  void ExpectRows(int first, const std::vector<Row>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int row = first + static_cast<int>(i);
      std::string text = session->CallerRow(row);
      EXPECT_EQ(text, rows[i].Text) << "row " << row;
      // The test for an empty row also protects the next line, where find_first_not_of would find
      // nothing and give no usable column.
      if (rows[i].Colour < 0 || text.empty()) continue;
      // Only this one cell is checked; for "  Whom : Natalia" it is column 2. Rows that change
      // colour midway need ExpectColour as well.
      int col = static_cast<int>(text.find_first_not_of(' '));
      EXPECT_EQ(session->CallerCell(row, col).fg, rows[i].Colour) << "row " << row;
    }
  }
  // The characters of one row from `col` on have the colour `colour`.
  void ExpectColour(int row, int col, std::size_t length, int colour) {
    for (std::size_t i = 0; i < length; ++i)
      EXPECT_EQ(session->CallerCell(row, col + static_cast<int>(i)).fg, colour)
          << "row " << row << " col " << col + static_cast<int>(i);
  }
  // The opening of every service screen.
  void ExpectHeading(const std::string& heading, const std::string& first,
                     const std::string& second) {
    // Fills rows 0 to 5, so a service's own text begins at row 6, where the tests go on with
    // ExpectRows.
    ExpectRows(0, {{heading, 2}, {Rule76(), 5}, {""}, {first, 11}, {second, 11}, {""}});
  }

  // The service of `service_key` refused as the case says; the player file is as it was.
  void PlayRefusal(char service_key, const Refusal& c) {
    // Starts from a fresh sample, since the callers loop over cases and the gold of the previous
    // one would otherwise stay.
    sample = e2e::CallerLord();
    sample.Players[static_cast<std::size_t>(c.Player)].Gold = c.Gold;
    Enter(c.Player);
    // All keys arrive together and the door takes them one question after the other, so only the
    // final prompt is awaited.
    Type(std::string(1, service_key) + c.Keys, "Press any key to continue...");
    EXPECT_EQ(session->CallerRow(c.AnswerRow), c.Answer);
    EXPECT_EQ(session->CallerRow(c.AnswerRow + 2), "  Press any key to continue...");
    if (c.AnswerColour >= 0) {
      EXPECT_EQ(session->CallerCell(c.AnswerRow, 2).fg, c.AnswerColour);
    }
    Type(" ", "Out Of Here!!");
    Leave();
    // Runs after Leave, so it also covers the visitor's record as written back at the end: the
    // gold must still be the case's amount.
    ExpectPlayers();
  }

  // What the caller received after the keys typed last.
  std::string SinceLastKeys() { return session->CallerBytes().substr(mark_); }

  // Read twice: by Enter to set up the directory and by ExpectedPlayers to compute the result.
  // Changes belong before Enter.
  tools::SampleLord sample = e2e::CallerLord();
  // Handed to the session by Enter to alter the directory before the door starts. Empty means that
  // the sample files stay as made. What it captures by reference must live until Enter has
  // returned.
  std::function<void(const fs::path&)> prepare;
  std::unique_ptr<e2e::DoorSession> session;

 private:
  // Length of the caller's bytes when Type last sent something. Keys sent straight through the
  // session do not move it.
  std::size_t mark_ = 0;
};

// ---- Marriage and divorce ----

const std::string MarriageFirst =
    "  You are ushered into a back room...  A cloaked figure in a red robe looks";

// Borin (index 1) names Natalia (index 2) and pays: rows 6 to 17 of the marriage screen.
TEST_F(ServiceVisit, MarriageWithExactlyThePriceMarriesBothAndTellsEverybody) {
  Enter(1);
  Type("m", "Whom :");
  ExpectHeading("  Duskhaven Church ---> Get Married", MarriageFirst,
                "  at you for a moment and then raises his hands.");
  Type("Natalia\r", "Natalia ?");
  Type("y", "Pay it?");
  // Neither key answers the question, so there is nothing to wait for. The row "  Pay it?" checked
  // below shows that they are not echoed either, and the capital Y that follows still pays.
  session->SendCaller("xq");
  Type("Y", "Press any key to continue...");
  ExpectRows(6, {{"  \"Who do you desire?\"", 5},
                 {""},
                 {"  Whom : Natalia", 11},
                 {""},
                 {"  Natalia ?", 11},
                 {""},
                 {"  \"That will cost you 100000000 in gold...\"", 5},
                 {""},
                 {"  Pay it?", 11},
                 {""},
                 {"  \"Natalia has been notified of your marriage...\"", 5},
                 {""},
                 {"  Press any key to continue...", 3}});
  // ExpectRows saw only the first character of row 12. The price starts at column 22, after two
  // blanks, the quote and the 19 characters of "That will cost you "; its 9 digits are green, and
  // from column 32 "in gold..." is magenta again.
  ExpectColour(12, 22, 9, 2);
  ExpectColour(12, 32, 10, 5);

  // The other player is married and alive at once; the payer only at the end of the visit.
  ExpectPlayers([](auto& players) {
    players[2].DeadFlag = 0;
    players[2].SpouseLink = players[2].SpouseIndex = 1;
  });
  // The number in the file's name is Natalia's index. Letter and news are read before Leave, so
  // both must be written by the marriage itself and not at the end of the visit.
  EXPECT_EQ(ReadFileBytes(At("MAIL2.DAT")),
            "  `%FORCED MARRIAGE!!\r\n"
            "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2\r\n"
            "  `0Borin Stonefist`2 has paid a huge some of money to marry you!\r\n"
            "  `2You're kinda' stuck for now...\r\n");
  ExpectNews({"`2Natalia`0 was forced to marry `2Borin Stonefist`0!"});

  Type(" ", "Out Of Here!!");
  Leave();
  // Now Borin's own record has followed: 100000000 less the price of 100000000 leaves 0, and the
  // two records point at each other.
  ExpectPlayers([](auto& players) {
    players[1].Gold = 0;
    players[1].SpouseLink = players[1].SpouseIndex = 2;
    players[2].DeadFlag = 0;
    players[2].SpouseLink = players[2].SpouseIndex = 1;
  });
}

// Records of random bytes (only the fields the visit reads hold sample values, and every
// ForfeitName length byte lies above its capacity of 20) come back byte for byte after an
// offering and a marriage, except for the fields those services set.
TEST_F(ServiceVisit, EveryByteTheChurchDoesNotSetSurvivesAnOfferingAndAMarriage) {
  // Byte offsets within a player record. The test works on raw bytes because going through
  // PlayerRecord could hide a byte that the conversion itself alters.
  constexpr std::size_t GoldAt = 109, DeadAt = 154, SexAt = 162, LinkAt = 208, IndexAt = 221;
  constexpr std::size_t ForfeitNameAt = 131;
  sample.Players[1].Gold = 100001000;  // Borin: an offering of 1000, then the marriage's price
  std::string before;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(20261224);
  for (std::size_t i = 0; i < sample.Players.size(); ++i) {
    auto set = tools::MakePlayerRecord(sample.Players[i], static_cast<int>(i)).ToBytes();
    std::array<std::uint8_t, church::PlayerRecordSize> bytes{};
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // Copies a field of the valid record over the random bytes at the same place.
    auto keep = [&](std::size_t at, std::size_t width) {
      std::copy_n(set.begin() + static_cast<std::ptrdiff_t>(at), width,
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // The length byte and the characters of the name only. The rest of the name field stays
    // random, so a door that tidied up the unused tail would be caught.
    keep(0, 1 + sample.Players[i].Name.size());
    for (auto [at, width] :
         {std::pair{GoldAt, 4}, {DeadAt, 1}, {SexAt, 1}, {LinkAt, 2}, {IndexAt, 2}})
      keep(at, static_cast<std::size_t>(width));
    // The remainder runs from 0 to 234, which gives 21 to 255: above the capacity, yet still one
    // byte.
    bytes[ForfeitNameAt] = static_cast<std::uint8_t>(21 + random() % 235);
    before.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  // Replaces the sample's PLAYER.DAT. From here on ExpectPlayers would compare with the wrong
  // records, so the test builds its own expectation from `before`.
  prepare = [&](const fs::path& directory) {
    tools::WriteFileBytes(directory / "PLAYER.DAT", before);
  };
  Enter(1);
  Type("o", "Amount to give :");
  Type("1000\r", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Type("m", "Whom :");
  Type("Natalia\r", "Natalia ?");
  Type("y", "Pay it?");
  Type("Y", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Leave();

  std::string after = ReadFileBytes(At("PLAYER.DAT"));
  ASSERT_EQ(after.size(), before.size());
  // The fields set: the payer's gold and spouse, the gifts, the partner's life and spouse.
  std::string expected = before;
  // Writes the value with its lowest byte first: 1000 in 4 bytes becomes E8 03 00 00.
  auto put = [&](int player, std::size_t at, std::int64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      expected[static_cast<std::size_t>(player) * church::PlayerRecordSize + at + i] =
          static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // 100001000 less the offering of 1000 and the price of 100000000 leaves 0.
  put(1, GoldAt, 0, 4);
  put(1, LinkAt, 2, 2);
  put(1, IndexAt, 2, 2);
  // The offering goes in full to each player without gold, here Natalia and, below, Seraphine.
  // Tobias owns 1 gold piece, so his record must not change.
  put(2, GoldAt, 1000, 4);
  put(2, DeadAt, 0, 1);
  put(2, LinkAt, 1, 2);
  put(2, IndexAt, 1, 2);
  put(4, GoldAt, 1000, 4);
  for (std::size_t at = 0; at < after.size(); at += church::PlayerRecordSize) {
    std::string offsets;
    for (std::size_t i = 0; i < church::PlayerRecordSize; ++i)
      if (after[at + i] != expected[at + i]) offsets += " " + std::to_string(i);
    EXPECT_EQ(offsets, "") << "record " << at / church::PlayerRecordSize << " differs at";
  }
}

TEST_F(ServiceVisit, AnExistingMailFileIsLeftAloneAndTheNewsStillWritten) {
  Enter(1);
  // Written while the door is already running: the letter only has to be there when the marriage
  // takes place.
  tools::WriteFileBytes(At("MAIL2.DAT"), "`2An older letter\r\n");
  Type("m", "Whom :");
  Type("natalia\r", "Natalia ?");
  Type("y", "Pay it?");
  // The caller is told of the notice here too, although the older letter stays the only one in the
  // file.
  Type("y", "has been notified of your marriage");
  EXPECT_EQ(ReadFileBytes(At("MAIL2.DAT")), "`2An older letter\r\n");
  ExpectNews({"`2Natalia`0 was forced to marry `2Borin Stonefist`0!"});
  Type(" ", "Out Of Here!!");
  Leave();
}

TEST_F(ServiceVisit, MarriageRefusalsChangeNothing) {
  // The gold is ample in all cases but the first, which is one short of the price, so each later
  // refusal must have its own cause. "Borin" makes the caller find himself, which the check of the
  // sexes turns down; "zzz" matches nobody; Grimwald is refused before he is asked for a name.
  for (const Refusal& c : {
           Refusal{"one gold piece short", 1, 99999999, "Natalia\ryy", "  Not enought gold...", 16,
                   2},
           Refusal{"N at Pay it", 1, 100000000, "Natalia\ryn", "", 15},
           Refusal{"same sex", 1, 100000000, "Grim\ry",
                   "  \"We do not condone homosexual marriages here!", 12, 5},
           Refusal{"naming oneself", 1, 100000000, "Borin\ry",
                   "  \"We do not condone homosexual marriages here!", 12, 5},
           Refusal{"nobody offered", 1, 100000000, "zzz\r", "", 10},
           Refusal{"the one offered declined", 1, 100000000, "Natalia\rn", "", 11},
           Refusal{"already married", 3, 100000000, "",
                   "  \"You are already married.  You cannot use my services...\"", 6, 5},
       }) {
    SCOPED_TRACE(c.Name);
    PlayRefusal('m', c);
    EXPECT_FALSE(fs::exists(At("MAIL2.DAT")));
    EXPECT_FALSE(fs::exists(At("MAIL3.DAT")));
    ExpectNews({});
  }
}

// A spouse index without a spouse link: the marriage calls the player married, the divorce sees
// no need for one.
TEST_F(ServiceVisit, HalfMarriedPlayerIsRefusedByBoth) {
  // The index still names Seraphine. The same edit prepares the file and describes the expected
  // result, since ExpectedPlayers knows only the sample.
  Edit half = [](auto& players) { players[3].SpouseLink = -1; };
  prepare = [&](const fs::path& directory) {
    auto players = tools::ReadPlayers(directory / "PLAYER.DAT");
    half(players);
    tools::WritePlayers(directory / "PLAYER.DAT", players);
  };
  Enter(3);
  Type("m", "Press any key to continue...");
  EXPECT_EQ(session->CallerRow(6), "  \"You are already married.  You cannot use my services...\"");
  Type(" ", "Out Of Here!!");
  Type("d", "Press any key to continue...");
  EXPECT_EQ(session->CallerRow(6), "  \"You have no need for a divorce...\"");
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers(half);
}

TEST_F(ServiceVisit, DivorceFreesBothPartners) {
  Enter(3);
  Type("d", "Press any key to continue...");
  ExpectHeading("  Duskhaven Church ---> Divorce", MarriageFirst,
                "  at you for a moment and then lowers his hands.");
  ExpectRows(6,
             {{"  \"You have desecrated the sacred pact called marriage by coming here asking", 5},
              {"   for a divorce...  but I will grant such a request.\"", 5},
              {""},
              {"  \"You have divorced Seraphine!", 5},
              {""},
              {""},
              {"  Press any key to continue...", 3}});
  // During the visit only the partner's record has changed; Grimwald's still shows the marriage in
  // the file.
  ExpectPlayers([](auto& players) { players[4].SpouseLink = players[4].SpouseIndex = -1; });
  Type(" ", "Out Of Here!!");
  // Once divorced, there is no need for another.
  Type("d", "Press any key to continue...");
  // The door must be going by its own copy of the player here, because the file is not updated for
  // him until Leave.
  EXPECT_EQ(session->CallerRow(6), "  \"You have no need for a divorce...\"");
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers([](auto& players) {
    players[3].SpouseLink = players[3].SpouseIndex = -1;
    players[4].SpouseLink = players[4].SpouseIndex = -1;
  });
  // Unlike a marriage, a divorce puts nothing in the news.
  ExpectNews({});
}

// Another node changes the other player's record while the payer looks at the price: the
// marriage and the revival change only their own fields of that record as it then stands.
TEST_F(ServiceVisit, ChangesMadeElsewhereDuringThePricePromptSurvive) {
  // Exactly the revival's 1000000 plus the marriage's 100000000, so 0 is left at the end.
  sample.Players[1].Gold = 101000000;
  Enter(1);
  // Reads the file afresh before writing all of it back, so what the door has already changed,
  // such as Tobias's revival, is kept.
  auto another_node = [this](std::size_t index, std::int32_t gold, std::uint16_t charm) {
    auto players = tools::ReadPlayers(At("PLAYER.DAT"));
    players[index].Gold = gold;
    players[index].Charm = charm;
    tools::WritePlayers(At("PLAYER.DAT"), players);
  };
  Type("r", "Whom :");
  Type("tobias\r", "Tobias the Meek ?");
  Type("y", "Pay it?");
  // The door has found Tobias by now but not yet been paid. If it wrote back the record as it
  // stood before the prompt, 4242 and 77 would be lost.
  another_node(5, 4242, 77);
  Type("y", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Type("m", "Whom :");
  Type("natalia\r", "Natalia ?");
  Type("y", "Pay it?");
  another_node(2, 777, 99);
  Type("y", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Leave();
  // For both players the other node's gold and Charm stand beside the door's own changes.
  ExpectPlayers([](auto& players) {
    players[1].Gold = 0;
    players[1].SpouseLink = players[1].SpouseIndex = 2;
    players[2].DeadFlag = 0;
    players[2].SpouseLink = players[2].SpouseIndex = 1;
    players[2].Gold = 777;
    players[2].Charm = 99;
    players[5].DeadFlag = 0;
    players[5].Gold = 4242;
    players[5].Charm = 77;
  });
  ExpectNews({"`2Tobias the Meek`0 was brought back from the dead!",
              "`2Natalia`0 was forced to marry `2Borin Stonefist`0!"});
}

// ---- Offering ----

struct Offering {
  const char* Amount;
  const char* Answer;  // the line after the amount
  Edit After;          // the player file after the visit
};

TEST_F(ServiceVisit, OfferingsByAmount) {
  // Alice (index 0) has 250000 gold; Natalia and Seraphine have none, Tobias 1.
  auto gift = [](std::int32_t gift_amount, std::int32_t alice_gold) {
    // Captures by value, because the returned function is called long after the parameters of
    // `gift` are gone.
    return [=](std::vector<church::PlayerRecord>& players) {
      players[0].Gold = alice_gold;
      // Both penniless players get the whole amount, not a share of it.
      players[2].Gold = gift_amount;
      players[4].Gold = gift_amount;
    };
  };
  // The amounts sit on both sides of the two limits. -101 counts as theft while -100 is still a
  // donation, which moves gold the other way: 250000 - (-100) = 250100. 250000 is all Alice has,
  // and 250001 is refused.
  for (const Offering& c : {
           Offering{"-101",
                    "  A maroon clad figure appears in front of you as you try to steal from",
                    [](auto& players) {
                      players[0].ForfeitValue = 1;
                      players[0].Charm = 0;
                      players[0].ForfeitNumber = 0;
                      players[0].ForfeitName = "None";
                    }},
           Offering{"-100", "  The poor will thank you for the donation!", gift(-100, 250100)},
           Offering{"0", "  The poor will thank you for the donation!", {}},
           Offering{"250000", "  The poor will thank you for the donation!", gift(250000, 0)},
           Offering{"250001", "  You don't have that much gold...", {}},
       }) {
    SCOPED_TRACE(c.Amount);
    sample = e2e::CallerLord();
    Enter(0);
    Type("o", "Amount to give :");
    // Spelled out instead of using ExpectHeading, since this screen has one introductory line
    // where the others have two.
    ExpectRows(0,
               {{"  Duskhaven Church ---> Make Offering", 2},
                {Rule76(), 5},
                {""},
                {"  You walk over to the offering plate and dig deep for the poor in the land", 11},
                {""},
                {"  Amount to give :", 11}});
    Type(std::string(c.Amount) + "\r", "Press any key to continue...");
    EXPECT_EQ(session->CallerRow(5), "  Amount to give : " + std::string(c.Amount));
    // Column 19 follows the 18 characters of "  Amount to give :" and a blank; the typed amount is
    // magenta.
    ExpectColour(5, 19, std::string(c.Amount).size(), 5);
    EXPECT_EQ(session->CallerRow(6), "");
    EXPECT_EQ(session->CallerRow(7), c.Answer);
    EXPECT_EQ(session->CallerCell(7, 2).fg, 11);
    Type(" ", "Out Of Here!!");
    Leave();
    ExpectPlayers(c.After);
  }
}

// A penniless giver's own record takes the gift in the file, but the visit's write-back puts the
// giver's own gold there at the end.
TEST_F(ServiceVisit, APennilessGiverDoesNotReceiveTheirOwnGift) {
  Enter(2);
  Type("o", "Amount to give :");
  Type("-50\r", "Press any key to continue...");
  // In the file Natalia counts as penniless like Seraphine, so both records show -50 for now.
  ExpectPlayers([](auto& players) {
    players[2].Gold = -50;
    players[4].Gold = -50;
  });
  Type(" ", "Out Of Here!!");
  Leave();
  // Her gold in the visit is 0 - (-50) = 50, and that replaces the -50 when the door ends.
  ExpectPlayers([](auto& players) {
    players[2].Gold = 50;
    players[4].Gold = -50;
  });
}

TEST_F(ServiceVisit, TheftShowsTheBlasphemyInMagenta) {
  // Having no gold does not turn the theft into some other answer, and the players without gold
  // receive nothing from it.
  sample.Players[0].Gold = 0;
  Enter(0);
  Type("o", "Amount to give :");
  Type("-5000\r", "Press any key to continue...");
  ExpectRows(7, {{"  A maroon clad figure appears in front of you as you try to steal from", 11},
                 {"  the offering plate!", 11},
                 {""},
                 {"  \"BLASPHEMY!  You Will PAY!\"", 5},
                 {""},
                 {"  Press any key to continue...", 3}});
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers([](auto& players) {
    players[0].Gold = 0;
    players[0].ForfeitValue = 1;
    players[0].Charm = 0;
    players[0].ForfeitNumber = 0;
    players[0].ForfeitName = "None";
  });
}

// ---- Candle and incense ----

struct ColourCase {
  char Service;  // L or B
  char Key;
  const char* Answer;
  Edit Change;
};

// The daily record of player `index` as the visit leaves it.
std::string DailyRecord(const std::string& daily, int index) {
  // The daily file holds 26 bytes per player, in the order of PLAYER.DAT.
  return daily.substr(static_cast<std::size_t>(index) * 26, 26);
}

std::int16_t TodayCode() {
  platform::Date today = platform::GetDate();
  // 5 March gives 305. The largest value, 1231, fits the 16 bits easily.
  return static_cast<std::int16_t>(today.Month * 100 + today.Day);
}

TEST_F(ServiceVisit, EveryColourRaisesItsStatistic) {
  // Each colour gets a visit of its own, since a service is open once a day. Keys are given in
  // both cases on purpose. Incense adds twice what a candle does to a statistic and three times as
  // much gold.
  for (const ColourCase& c : {
           ColourCase{'L', 'r', "  \"A Red candle will increase your Charm!\"",
                      [](auto& p) { p[0].Charm += 10; }},
           ColourCase{'L', 'g', "  \"A Green candle will increase your Strength!\"",
                      [](auto& p) { p[0].Strength += 20; }},
           ColourCase{'L', 'M', "  \"A Magenta candle will increase your Gold!\"",
                      [](auto& p) { p[0].Gold += 50000; }},
           ColourCase{'L', 'y', "  \"A Yellow candle will increase your Defense!\"",
                      [](auto& p) { p[0].Defense += 20; }},
           ColourCase{'B', 'b', "  \"A Brown incense will increase your Strength!\"",
                      [](auto& p) { p[0].Strength += 40; }},
           ColourCase{'B', 'w', "  \"A White incense will increase your Defense!\"",
                      [](auto& p) { p[0].Defense += 40; }},
           ColourCase{'B', 'C', "  \"A Cyan incense will increase your Gold!\"",
                      [](auto& p) { p[0].Gold += 150000; }},
           ColourCase{'B', 'Y', "  \"A Yellow incense will increase your Charm!\"",
                      [](auto& p) { p[0].Charm += 20; }},
       }) {
    SCOPED_TRACE(std::string(1, c.Service) + c.Key);
    sample = e2e::CallerLord();
    Enter(0);
    Type(std::string(1, c.Service), "Your choice :");
    // Keys outside the table are ignored.
    Type(std::string("xz") + c.Key, "Press any key to continue...");
    EXPECT_EQ(session->CallerRow(16), c.Answer);
    EXPECT_EQ(session->CallerCell(16, 2).fg, 5);
    Type(" ", "Out Of Here!!");
    Leave();
    ExpectPlayers(c.Change);
    std::string record = DailyRecord(ReadFileBytes(At("VESPERAL/VESPERAL.DAT")), 0);
    std::int16_t day_code = TodayCode();
    // The day code lies at bytes 21 and 22, low byte first: 305 is stored as 31 01 in hexadecimal.
    EXPECT_EQ(record[21], static_cast<char>(day_code & 0xFF));
    EXPECT_EQ(record[22], static_cast<char>(day_code >> 8));
    // The last three bytes are the day's flags for candle, incense and confession. The length is
    // given to std::string because a zero byte would otherwise end the text.
    EXPECT_EQ(record.substr(23),
              c.Service == 'L' ? std::string("\1\0\0", 3) : std::string("\0\1\0", 3));
  }
}

// Statistics are 16-bit and gold 32-bit signed; sums past the top wrap.
TEST_F(ServiceVisit, SumsPastTheTopWrap) {
  // Charm: 65530 + 10 = 65540, less 65536 is 4. Gold: 2147383647 + 150000 = 2147533647, less
  // 4294967296 is -2147433649. Candle and incense have separate flags, so one visit can use both.
  sample.Players[0].Charm = 65530;
  sample.Players[0].Gold = 2147383647;
  Enter(0);
  Type("l", "Your choice :");
  Type("r", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Type("b", "Your choice :");
  Type("c", "Press any key to continue...");
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers([](auto& players) {
    players[0].Charm = 4;
    players[0].Gold = -2147433649;
  });
}

TEST_F(ServiceVisit, CandleScreenShowsItsColours) {
  Enter(0);
  Type("l", "Your choice :");
  ExpectHeading("  Duskhaven Church ---> Light Candle",
                "  You approach the lines of candles and watch them burn for a moment...",
                "  Pick A Color of Candle to Light...");
  // No colours here, because these rows mix several; the cells are checked one by one below.
  ExpectRows(6, {{"  (R)ed"},
                 {"  (G)reen"},
                 {"  (M)agenta"},
                 {"  (Y)ellow"},
                 {"  (Q)uit"},
                 {""},
                 {"  Your choice :", 11}});
  // PC colour numbers in the order of the rows: bright red, bright green, magenta and yellow.
  int key_colours[] = {12, 10, 5, 14};
  for (int i = 0; i < 4; ++i) {
    ExpectColour(6 + i, 2, 1, 11);
    ExpectColour(6 + i, 3, 1, key_colours[i]);
    ExpectColour(6 + i, 4, 1, 11);
    // The first two letters after the bracket stand for the rest of the word; "ed" is the
    // shortest.
    ExpectColour(6 + i, 5, 2, key_colours[i]);
  }
  // Quit has no colour of its own: the key is green, and the bracket with "uit" is bright cyan
  // like the prompt.
  ExpectColour(10, 2, 1, 11);
  ExpectColour(10, 3, 1, 2);
  ExpectColour(10, 4, 4, 11);
  Type("m", "Press any key to continue...");
  ExpectRows(13, {{""},
                  {"  A cloaked figure approaches as you light the candle...", 11},
                  {""},
                  {"  \"A Magenta candle will increase your Gold!\"", 5},
                  {""},
                  {"  Press any key to continue...", 3}});
  Type(" ", "Out Of Here!!");
  // The day's flag already counts within the same visit, so the refusal comes in place of the list
  // of colours.
  Type("l", "  You have already lit a candle today...");
  Type(" ", "Out Of Here!!");
  Leave();
}

TEST_F(ServiceVisit, IncenseScreenShowsItsColours) {
  Enter(0);
  Type("b", "Your choice :");
  ExpectHeading("  Duskhaven Church ---> Burning Incense",
                "  You walk around the rows of pews to the small altar at the side of the",
                "  church, there are rows or incense to be burned.");
  ExpectRows(6, {{"  (B)rown"},
                 {"  (W)hite"},
                 {"  (C)yan"},
                 {"  (Y)ellow"},
                 {"  (Q)uit"},
                 {""},
                 {"  Your choice :", 11}});
  // Brown, bright white, cyan and yellow. Brown is PC colour 6, the dark form of yellow's 14.
  int key_colours[] = {6, 15, 3, 14};
  for (int i = 0; i < 4; ++i) {
    ExpectColour(6 + i, 3, 1, key_colours[i]);
    ExpectColour(6 + i, 5, 2, key_colours[i]);
  }
  Type("c", "Press any key to continue...");
  EXPECT_EQ(session->CallerRow(14),
            "  A cloaked figure approaches as you smell the incense burning...");
  Type(" ", "Out Of Here!!");
  Leave();
}

// Q returns to the menu at once, without an answer and without the flag.
TEST_F(ServiceVisit, QuitLeavesTheDayOpen) {
  Enter(0);
  // Each service is opened twice. That the question comes again after the first q shows that
  // quitting did not use up the day.
  for (const char* service : {"l", "b"}) {
    Type(service, "Your choice :");
    Type("q", "Out Of Here!!");
    EXPECT_EQ(SinceLastKeys().find("Press any key"), std::string::npos);
    Type(service, "Your choice :");
    Type("Q", "Out Of Here!!");
  }
  Leave();
  ExpectPlayers();
  std::string record = DailyRecord(ReadFileBytes(At("VESPERAL/VESPERAL.DAT")), 0);
  EXPECT_EQ(record.substr(23), std::string("\0\0\0", 3));
}

// ---- Confession ----

TEST_F(ServiceVisit, ConfessionNeedsWords) {
  Enter(0);
  Type("c", "(N)o!");
  ExpectHeading("  Duskhaven Church ---> Confessional",
                "  You walk over to the confessional booths and enter one, closing the door",
                "  behind you.");
  ExpectRows(6, {{"  \"Do you need to get something off you mind and relieve your soul of some", 5},
                 {"   great weight?\"", 5},
                 {""},
                 {"  (Y)es!", 11},
                 {"  (N)o!", 11}});
  ExpectColour(9, 3, 1, 2);
  ExpectColour(10, 3, 1, 2);
  ExpectColour(10, 4, 3, 11);
  // N leaves at once, without a key to press.
  Type("n", "Out Of Here!!");
  // Covers what came after the n, so a key prompt flashing by before the menu would be noticed.
  EXPECT_EQ(SinceLastKeys().find("Press any key"), std::string::npos);

  Type("c", "(N)o!");
  Type("y", "Speak :");
  // An empty line ends the confession without Charm and without setting the flag, which the second
  // try below depends on.
  Type("\r", "Press any key to continue...");
  ExpectRows(11, {{""},
                  {"  Speak :", 11},
                  {""},
                  {"  I guess you had nothing to say...", 2},
                  {""},
                  {"  Press any key to continue...", 3}});
  Type(" ", "Out Of Here!!");

  // Nothing said: the confessional is still open today.
  Type("c", "(N)o!");
  Type("y", "Speak :");
  Type("I took the last bread\r", "Press any key to continue...");
  ExpectRows(12,
             {{"  Speak : I took the last bread", 11},
              {""},
              {"  You feel much better having got that off your chest and smile broadly...", 2}});
  Type(" ", "Out Of Here!!");
  Type("c", "  You have already confessed today.  Don't over do it!");
  Type(" ", "Out Of Here!!");
  Leave();
  // The confessional was entered four times, but only the one confession with words adds its 5.
  ExpectPlayers([](auto& players) { players[0].Charm += 5; });
  std::string record = DailyRecord(ReadFileBytes(At("VESPERAL/VESPERAL.DAT")), 0);
  EXPECT_EQ(record.substr(23), std::string("\0\0\1", 3));
}

// ---- Reincarnation ----

TEST_F(ServiceVisit, RevivalWithExactlyThePrice) {
  sample.Players[0].Gold = 1000000;
  Enter(0);
  Type("r", "Whom :");
  ExpectHeading("  Duskhaven Church ---> Reincarnate",
                "  You approach the main altar and the tall cloaked figure in maroon turns",
                "  towards you....");
  // Part of a name in any case is enough. Row 9 keeps what was typed, while the offer shows the
  // name from the player file.
  Type("NAT\r", "Natalia ?");
  Type("y", "Pay it?");
  // The a is passed over as no answer and the y pays.
  Type("ay", "Press any key to continue...");
  ExpectRows(6, {{"  \"I sense that you wish someone alive again...\"", 5},
                 {"  \"What is their name?\"", 5},
                 {""},
                 {"  Whom : NAT", 11},
                 {""},
                 {"  Natalia ?", 11},
                 {""},
                 {"  \"That will cost you 1000000 in gold...\"", 5},
                 {""},
                 {"  Pay it?", 11},
                 {""},
                 {"  \"She is alive once again...\"", 5},
                 {""},
                 {"  Press any key to continue...", 3}});
  // The same sentence as in the marriage, so the price begins at column 22 again, here with 7
  // digits.
  ExpectColour(13, 22, 7, 2);
  // Alice's record still holds her 1000000 at this point; the payment reaches the file with Leave.
  ExpectPlayers([](auto& players) { players[2].DeadFlag = 0; });
  ExpectNews({"`2Natalia`0 was brought back from the dead!"});
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers([](auto& players) {
    players[0].Gold = 0;
    players[2].DeadFlag = 0;
  });
}

TEST_F(ServiceVisit, RevivalRefusalsChangeNothing) {
  // The first case is one short of 1000000; the others have plenty, so their refusals do not come
  // from the gold. In "yxn" the x is passed over and n declines. The rows lie one lower than in
  // the marriage, because this screen asks its question in two lines.
  for (const Refusal& c : {
           Refusal{"one gold piece short", 0, 999999, "Tobias\ryy", "  Not enought gold...", 17, 2},
           Refusal{"N at Pay it", 0, 5000000, "Tobias\ryxn", "", 16},
           Refusal{"a living player", 0, 5000000, "Borin\ry", "  \"That player isn't dead...", 13,
                   5},
       }) {
    SCOPED_TRACE(c.Name);
    PlayRefusal('r', c);
    ExpectNews({});
  }
}

TEST_F(ServiceVisit, TwoRevivalsInOneVisit) {
  // Two revivals at 1000000 each leave 500000. The second must be charged on top of the first,
  // although the file does not yet show that payment.
  sample.Players[0].Gold = 2500000;
  Enter(0);
  Type("r", "Whom :");
  Type("tobias\r", "Tobias the Meek ?");
  Type("y", "Pay it?");
  Type("y", "Press any key to continue...");
  EXPECT_EQ(session->CallerRow(17), "  \"He is alive once again...\"");
  Type(" ", "Out Of Here!!");
  Type("r", "Whom :");
  Type("a\r", "Alice ?");
  // Declining Alice makes the search go on to the next name with an "a" in it. Borin Stonefist has
  // none, so Natalia follows.
  Type("n", "Natalia ?");
  Type("y", "Pay it?");
  Type("y", "Press any key to continue...");
  // One row lower than for Tobias, since the declined offer took up a row as well.
  EXPECT_EQ(session->CallerRow(18), "  \"She is alive once again...\"");
  Type(" ", "Out Of Here!!");
  Leave();
  ExpectPlayers([](auto& players) {
    players[0].Gold = 500000;
    players[2].DeadFlag = 0;
    players[5].DeadFlag = 0;
  });
  ExpectNews({"`2Tobias the Meek`0 was brought back from the dead!",
              "`2Natalia`0 was brought back from the dead!"});
}

}  // namespace
