#pragma once
// A sample LORD directory with invented players, for trying the door and for tests: PLAYER.DAT,
// INFO.<node>, NODE<node>.DAT, LOGNOW.TXT, 3RDPARTY.DAT and the church's VESPERAL directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "church/player_record.h"

namespace tools {

struct SamplePlayer {
  std::string Name;
  std::int32_t Gold = 0;
  std::uint8_t Sex = 0;  // 5 female, anything else male
  std::int16_t SpouseIndex = -1;
  std::uint8_t DeadFlag = 0;
  std::uint16_t Charm = 10;
  std::uint16_t Strength = 20;
  std::uint16_t Defense = 15;
};

// The invented players of the sample directory.
std::vector<SamplePlayer> SamplePlayers();

struct SampleLord {
  std::vector<SamplePlayer> Players = SamplePlayers();
  int Node = 1;
  int PlayerIndex = 0;
  int MinutesLeft = 30;
  std::string UserName = "Sysop Tester";
  int ComPort = 0;  // 0: a session without a caller
  std::int32_t BaudRate = 38400;
  std::int32_t LockedBaudRate = 0;
  std::string CommType = "FOSSIL";
  std::vector<std::string> NodeConfig = {"; sample node configuration", "BBSNAME The Dusk BBS",
                                         "STATUS ON", "COLOR"};
  bool WriteChurchConfig = true;
  bool WriteDailyFile = true;
  // False: a LORD directory the church was never installed in (no VESPERAL directory, no entry
  // in 3RDPARTY.DAT), as the installer expects to find one.
  bool ChurchInstalled = true;
};

// A fresh directory under the system's temporary directory, made the current directory for the
// object's lifetime (the previous one is restored and the directory removed at the end).
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Writes the directory (created if needed); files already there are replaced.
void MakeSampleLord(const std::filesystem::path& directory, const SampleLord& sample = {});

// The 236-byte record of a sample player (unused bytes hold a recognisable pattern).
church::PlayerRecord MakePlayerRecord(const SamplePlayer& player, int index);

// Whole-file helpers for tools and tests.
std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Every entry below a directory, as paths relative to it, sorted.
std::vector<std::string> DirectoryListing(const std::filesystem::path& directory);
std::vector<church::PlayerRecord> ReadPlayers(const std::filesystem::path& player_file);
void WritePlayers(const std::filesystem::path& player_file,
                  const std::vector<church::PlayerRecord>& players);

// The players as a readable table, one line per record, with a heading line.
std::string PlayerTable(const std::vector<church::PlayerRecord>& players);

}  // namespace tools
