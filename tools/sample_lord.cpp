/*
 * Builds a small LORD directory on disk and reads such files back. MakeSampleLord turns each
 * SamplePlayer into a full record through MakePlayerRecord, writes them with WritePlayers and adds
 * the text files the door and its host read. A player's position in the list is its index
 * everywhere: in PLAYER.DAT, in the spouse fields and in the daily file. The whole-file helpers
 * throw std::runtime_error on failure, which the command-line tools report.
 */
#include "sample_lord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "temporary_directory.h"

namespace tools {
namespace {

constexpr std::size_t DailyRecordSize = 26;

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// The old current directory is saved in the initialiser, before the body changes it.
TemporaryDirectory::TemporaryDirectory() : previous_(std::filesystem::current_path()) {
  path_ = MakeTemporaryDirectory();
  std::filesystem::current_path(path_);
}

// Leaves the directory before deleting it. The error_code overloads keep a failed clean-up from
// throwing out of a destructor.
TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

// Grimwald (index 3) and Seraphine (index 4) name each other as spouse, so adding or moving a
// player before them means changing those numbers too. Natalia and Tobias carry the dead flag.
std::vector<SamplePlayer> SamplePlayers() {
  return {
      {"Alice", 250000, 5, -1, 0, 12, 30, 25}, {"Borin Stonefist", 100000000, 0, -1, 0, 8, 60, 40},
      {"Natalia", 0, 5, -1, 1, 20, 18, 12},    {"Grimwald", 1500000, 0, 4, 0, 5, 45, 33},
      {"Seraphine", 0, 5, 3, 0, 30, 22, 19},   {"Tobias the Meek", 1, 0, -1, 1, 3, 10, 8},
  };
}

church::PlayerRecord MakePlayerRecord(const SamplePlayer& player, int index) {
  std::array<std::uint8_t, church::PlayerRecordSize> bytes{};
  // Byte i of player n starts as (7i + 13n) mod 256: byte 10 of player 2 is 70 + 26 = 96.
  // Neighbouring bytes and neighbouring players differ, so a shifted or swapped record shows up.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(index) * 13) & 0xFF);
  church::PlayerRecord record = church::PlayerRecord::FromBytes(bytes);
  record.Name = player.Name;
  record.Name.ToRecord(std::span(record.Raw).subspan(0, 72));
  record.Gold = player.Gold;
  record.Sex = player.Sex;
  record.SpouseIndex = player.SpouseIndex;
  // Both spouse fields get the same value, so every sample marriage is consistent; PlayerTable
  // prints them as separate columns.
  record.SpouseLink = player.SpouseIndex;
  record.DeadFlag = player.DeadFlag;
  record.Charm = player.Charm;
  record.Strength = player.Strength;
  record.Defense = player.Defense;
  record.ForfeitName = "Nobody";
  record.ForfeitValue = 0;
  record.ForfeitNumber = 3;
  // Must stay last: it brings Raw in line with the fields set above, and a field assigned later
  // would be missing from it.
  record.Raw = record.ToBytes();
  return record;
}

// Reads to the end of the stream instead of asking for a size, so it also works for /proc/locks,
// as LockRequestWaitsOn needs. An empty file gives an empty string.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<church::PlayerRecord> ReadPlayers(const std::filesystem::path& player_file) {
  std::string bytes = ReadFileBytes(player_file);
  std::vector<church::PlayerRecord> players;
  // Takes whole records only. A file of 500 bytes gives two records of 236, and the remaining 28
  // bytes are ignored.
  for (std::size_t at = 0; at + church::PlayerRecordSize <= bytes.size();
       at += church::PlayerRecordSize) {
    std::span<const std::uint8_t, church::PlayerRecordSize> record(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + at), church::PlayerRecordSize);
    players.push_back(church::PlayerRecord::FromBytes(record));
  }
  return players;
}

void WritePlayers(const std::filesystem::path& player_file,
                  const std::vector<church::PlayerRecord>& players) {
  std::string bytes;
  for (const church::PlayerRecord& record : players) {
    auto raw = record.ToBytes();
    bytes.append(reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  WriteFileBytes(player_file, bytes);
}

std::string PlayerTable(const std::vector<church::PlayerRecord>& players) {
  std::string table;
  char line[160];
  std::snprintf(line, sizeof line, "%-5s %-24s %-6s %4s %12s %6s %6s %6s %6s %6s\n", "Index",
                "Name", "Sex", "Dead", "Gold", "Charm", "Str", "Def", "Link", "Spouse");
  table += line;
  for (std::size_t i = 0; i < players.size(); ++i) {
    const church::PlayerRecord& p = players[i];
    // The row number is the index that the Link and Spouse columns refer to. snprintf cuts a row
    // that would not fit the buffer.
    std::snprintf(line, sizeof line, "%-5zu %-24s %-6s %4s %12d %6u %6u %6u %6d %6d\n", i,
                  p.Name.str().c_str(), p.Sex == church::FemaleSex ? "female" : "male",
                  p.DeadFlag != 0 ? "yes" : "no", p.Gold, p.Charm, p.Strength, p.Defense,
                  p.SpouseLink, p.SpouseIndex);
    table += line;
  }
  return table;
}

std::vector<std::string> DirectoryListing(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    names.push_back(fs::relative(entry.path(), directory).string());
  // Directory iteration has no defined order; sorting lets two listings be compared directly.
  std::sort(names.begin(), names.end());
  return names;
}

void MakeSampleLord(const std::filesystem::path& directory, const SampleLord& sample) {
  namespace fs = std::filesystem;
  // Creating the inner directory creates the outer one as well.
  fs::create_directories(sample.ChurchInstalled ? directory / "VESPERAL" : directory);

  std::vector<church::PlayerRecord> players;
  for (std::size_t i = 0; i < sample.Players.size(); ++i)
    players.push_back(MakePlayerRecord(sample.Players[i], static_cast<int>(i)));
  WritePlayers(directory / "PLAYER.DAT", players);

  std::string node = std::to_string(sample.Node);
  WriteFileBytes(
      directory / ("INFO." + node),
      CrLfLines({std::to_string(sample.PlayerIndex), "host data 2", "host data 3", "host data 4",
                 std::to_string(sample.MinutesLeft), sample.UserName, "host data 7", "host data 8",
                 std::to_string(sample.ComPort), std::to_string(sample.BaudRate),
                 std::to_string(sample.LockedBaudRate), sample.CommType}));
  WriteFileBytes(directory / ("NODE" + node + ".DAT"), CrLfLines(sample.NodeConfig));
  WriteFileBytes(directory / "LOGNOW.TXT",
                 CrLfLines({"`2  The Daily Happenings in the realm",
                            "`.                                `2-`0=`2-`0=`2-`0=`2-"}));
  std::vector<std::string> modules = {"; in-game modules"};
  if (sample.ChurchInstalled)
    modules.insert(modules.end(), {"VESPERAL\\VESPERAL.EXE /N*", "`3Duskhaven Church"});
  WriteFileBytes(directory / "3RDPARTY.DAT", CrLfLines(modules));
  // Everything below goes into VESPERAL, which was not created in this case.
  if (!sample.ChurchInstalled) return;

  if (sample.WriteChurchConfig)
    WriteFileBytes(directory / "VESPERAL" / "VESPERAL.CFG",
                   CrLfLines({"SYSOPFIRST Sysop", "SYSOPLAST Tester", "BBSNAME The Dusk BBS"}));
  if (sample.WriteDailyFile) {
    std::string daily;
    for (const SamplePlayer& player : sample.Players) {
      // One zero-filled record per player, in PLAYER.DAT order. The counted name takes the first
      // 21 bytes (a count and 20 characters), leaving the last 5 at zero.
      std::string record(DailyRecordSize, '\0');
      shared::CountedString<20>(player.Name)
          .ToRecord(std::span(reinterpret_cast<std::uint8_t*>(record.data()), 21));
      daily += record;
    }
    WriteFileBytes(directory / "VESPERAL" / "VESPERAL.DAT", daily);
  }
}

}  // namespace tools
