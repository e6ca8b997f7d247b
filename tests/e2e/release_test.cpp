// The release as a new sysop uses it: VESPINST.EXE and VESPZIP.EXE copied into a fresh LORD
// directory, the installer run there, then the door started as the host game starts it from
// the entry in 3RDPARTY.DAT, and a caller's whole visit.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using tools::ReadFileBytes;

// The command lines of 3RDPARTY.DAT's entries: every line that a title line follows.
std::vector<std::string> CommandLines(const std::string& list) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<std::string> commands;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i + 1].starts_with('`')) commands.push_back(lines[i]);
  return commands;
}

// A command line of the host game for a node, as our DOS name layer resolves it on Linux: "*"
// is the node number, backslashes separate directories, and the program's name is matched
// without regard to case.
struct HostGameStart {
  fs::path Program;
  std::vector<std::string> Arguments;
};
HostGameStart Resolve(const fs::path& lord, std::string command, int node) {
  HostGameStart start;
  std::istringstream words(command);
  std::string program;
  words >> program;
  fs::path path = lord;
  std::istringstream parts(program);
  for (std::string part; std::getline(parts, part, '\\');) {
    fs::path found = path / part;
    for (const auto& entry : fs::directory_iterator(path)) {
      std::string name = entry.path().filename().string();
      if (name.size() == part.size() &&
          std::equal(name.begin(), name.end(), part.begin(),
                     [](char a, char b) { return std::toupper(a) == std::toupper(b); }))
        found = entry.path();
    }
    path = found;
  }
  start.Program = path;
  for (std::string word; words >> word;) {
    if (std::size_t star = word.find('*'); star != std::string::npos)
      word.replace(star, 1, std::to_string(node));
    start.Arguments.push_back(word);
  }
  return start;
}

TEST(Release, InstalledIntoAFreshLordDirectoryPlaysAVisit) {
  // The installer, started from the release copied into a LORD directory without the church.
  e2e::SessionOptions install;
  install.Lord.ChurchInstalled = false;
  install.Caller = e2e::CallerLine::None;
  install.Arguments = {};
  install.Prepare = [](const fs::path& lord) {
    for (const char* name : {"VESPINST.EXE", "VESPZIP.EXE"})
      fs::copy_file(fs::path(VESPERAL_RELEASE_DIR) / name, lord / name);
  };
  // The copy in the LORD directory is the one that runs.
  install.Binary = "./VESPINST.EXE";
  e2e::DoorSession installer(install);
  const fs::path lord = installer.Dir();
  for (const auto& [keys, answer] : std::vector<std::pair<std::string, std::string>>{
           {"", "Get Outta' Here..."},
           {"1", "(C:\\BBS\\LORD) :"},
           {lord.string() + "\r", "Enter SysOp First Name :"},
           {"Sysop\rTester\rThe Dusk BBS\r", "Now editing 3RDPARTY.DAT"},
           {" ", "4 file(s) unpacked, 0 kept"},
           {" ", "Get Outta' Here..."}}) {
    installer.SendLocal(keys);
    ASSERT_TRUE(installer.WaitLocalText(answer)) << "after " << keys;
  }
  installer.SendLocal("q");
  ASSERT_EQ(installer.WaitExit(), 0);

  std::vector<std::string> commands = CommandLines(ReadFileBytes(lord / "3RDPARTY.DAT"));
  ASSERT_EQ(commands, std::vector<std::string>{"VESPERAL\\VESPERAL.EXE /N*"});
  HostGameStart start = Resolve(lord, commands[0], 1);
  EXPECT_EQ(start.Program, lord / "VESPERAL" / "VESPERAL.EXE");
  EXPECT_EQ(start.Arguments, std::vector<std::string>{"/N1"});

  // The host game starts the door from its directory; the caller confesses and leaves.
  e2e::SessionOptions visit;
  visit.ExistingDirectory = lord;
  visit.Binary = start.Program;
  visit.Arguments = start.Arguments;
  std::string players_before = ReadFileBytes(lord / "PLAYER.DAT");
  e2e::DoorSession door(visit);
  ASSERT_TRUE(door.WaitCallerText("Instead..."));
  for (const auto& [keys, answer] : std::vector<std::pair<std::string, std::string>>{
           {"f", "Out Of Here!!"},
           {"c", "(N)o!"},
           {"y", "Speak :"},
           {"I kept the last bread\r", "Press any key to continue..."},
           {" ", "Out Of Here!!"},
           {"g", "Press any key to continue..."}}) {
    door.SendCaller(keys);
    ASSERT_TRUE(door.WaitCallerText(answer)) << "after " << keys;
  }
  door.SendCaller(" ");
  ASSERT_EQ(door.WaitExit(), 0);

  // PLAYER.DAT holds the visit's Charm; the blank daily file now has the player's day.
  std::vector<church::PlayerRecord> players = tools::ReadPlayers(lord / "PLAYER.DAT");
  std::vector<church::PlayerRecord> expected = [&] {
    std::vector<church::PlayerRecord> records;
    std::vector<tools::SamplePlayer> sample = tools::SamplePlayers();
    for (std::size_t i = 0; i < sample.size(); ++i)
      records.push_back(tools::MakePlayerRecord(sample[i], static_cast<int>(i)));
    records[0].Charm += 5;
    return records;
  }();
  ASSERT_EQ(players.size(), expected.size());
  for (std::size_t i = 0; i < players.size(); ++i)
    EXPECT_EQ(players[i].ToBytes(), expected[i].ToBytes()) << "player " << i;
  EXPECT_NE(ReadFileBytes(lord / "PLAYER.DAT"), players_before);
  std::string daily = ReadFileBytes(lord / "VESPERAL" / "VESPERAL.DAT");
  ASSERT_GE(daily.size(), 26u);
  EXPECT_EQ(daily.substr(23, 3), std::string("\0\0\1", 3));
  EXPECT_FALSE(fs::exists(lord / "VESPERAL" / "VESPERAL.ERR"));
}

}  // namespace
