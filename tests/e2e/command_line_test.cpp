// --help and --version answer on standard output and end with 0 without opening any file of
// the LORD directory; the door's own switches still start a session.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;

// Every file under the directory with its modification time and its bytes.
std::map<fs::path, std::string> Snapshot(const fs::path& directory) {
  std::map<fs::path, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    struct stat status {};
    stat(entry.path().c_str(), &status);
    // Directories get an entry too, without bytes, so a file made and deleted again inside a
    // subdirectory still shows through that directory's new time. The nanoseconds reveal a rewrite
    // with the same bytes.
    files[entry.path()] = std::to_string(status.st_mtim.tv_sec) + "." +
                          std::to_string(status.st_mtim.tv_nsec) + "\n" +
                          (entry.is_regular_file() ? tools::ReadFileBytes(entry.path()) : "");
  }
  return files;
}

// The names of the files that came, went or changed between two snapshots.
std::string Changed(const std::map<fs::path, std::string>& before,
                    const std::map<fs::path, std::string>& after) {
  std::string names;
  // This loop finds new and changed paths and the next one only vanished paths, so no path is
  // named twice. An empty result means the snapshots are equal.
  for (const auto& [path, state] : after) {
    auto found = before.find(path);
    if (found == before.end() || found->second != state) names += path.string() + " ";
  }
  for (const auto& [path, state] : before)
    if (!after.contains(path)) names += path.string() + " ";
  return names;
}

// Starts is compared as a prefix, which leaves the rest of the usage text and the version's later
// digits open.
struct OptionCase {
  const char* Arguments;
  const char* Starts;
};

// /N1 stands before --help in one case and after --version in another: the option has to win over
// the door's switch. Every case gets a fresh sample directory.
TEST(ProgramOptions, HelpAndVersionPrintAndTouchNoFile) {
  for (OptionCase option :
       {OptionCase{"--help", "Usage: vesperal /N<node>"},
        OptionCase{"/N1 --help", "Usage: vesperal /N<node>"},
        OptionCase{"--version", "vesperal 1."}, OptionCase{"--version /N1", "vesperal 1."}}) {
    e2e::TemporaryDirectory root;
    fs::path lord = root.Path() / "lord";
    tools::MakeSampleLord(lord, e2e::CallerLord());
    std::map<fs::path, std::string> before = Snapshot(lord);
    // Both streams are merged into Output, so a message printed ahead of the expected text on
    // either one fails the prefix check.
    e2e::CommandResult result =
        e2e::RunCommand("cd '" + lord.string() + "' && VESPERAL_COM1=fd:0 '" + VESPERAL_BINARY +
                        "' " + option.Arguments + " </dev/null 2>&1");
    EXPECT_EQ(result.ExitCode, 0) << option.Arguments;
    EXPECT_TRUE(result.Output.starts_with(option.Starts)) << result.Output;
    EXPECT_EQ(Changed(before, Snapshot(lord)), "") << option.Arguments;
  }
}

// The node is missing, zero, a word or 256; all four must give the same message and exit code 2,
// unlike the 0 of --help.
TEST(ProgramOptions, WatchWithoutANodeIsAWrongOptionAndTouchesNoFile) {
  for (const char* arguments : {"--watch", "--watch 0", "--watch two", "--watch 256"}) {
    e2e::TemporaryDirectory root;
    fs::path lord = root.Path() / "lord";
    tools::MakeSampleLord(lord, e2e::CallerLord());
    std::map<fs::path, std::string> before = Snapshot(lord);
    e2e::CommandResult result =
        e2e::RunCommand("cd '" + lord.string() + "' && '" + VESPERAL_BINARY + "' " + arguments +
                        " </dev/null 2>&1");
    EXPECT_EQ(result.ExitCode, 2) << arguments;
    EXPECT_TRUE(result.Output.starts_with("vesperal: --watch needs a node number"))
        << result.Output;
    EXPECT_EQ(Changed(before, Snapshot(lord)), "") << arguments;
  }
}

// Ignored words stand on both sides of /N1, so neither the first nor the last argument may stop
// the session from starting.
TEST(ProgramOptions, OtherArgumentsWithoutASlashAreIgnored) {
  e2e::SessionOptions options;
  options.Arguments = {"--hello", "/N1", "node"};
  e2e::DoorSession session(options);
  ASSERT_TRUE(session.WaitCallerText("Kell's Church"));
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key"));
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
