// Many real nodes at once on one LORD directory, and nodes killed in the middle of their visits.
//
//   stress load NODES VISITS   every node plays VISITS visits at once (an offering, a marriage or
//                              a divorce, a revival); then every file is checked against what
//                              those visits must have left, record by record
//   stress crash NODES KILLS   NODES nodes play visits and are killed with SIGKILL at random
//                              moments until KILLS kills; then every file is whole and a visit
//                              on every node runs to its end
//
// Each node plays its own player; the players they marry and revive are theirs alone, so that
// what the files must hold at the end is known. Prints what ran and what held; exits 0 when
// everything held, 1 otherwise.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "church/daily_file.h"
#include "church/host_news.h"
#include "church/marriage.h"
#include "church/reincarnation.h"
#include "door_process.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t StartingGold = 2'000'000'000;
constexpr std::int32_t OfferingGold = 100;
constexpr std::uint8_t Male = 0;
constexpr std::uint8_t Female = 5;
constexpr int LeastPlayers = 200;
constexpr std::chrono::seconds VisitTimeLimit{60};

// The players of the run: node n (1-based) plays Pilgrim n-1, marries Bride n-1 and revives
// one of its own dead players on each visit; bystanders fill the file up to LeastPlayers.
struct Cast {
  int Nodes = 0;
  int Visits = 0;
  std::vector<tools::SamplePlayer> Players;
  int Pilgrim(int node) const { return node - 1; }
  int Bride(int node) const { return Nodes + node - 1; }
  int Dead(int node, int visit) const { return 2 * Nodes + (node - 1) * Visits + visit; }
};

std::string NameOf(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "Pilgrim %05d", index);
  return name;
}

Cast MakeCast(int nodes, int visits) {
  Cast cast{nodes, visits, {}};
  int count = std::max(LeastPlayers, nodes * (2 + visits) + 8);
  for (int i = 0; i < count; ++i) {
    tools::SamplePlayer player;
    player.Name = NameOf(i);
    player.Sex = i < nodes ? Male : Female;
    player.Gold = i < 2 * nodes ? StartingGold : 0;
    player.DeadFlag = i >= 2 * nodes && i < 2 * nodes + nodes * visits ? 1 : 0;
    if (i >= 2 * nodes + nodes * visits) {  // bystanders: some penniless, some dead, some rich
      player.Gold = i % 3 == 0 ? 0 : 5000 + i;
      player.DeadFlag = i % 2;
    }
    cast.Players.push_back(player);
  }
  return cast;
}

void MakeDirectory(const fs::path& directory, const Cast& cast) {
  for (int node = cast.Nodes; node >= 1; --node) {
    tools::SampleLord lord;
    lord.Players = cast.Players;
    lord.Node = node;
    lord.PlayerIndex = cast.Pilgrim(node);
    lord.ComPort = 1;
    lord.CommType = "FOSSIL";
    lord.MinutesLeft = 60;
    tools::MakeSampleLord(directory, lord);
  }
}

struct Step {
  std::string Expect;  // the text the door shows before the keys
  std::string Keys;
};

// Chooses another player by name and pays.
void ChooseAndPay(std::vector<Step>& steps, char service, const std::string& name) {
  steps.push_back({"Out Of Here!!", std::string(1, service)});
  steps.push_back({"Whom :", name + "\r"});
  steps.push_back({name + " ?", "y"});
  steps.push_back({"Pay it?", "y"});
  steps.push_back({"Press any key to continue...", " "});
}

std::vector<Step> VisitScript(const Cast& cast, int node, int visit) {
  std::vector<Step> steps = {{"\x1b[!", "NO-RIP-ANSI-OK"}, {"Instead...", "f"}};
  steps.push_back({"Out Of Here!!", "o"});
  steps.push_back({"Amount to give :", std::to_string(OfferingGold) + "\r"});
  steps.push_back({"Press any key to continue...", " "});
  if (visit % 2 == 0) {
    ChooseAndPay(steps, 'm', NameOf(cast.Bride(node)));
  } else {
    steps.push_back({"Out Of Here!!", "d"});
    steps.push_back({"Press any key to continue...", " "});
  }
  ChooseAndPay(steps, 'r', NameOf(cast.Dead(node, visit)));
  steps.push_back({"Out Of Here!!", "g"});
  steps.push_back({"Press any key to continue...", " "});
  return steps;
}

// A visit that goes the same way whatever killed visits left: an offering, a divorce (of nobody,
// when the player is not married) and then a marriage.
std::vector<Step> CrashScript(const Cast& cast, int node) {
  std::vector<Step> steps = {{"\x1b[!", "NO-RIP-ANSI-OK"}, {"Instead...", "f"}};
  steps.push_back({"Out Of Here!!", "o"});
  steps.push_back({"Amount to give :", std::to_string(OfferingGold) + "\r"});
  steps.push_back({"Press any key to continue...", " "});
  steps.push_back({"Out Of Here!!", "d"});
  steps.push_back({"Press any key to continue...", " "});
  ChooseAndPay(steps, 'm', NameOf(cast.Bride(node)));
  steps.push_back({"Out Of Here!!", "g"});
  steps.push_back({"Press any key to continue...", " "});
  return steps;
}

// One node's visit: the door with its caller on a socket pair, driven by a script.
class Visit {
 public:
  Visit(const fs::path& directory, int node, std::vector<Step> script)
      : node_(node), script_(std::move(script)), started_(Clock::now()) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    caller_ = pair[0];
    tools::DoorLaunch launch;
    launch.Binary = tools::DefaultDoorBinary();
    launch.Directory = directory;
    launch.Arguments = {"/N" + std::to_string(node)};
    launch.Environment = {{"VESPERAL_COM1", "fd:3"}, {"VESPERAL_LOCAL", "none"}};
    launch.CallerFd = pair[1];
    pid_ = tools::StartDoor(launch);
    ::close(pair[1]);
  }
  ~Visit() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) ::close(caller_);
  }
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  int Node() const { return node_; }
  int Caller() const { return caller_; }
  std::size_t StepsDone() const { return step_; }
  bool Ended() const { return ended_; }
  bool TimedOut() const { return Clock::now() - started_ > VisitTimeLimit; }
  // A visit that ran its whole script and ended with exit code 0.
  bool Whole() const { return ended_ && status_ == 0 && step_ == script_.size(); }

  // Reads what the door sent and answers every prompt that has come.
  void Read() {
    char buffer[65536];
    ssize_t count = ::read(caller_, buffer, sizeof buffer);
    if (count > 0) received_.append(buffer, static_cast<std::size_t>(count));
    while (step_ < script_.size()) {
      std::size_t at = received_.find(script_[step_].Expect, mark_);
      if (at == std::string::npos) break;
      mark_ = at + script_[step_].Expect.size();
      const std::string& keys = script_[step_++].Keys;
      if (::write(caller_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
    }
  }
  void Reap() {
    int status = 0;
    if (!ended_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  std::string Report() const {
    std::string expected = step_ < script_.size() ? script_[step_].Expect : "the end";
    std::string tail = received_.substr(received_.size() > 200 ? received_.size() - 200 : 0);
    for (char& c : tail)
      if (static_cast<unsigned char>(c) < 32) c = '.';
    return "node " + std::to_string(node_) + ": exit " + std::to_string(status_) +
           ", waiting for \"" + expected + "\" after: " + tail;
  }

 private:
  int node_;
  std::vector<Step> script_;
  Clock::time_point started_;
  int caller_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::size_t step_ = 0;
  std::size_t mark_ = 0;
  std::string received_;
};

// Reads from every visit's caller until something comes or a tenth of a second passes, then
// reaps the doors that ended.
void Pump(const std::vector<Visit*>& visits) {
  std::vector<pollfd> ready;
  for (Visit* visit : visits) ready.push_back({visit->Caller(), POLLIN, 0});
  ::poll(ready.data(), ready.size(), 100);
  for (std::size_t i = 0; i < visits.size(); ++i)
    if (ready[i].revents != 0) visits[i]->Read();
  for (Visit* visit : visits) visit->Reap();
}

void Pump(const std::vector<std::unique_ptr<Visit>>& visits) {
  std::vector<Visit*> all;
  for (const auto& visit : visits) all.push_back(visit.get());
  Pump(all);
}

// ---- What the files must hold ----

int failures = 0;

void Check(bool held, const std::string& what) {
  if (held) return;
  ++failures;
  std::printf("FAILED: %s\n", what.c_str());
}

std::string Bytes(const church::PlayerRecord& record) {
  auto raw = record.ToBytes();
  return std::string(reinterpret_cast<const char*>(raw.data()), raw.size());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  Check(start == text.size(), "the text ends with a whole line");
  return lines;
}

// The news entries after the file's first two lines; every entry is two whole lines.
std::multiset<std::string> NewsEntries(const fs::path& directory) {
  std::vector<std::string> lines = Lines(tools::ReadFileBytes(directory / "LOGNOW.TXT"));
  std::multiset<std::string> entries;
  Check(lines.size() >= 2 && lines.size() % 2 == 0, "LOGNOW.TXT holds whole entries");
  for (std::size_t i = 2; i + 1 < lines.size(); i += 2) {
    Check(lines[i + 1] == church::NewsSeparator(), "news entry " + lines[i] + " is whole");
    entries.insert(lines[i]);
  }
  return entries;
}

std::string MailText(const church::PlayerRecord& payer) {
  std::string text;
  for (const std::string& line : church::ForcedMarriageMail(payer)) text += line + "\r\n";
  return text;
}

std::vector<std::string> TemporaryFiles(const fs::path& directory) {
  std::vector<std::string> left;
  for (const fs::path& folder : {directory, directory / "VESPERAL"})
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().filename().string();
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper.size() > 4 && upper.substr(upper.size() - 4) == ".TMP") left.push_back(name);
    }
  return left;
}

// Every file is one that was written whole: records of the right size with only the church's
// fields changed, news of whole entries, mail files whole, the daily file of whole records.
void CheckWhole(const fs::path& directory, const Cast& cast) {
  std::vector<church::PlayerRecord> players = tools::ReadPlayers(directory / "PLAYER.DAT");
  Check(fs::file_size(directory / "PLAYER.DAT") == cast.Players.size() * church::PlayerRecordSize,
        "PLAYER.DAT holds every record whole");
  for (std::size_t i = 0; i < players.size() && i < cast.Players.size(); ++i) {
    church::PlayerRecord original = tools::MakePlayerRecord(cast.Players[i], static_cast<int>(i));
    church::PlayerRecord now = players[i];
    now.Gold = original.Gold;
    now.SpouseLink = original.SpouseLink;
    now.SpouseIndex = original.SpouseIndex;
    now.DeadFlag = original.DeadFlag;
    Check(Bytes(now) == Bytes(original), "record " + std::to_string(i) +
                                             " differs only in "
                                             "the church's fields");
  }
  NewsEntries(directory);
  for (int node = 1; node <= cast.Nodes; ++node) {
    fs::path mail = directory / ("MAIL" + std::to_string(cast.Bride(node)) + ".DAT");
    church::PlayerRecord payer =
        tools::MakePlayerRecord(cast.Players[cast.Pilgrim(node)], cast.Pilgrim(node));
    if (fs::exists(mail))
      Check(tools::ReadFileBytes(mail) == MailText(payer), mail.filename().string() + " whole");
  }
  Check(fs::file_size(directory / "VESPERAL" / "VESPERAL.DAT") % church::DailyRecordSize == 0,
        "VESPERAL.DAT holds whole records");
}

// After the load: exactly the changes every visit made, and nothing else.
void CheckLoad(const fs::path& directory, const Cast& cast) {
  CheckWhole(directory, cast);
  std::vector<church::PlayerRecord> expected;
  for (std::size_t i = 0; i < cast.Players.size(); ++i)
    expected.push_back(tools::MakePlayerRecord(cast.Players[i], static_cast<int>(i)));
  std::multiset<std::string> news;
  for (auto& record : expected)
    if (record.Gold == 0) record.Gold = OfferingGold;  // every offering reaches the penniless
  for (int node = 1; node <= cast.Nodes; ++node) {
    church::PlayerRecord& pilgrim = expected[cast.Pilgrim(node)];
    church::PlayerRecord& bride = expected[cast.Bride(node)];
    bool married = cast.Visits % 2 == 1;
    auto pilgrim_index = static_cast<std::int16_t>(cast.Pilgrim(node));
    auto bride_index = static_cast<std::int16_t>(cast.Bride(node));
    pilgrim.SpouseLink = pilgrim.SpouseIndex = married ? bride_index : std::int16_t{-1};
    bride.SpouseLink = bride.SpouseIndex = married ? pilgrim_index : std::int16_t{-1};
    int marriages = (cast.Visits + 1) / 2;
    pilgrim.Gold -= cast.Visits * (OfferingGold + church::ReincarnationPrice) +
                    marriages * church::MarriagePrice;
    for (int i = 0; i < marriages; ++i) news.insert(church::ForcedMarriageNews(pilgrim, bride));
    for (int visit = 0; visit < cast.Visits; ++visit) {
      church::PlayerRecord& dead = expected[cast.Dead(node, visit)];
      dead.DeadFlag = 0;
      news.insert(church::ReincarnationNews(dead));
    }
  }
  std::vector<church::PlayerRecord> players = tools::ReadPlayers(directory / "PLAYER.DAT");
  for (std::size_t i = 0; i < expected.size() && i < players.size(); ++i)
    Check(Bytes(players[i]) == Bytes(expected[i]),
          "record " + std::to_string(i) + " holds every change made to it\n" +
              tools::PlayerTable({expected[i], players[i]}));
  Check(NewsEntries(directory) == news,
        "LOGNOW.TXT holds exactly one entry for each marriage "
        "and revival");
  for (int node = 1; node <= cast.Nodes; ++node)
    Check(fs::exists(directory / ("MAIL" + std::to_string(cast.Bride(node)) + ".DAT")),
          "the bride of node " + std::to_string(node) + " has her mail");
  std::vector<std::string> left = TemporaryFiles(directory);
  Check(left.empty(), "no temporary file is left (" + std::to_string(left.size()) + " are)");
}

// ---- The runs ----

// Runs every node's visits one after the other, all nodes at once; the number of whole visits.
int RunLoad(const fs::path& directory, const Cast& cast) {
  std::vector<std::unique_ptr<Visit>> running;
  std::vector<int> next_visit(static_cast<std::size_t>(cast.Nodes) + 1, 0);
  for (int node = 1; node <= cast.Nodes; ++node)
    running.push_back(std::make_unique<Visit>(directory, node, VisitScript(cast, node, 0)));
  int whole = 0;
  while (!running.empty()) {
    Pump(running);
    for (std::size_t i = 0; i < running.size();) {
      Visit& visit = *running[i];
      if (!visit.Ended() && !visit.TimedOut()) {
        ++i;
        continue;
      }
      Check(visit.Whole(), visit.Report());
      whole += visit.Whole() ? 1 : 0;
      int node = visit.Node();
      int next = ++next_visit[static_cast<std::size_t>(node)];
      if (visit.Whole() && next < cast.Visits)
        running[i] = std::make_unique<Visit>(directory, node, VisitScript(cast, node, next));
      else
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return whole;
}

// Starts visits on every node and kills each at a random step, a random moment after its keys
// (some end before that moment), until `kills` kills; the number of kills.
int RunCrash(const fs::path& directory, const Cast& cast, int kills) {
  std::mt19937 random(12345);
  struct Victim {
    std::unique_ptr<Visit> Running;
    std::size_t KillStep = 0;
    Clock::time_point KillAt{};
    bool Killed = false;
  };
  auto start = [&](int node) {
    Victim victim;
    std::vector<Step> script = CrashScript(cast, node);
    victim.KillStep = std::uniform_int_distribution<std::size_t>(2, script.size())(random);
    victim.Running = std::make_unique<Visit>(directory, node, std::move(script));
    return victim;
  };
  std::vector<Victim> victims;
  for (int node = 1; node <= cast.Nodes; ++node) victims.push_back(start(node));
  int killed = 0;
  int started = cast.Nodes;
  while (!victims.empty()) {
    std::vector<Visit*> running;
    for (Victim& victim : victims) running.push_back(victim.Running.get());
    Pump(running);
    for (std::size_t i = 0; i < victims.size();) {
      Victim& victim = victims[i];
      Visit& visit = *victim.Running;
      if (!visit.Ended() && visit.StepsDone() >= victim.KillStep) {
        if (victim.KillAt == Clock::time_point{})
          victim.KillAt = Clock::now() + std::chrono::microseconds(
                                             std::uniform_int_distribution<int>(0, 3000)(random));
        if (!victim.Killed && Clock::now() >= victim.KillAt) {
          visit.Kill();
          victim.Killed = true;
          ++killed;
        }
      }
      visit.Reap();
      if (!visit.Ended() && !visit.TimedOut()) {
        ++i;
        continue;
      }
      Check(visit.Ended(), visit.Report());
      int node = visit.Node();
      if (killed < kills && started < 20 * kills) {
        victims[i] = start(node);
        ++started;
        ++i;
      } else {
        victims.erase(victims.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
  return killed;
}

int Usage() {
  std::fprintf(stderr, "usage: stress load NODES VISITS | stress crash NODES KILLS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  std::string mode = argv[1];
  int nodes = std::atoi(argv[2]);
  int count = std::atoi(argv[3]);
  if ((mode != "load" && mode != "crash") || nodes < 1 || nodes > 255 || count < 1) return Usage();
  ::signal(SIGPIPE, SIG_IGN);
  tools::TemporaryDirectory directory;
  auto started = Clock::now();
  if (mode == "load") {
    Cast cast = MakeCast(nodes, count);
    MakeDirectory(directory.Path(), cast);
    int whole = RunLoad(directory.Path(), cast);
    CheckLoad(directory.Path(), cast);
    std::printf("load: %d nodes at once, %d of %d visits whole, %zu players\n", nodes, whole,
                nodes * count, cast.Players.size());
  } else {
    Cast cast = MakeCast(nodes, 1);
    MakeDirectory(directory.Path(), cast);
    int killed = RunCrash(directory.Path(), cast, count);
    CheckWhole(directory.Path(), cast);
    // The next visit on every node runs to its end, over whatever the killed ones left.
    std::vector<std::unique_ptr<Visit>> running;
    for (int node = 1; node <= nodes; ++node)
      running.push_back(std::make_unique<Visit>(
          directory.Path(), node,
          std::vector<Step>{{"\x1b[!", "NO-RIP-ANSI-OK"},
                            {"Instead...", "f"},
                            {"Out Of Here!!", "o"},
                            {"Amount to give :", std::to_string(OfferingGold) + "\r"},
                            {"Press any key to continue...", " "},
                            {"Out Of Here!!", "g"},
                            {"Press any key to continue...", " "}}));
    int whole = 0;
    while (std::any_of(running.begin(), running.end(),
                       [](const auto& visit) { return !visit->Ended() && !visit->TimedOut(); }))
      Pump(running);
    for (const auto& visit : running) {
      Check(visit->Whole(), "after the kills: " + visit->Report());
      whole += visit->Whole() ? 1 : 0;
    }
    CheckWhole(directory.Path(), cast);
    std::printf(
        "crash: %d nodes, %d SIGKILLs during visits, every file whole, %d of %d next "
        "visits whole\n",
        nodes, killed, whole, nodes);
  }
  auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf("%s in %.1f s\n", failures == 0 ? "held" : "FAILED", seconds);
  return failures == 0 ? 0 : 1;
}
