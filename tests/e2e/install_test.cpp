// The installed programs: `cmake --install` into a temporary prefix puts the door, the tools and
// their manual pages and the release in place, the installed door plays a visit, the installed
// archive unpacks, the pages render, and the Debian package holds the same files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;

// Checks the result of packaging by running it, not by looking at the build tree. Three of the
// four tests install into a fresh temporary prefix of their own and work only on what arrived
// there, so no test depends on another's leftovers. The Debian test builds a package with cpack
// instead and reads its listing and control fields. The name tables below serve both routes, so a
// program added to them must come with a manual page in the prefix and in the package.
const std::string BuildDir = VESPERAL_BUILD_DIR;
const char* const Programs[] = {"vesperal", "vespinst", "make-sample-lord", "dump-players"};
const char* const ReleaseFiles[] = {"VESPINST.EXE", "VESPZIP.EXE"};
const char* const UnpackedFiles[] = {"VESPERAL.EXE", "VESPERAL.DAT", "VESPERAL.TXT", "GUIDE.TXT"};

// The single quotes keep the shell from splitting or expanding a path with blanks or special
// characters. Nothing is escaped, so the path itself must hold no single quote.
std::string Quoted(const fs::path& path) {
  return std::string("'").append(path.string()).append("'");
}

// The install step copies what is already built and does not build, so BuildDir must be complete
// before the tests run. Its output is discarded; callers learn only success or failure.
bool Installed(const fs::path& prefix) {
  return e2e::RunCommand("cmake --install " + Quoted(BuildDir) + " --prefix " + Quoted(prefix) +
                         " >/dev/null 2>&1")
             .ExitCode == 0;
}

bool HaveProgram(const std::string& name) {
  return e2e::RunCommand("command -v " + name + " >/dev/null").ExitCode == 0;
}

TEST(Installed, ProgramsAndManualPagesAreInPlaceAndTheDoorPlaysAVisit) {
  e2e::TemporaryDirectory prefix;
  ASSERT_TRUE(Installed(prefix.Path()));
  for (const char* program : Programs) {
    EXPECT_TRUE(fs::exists(prefix.Path() / "bin" / program)) << program;
    EXPECT_TRUE(fs::exists(prefix.Path() / "share/man/man1" / (std::string(program) + ".1")))
        << program;
  }

  EXPECT_TRUE(fs::exists(prefix.Path() / "share/doc/vesperal/sysop-guide.md"));
  EXPECT_TRUE(fs::exists(prefix.Path() / "share/doc/vesperal/examples/socat-node.sh"));
  fs::path lord = prefix.Path() / "lord";
  // One installed tool makes the directory and the other reads it, so the pair is checked end to
  // end.
  EXPECT_EQ(
      e2e::RunCommand(Quoted(prefix.Path() / "bin/make-sample-lord") + " " + Quoted(lord)).ExitCode,
      0);
  e2e::CommandResult table = e2e::RunCommand(Quoted(prefix.Path() / "bin/dump-players") + " " +
                                             Quoted(lord / "PLAYER.DAT"));
  EXPECT_EQ(table.ExitCode, 0);
  EXPECT_NE(table.Output.find("Borin Stonefist"), std::string::npos) << table.Output;

  e2e::SessionOptions options;
  // Points the session at the installed door. The directory made above is not handed to it.
  options.Binary = prefix.Path() / "bin/vesperal";
  e2e::DoorSession session(options);
  // Each key goes out only after the screen that expects it has appeared; a missing screen ends
  // the test here instead of leaving it to wait for an exit.
  ASSERT_TRUE(session.WaitCallerText("Kell's Church"));
  session.SendCaller("f");
  ASSERT_TRUE(session.WaitCallerText("  Duskhaven Church ---> Inside"));
  session.SendCaller("g");
  ASSERT_TRUE(session.WaitCallerText("Press any key"));
  session.SendCaller(" ");
  EXPECT_EQ(session.WaitExit(), 0);
}

TEST(Installed, TheReleaseIsInTheDataDirectoryAndItsArchiveUnpacks) {
  e2e::TemporaryDirectory prefix;
  ASSERT_TRUE(Installed(prefix.Path()));
  fs::path release = prefix.Path() / "share/vesperal/release";
  for (const char* file : ReleaseFiles) {
    ASSERT_TRUE(fs::is_regular_file(release / file)) << file;
    // Masks out all but the owner's execute bit: mode 0755 leaves 0100 and passes, 0644 leaves
    // nothing and fails.
    EXPECT_NE(fs::status(release / file).permissions() & fs::perms::owner_exec, fs::perms::none)
        << file;
  }
  // As the installer starts it: in the directory to fill, without arguments.
  e2e::TemporaryDirectory target;
  // The change of directory holds for this one command only, and && keeps the archive from
  // unpacking elsewhere if it fails.
  e2e::CommandResult unpacked = e2e::RunCommand("cd " + Quoted(target.Path()) + " && " +
                                                Quoted(release / "VESPZIP.EXE") + " 2>&1");
  EXPECT_EQ(unpacked.ExitCode, 0) << unpacked.Output;
  for (const char* file : UnpackedFiles)
    EXPECT_TRUE(fs::is_regular_file(target.Path() / file)) << file << "\n" << unpacked.Output;
  e2e::CommandResult door =
      e2e::RunCommand(Quoted(target.Path() / "VESPERAL.EXE") + " --help 2>&1");
  EXPECT_EQ(door.ExitCode, 0) << door.Output;
}

TEST(Installed, ManualPagesRenderWithoutWarnings) {
  if (!HaveProgram("man")) GTEST_SKIP() << "man is not installed";
  e2e::TemporaryDirectory prefix;
  ASSERT_TRUE(Installed(prefix.Path()));
  struct Page {
    const char* Program;
    const char* Shows;
  };
  // A page is listed once for each text it must show, so vesperal is rendered four times.
  for (Page page : {Page{"vesperal", "EXIT STATUS"}, Page{"vesperal", "VESPERAL_COMn"},
                    Page{"vesperal", "ERROR LOG"}, Page{"vesperal", "SYSOP CONSOLE"},
                    Page{"make-sample-lord", "SYNOPSIS"}, Page{"vespinst", "VESPINST_DRIVE_X"},
                    Page{"dump-players", "SYNOPSIS"}}) {
    fs::path file = prefix.Path() / "share/man/man1" / (std::string(page.Program) + ".1");
    // The fixed width keeps line breaks the same on every terminal. Standard error is merged in so
    // that the search for "warning" below sees the formatter's messages.
    e2e::CommandResult shown =
        e2e::RunCommand("MANWIDTH=80 man --warnings -l " + Quoted(file) + " 2>&1");
    EXPECT_EQ(shown.ExitCode, 0) << page.Program;
    EXPECT_NE(shown.Output.find(page.Shows), std::string::npos) << shown.Output;
    EXPECT_EQ(shown.Output.find("warning"), std::string::npos) << shown.Output;
  }
}

TEST(Installed, TheDebianPackageHoldsTheInstalledFiles) {
  if (!HaveProgram("dpkg-deb") || !HaveProgram("cpack")) GTEST_SKIP() << "no dpkg-deb or cpack";
  e2e::TemporaryDirectory out;
  ASSERT_EQ(e2e::RunCommand("cpack --config " + Quoted(fs::path(BuildDir) / "CPackConfig.cmake") +
                            " -G DEB -B " + Quoted(out.Path()) + " >/dev/null 2>&1")
                .ExitCode,
            0);
  // Stays empty when cpack left no .deb file, which the assertion after the loop catches.
  fs::path package;
  for (const fs::directory_entry& entry : fs::directory_iterator(out.Path()))
    if (entry.path().extension() == ".deb") package = entry.path();
  ASSERT_FALSE(package.empty());
  std::string contents = e2e::RunCommand("dpkg-deb -c " + Quoted(package)).Output;
  for (const char* program : Programs) {
    // The line end makes the whole name match: "vesperal" is not satisfied by a longer name that
    // starts with it.
    EXPECT_NE(contents.find("./usr/bin/" + std::string(program) + "\n"), std::string::npos)
        << contents;
    // No line end here, so a compressed page such as vesperal.1.gz matches too.
    EXPECT_NE(contents.find("./usr/share/man/man1/" + std::string(program) + ".1"),
              std::string::npos)
        << contents;
  }
  for (const char* file : ReleaseFiles)
    EXPECT_NE(contents.find("./usr/share/vesperal/release/" + std::string(file) + "\n"),
              std::string::npos)
        << contents;
  // Asked for two fields, dpkg-deb prints each with its name in front, hence the search for
  // "Package: vesperal".
  std::string fields =
      e2e::RunCommand("dpkg-deb -f " + Quoted(package) + " Package Depends").Output;
  EXPECT_NE(fields.find("Package: vesperal"), std::string::npos) << fields;
  // libtelnet is linked in: the package needs no libtelnet at run time.
  EXPECT_EQ(fields.find("libtelnet"), std::string::npos) << fields;
}

}  // namespace
