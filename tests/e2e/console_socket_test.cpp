// The sysop's console of a headless node: a caller on standard input and output, the console
// on VESPERAL/NODE1.SOCK, and `vesperal --watch 1` on a pseudo-terminal as the sysop.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using e2e::CallerLine;

constexpr std::string_view Title = "  Kell's Church  -  A LORD IGM!";
constexpr int StatusRow = 23;

e2e::SessionOptions HeadlessNode() {
  e2e::SessionOptions options;
  options.Caller = CallerLine::Stdio;
  options.Environment = {{"VESPERAL_LOCAL", "socket"}};
  return options;
}

fs::path SocketPath(const e2e::DoorSession& session) {
  return session.Dir() / "VESPERAL" / "NODE1.SOCK";
}

// The minutes left that the status line shows at its right end ("29:58").
int MinutesLeft(e2e::DoorSession& session) {
  std::string row = session.LocalRow(StatusRow);
  std::size_t colon = row.rfind(':');
  if (colon == std::string::npos || colon < 2) return -1;
  return std::stoi(row.substr(row.find_last_of(' ', colon) + 1, colon));
}

// Connects to the socket (as whoever this process is); what the door answered within a
// moment, or "refused: <reason>" when the connection itself failed.
std::string ConnectAndRead(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::string reason = std::strerror(errno);
    close(fd);
    return "refused: " + reason;
  }
  std::string answer;
  pollfd descriptor{fd, POLLIN, 0};
  char buffer[256];
  while (poll(&descriptor, 1, 2000) > 0) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return answer;
}

TEST(ConsoleSocket, AWatcherSeesTheCallerChatsAddsTimeDetachesComesBackAndEjects) {
  e2e::DoorSession session(HeadlessNode());
  ASSERT_TRUE(session.WaitCallerText(Title));
  struct stat status {};
  ASSERT_EQ(lstat(SocketPath(session).c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0660u);

  session.AttachWatcher();
  ASSERT_TRUE(session.WaitLocalText(Title)) << "the watcher sees the caller's screen";
  ASSERT_TRUE(session.WaitLocalText("Duskhaven Church - Node 1"));
  int minutes = MinutesLeft(session);
  EXPECT_GE(minutes, 28);

  session.SendLocal(e2e::keys::F2);
  ASSERT_TRUE(session.WaitCallerText("The SYSOP wants to chat with you."));
  session.SendLocal("hi");
  ASSERT_TRUE(session.WaitCallerText("\u00BBhi"));
  session.SendCaller("yo");
  ASSERT_TRUE(session.WaitLocalText("\u00BBhiyo"));
  session.SendLocal(e2e::keys::Escape);
  ASSERT_TRUE(
      session.WaitUntil([&] { return session.CallerRow(18).empty(); }, "the chat rows cleared"));

  session.SendLocal(e2e::keys::F7);
  ASSERT_TRUE(session.WaitUntil([&] { return MinutesLeft(session) >= minutes + 4; },
                                "five more minutes on the status line"));

  EXPECT_EQ(session.DetachWatcher(), 0);
  EXPECT_TRUE(session.Running()) << "the session goes on without the watcher";
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));

  session.AttachWatcher();
  ASSERT_TRUE(session.WaitLocalText("  Duskhaven Church ---> Inside"));
  EXPECT_GE(MinutesLeft(session), minutes + 4) << "the added minutes stay";
  session.SendLocal(e2e::keys::F10);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_TRUE(session.WaitCallerText("The SYSOP has terminated the game"));
  EXPECT_EQ(session.WaitWatcherExit(), 0);
  EXPECT_TRUE(session.LocalShowed("The SYSOP has terminated the game"));
  EXPECT_FALSE(fs::exists(SocketPath(session))) << "the socket goes with the door";
}

// A watcher's terminal smaller than the screen gets the view that fits it, as the door's own
// terminal does: the status row with the name and the time left in its last row. Made 80x25,
// it gets the whole screen again, the key legend included.
TEST(ConsoleSocket, AWatcherOfEightyByTwentyFourKeepsTheStatusRowInSight) {
  e2e::SessionOptions options = HeadlessNode();
  options.LocalRows = 24;
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.AttachWatcher();
  ASSERT_TRUE(session.WaitLocalShowed("80x25 shows the whole screen; this 80x24"));
  const std::regex status("SYSOP TESTER +Duskhaven Church - Node 1 +[0-9]+:[0-9]{2}");
  auto status_in_last_row = [&] { return std::regex_match(session.LocalRow(23), status); };
  ASSERT_TRUE(session.WaitUntil(status_in_last_row, "the name, the title and the time left"));
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitLocalText("  Duskhaven Church ---> Inside"));
  EXPECT_EQ(session.LocalRow(0), "  Duskhaven Church ---> Inside");
  EXPECT_TRUE(status_in_last_row()) << session.LocalScreen();

  session.ResizeWatcher(80, 25);
  ASSERT_TRUE(
      session.WaitUntil([&] { return session.LocalRow(24).find("F2=Chat") != std::string::npos; },
                        "the key legend in row 25"));
  EXPECT_TRUE(std::regex_match(session.LocalRow(23), status)) << session.LocalScreen();
  EXPECT_EQ(session.LocalRow(0), "  Duskhaven Church ---> Inside");
  session.SendLocal(e2e::keys::F10);
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(session.WaitWatcherExit(), 0);
}

TEST(ConsoleSocket, ASecondWatcherIsToldTheNodeIsWatchedAndTheListSaysSo) {
  e2e::DoorSession session(HeadlessNode());
  ASSERT_TRUE(session.WaitCallerText(Title));
  EXPECT_EQ(
      e2e::RunCommand("cd '" + session.Dir().string() + "' && '" + VESPERAL_BINARY + "' --nodes")
          .Output,
      "Node 1: running (VESPERAL/NODE1.SOCK)\n");
  session.AttachWatcher();
  ASSERT_TRUE(session.WaitLocalText(Title));
  EXPECT_EQ(ConnectAndRead(SocketPath(session)), "vesperal: this node already has a watcher\r\n");
  EXPECT_EQ(
      e2e::RunCommand("cd '" + session.Dir().string() + "' && '" + VESPERAL_BINARY + "' --nodes")
          .Output,
      "Node 1: running, watched (VESPERAL/NODE1.SOCK)\n");
  // The first watcher still has the keys.
  session.SendLocal(e2e::keys::F10);
  EXPECT_EQ(session.WaitExit(), 0);
}

// A socket file left behind by a door that was killed is taken over; anything else at the
// name stays as it is, and the node runs without a console, saying why.
TEST(ConsoleSocket, AStaleSocketIsTakenOverAndAFileInTheWayIsLeftAndTold) {
  e2e::SessionOptions stale = HeadlessNode();
  stale.Prepare = [](const fs::path& directory) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (directory / "VESPERAL" / "NODE1.SOCK").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);  // the file stays, nobody listens
  };
  {
    e2e::DoorSession session(stale);
    ASSERT_TRUE(session.WaitCallerText(Title));
    session.AttachWatcher();
    ASSERT_TRUE(session.WaitLocalText(Title));
    session.SendLocal(e2e::keys::F10);
    EXPECT_EQ(session.WaitExit(), 0);
  }
  e2e::SessionOptions blocked = HeadlessNode();
  blocked.Prepare = [](const fs::path& directory) {
    tools::WriteFileBytes(directory / "VESPERAL" / "NODE1.SOCK", "not a socket");
  };
  e2e::DoorSession session(blocked);
  ASSERT_TRUE(session.WaitCallerText(Title));
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key"));
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
  EXPECT_EQ(tools::ReadFileBytes(SocketPath(session)), "not a socket");
  const std::string told =
      "VESPERAL_LOCAL=socket: VESPERAL/NODE1.SOCK: something other than a socket is in the way";
  EXPECT_NE(session.Stderr().find(told), std::string::npos) << session.Stderr();
  EXPECT_NE(e2e::ErrorLog(session).find(told), std::string::npos);
}

// What a process of another user gets at the socket: nothing at mode 0660, and a refusal from
// the door's own check when the mode is opened up.
std::string AsAnotherUser(const fs::path& path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return "no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    std::string answer =
        setgid(65534) == 0 && setuid(65534) == 0 ? ConnectAndRead(path) : "cannot change user";
    (void)!write(pipe_ends[1], answer.data(), answer.size());
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  waitpid(child, nullptr, 0);
  return answer;
}

TEST(ConsoleSocket, AnotherUserCannotOpenTheSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "changing to another user needs root";
  e2e::DoorSession session(HeadlessNode());
  ASSERT_TRUE(session.WaitCallerText(Title));
  // Only the socket's own mode stands in the way: the directories are open to everybody.
  for (fs::path directory = session.Dir() / "VESPERAL"; directory != "/tmp";
       directory = directory.parent_path())
    chmod(directory.c_str(), 0755);
  EXPECT_EQ(AsAnotherUser(SocketPath(session)), "refused: Permission denied");
  chmod(SocketPath(session).c_str(), 0666);
  EXPECT_EQ(AsAnotherUser(SocketPath(session)), "vesperal: not allowed to watch this node\r\n");
  session.CloseCaller();
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
