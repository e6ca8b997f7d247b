// The real door and the shared-file lock: another node holds it, and the door waits.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "lock_probe.h"
#include "sample_lord.h"

namespace {

// Another node (here the test, taking the lock as every node does: an fcntl write lock on the
// open file description of VESPERAL.LCK) holds the lock while the caller makes an offering: the
// door's rewrite of PLAYER.DAT waits for it, and goes on when it is let go.
TEST(SharedLock, TheDoorWaitsForTheLockAnotherNodeHolds) {
  e2e::DoorSession session;
  ASSERT_TRUE(session.WaitCallerText("Instead..."));
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("Out Of Here!!"));
  std::filesystem::path lock_file = session.Dir() / "VESPERAL.LCK";
  int lock = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(lock, F_OFD_SETLK, &whole), 0);
  std::string players_before = tools::ReadFileBytes(session.Dir() / "PLAYER.DAT");

  session.SendCaller("o");
  ASSERT_TRUE(session.WaitCallerText("Amount to give :"));
  session.SendCaller("100\r");
  EXPECT_TRUE(session.WaitUntil([&] { return tools::LockRequestWaitsOn(lock_file); },
                                "the door waiting for the lock"));
  EXPECT_EQ(tools::ReadFileBytes(session.Dir() / "PLAYER.DAT"), players_before);
  EXPECT_TRUE(session.Running());

  ::close(lock);  // lets go of the lock
  ASSERT_TRUE(session.WaitCallerText("Press any key to continue..."));
  EXPECT_EQ(tools::ReadPlayers(session.Dir() / "PLAYER.DAT")[2].Gold, 100)
      << "the penniless Natalia received the offering";
  session.SendCaller(" ");
  ASSERT_TRUE(session.WaitCallerText("Out Of Here!!"));
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key to continue..."));
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
