// Temporary directories of a process that was killed before it could remove them.

#include "temporary_directory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// As ctest does to a test on its timeout: SIGKILL, so that nothing of the test's own runs.
TEST(TemporaryDirectories, OneLeftByAKilledProcessIsRemovedWhenTheNextIsMade) {
  int path_pipe[2];
  ASSERT_EQ(::pipe(path_pipe), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string made = tools::MakeTemporaryDirectory().string();
    std::ofstream(made + "/file") << "left behind";
    made += '\n';
    ::write(path_pipe[1], made.data(), made.size());
    ::pause();
    ::_exit(0);
  }
  std::string left;
  char c = 0;
  while (::read(path_pipe[0], &c, 1) == 1 && c != '\n') left += c;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_TRUE(fs::exists(left + "/file"));

  fs::path mine = tools::MakeTemporaryDirectory();
  EXPECT_FALSE(fs::exists(left)) << left;
  tools::RemoveAbandonedTemporaryDirectories();
  EXPECT_TRUE(fs::exists(mine)) << "a living process keeps its directory";
  fs::remove_all(mine);
}

}  // namespace
