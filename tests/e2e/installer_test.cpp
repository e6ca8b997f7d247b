// The installer on the sysop's terminal (a pseudo-terminal) in a temporary LORD directory: the
// menu as it is drawn, a new installation, the uninstall and every way they stop, with the
// files they leave checked byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "sample_lord.h"

namespace {

namespace fs = std::filesystem;
using tools::ReadFileBytes;
using tools::WriteFileBytes;

constexpr std::string_view DirectoryPrompt = "Please Enter Your LORD Directory (C:\\BBS\\LORD) : ";
const std::string Entry = "VESPERAL\\VESPERAL.EXE /N*\r\n`3Duskhaven Church\r\n";
const std::string Config = "SYSOPFIRST Sysop\r\nSYSOPLAST Tester\r\nBBSNAME The Dusk BBS\r\n";

// A LORD directory without the church, the installer started in it (or below it).
e2e::SessionOptions InstallerOptions() {
  e2e::SessionOptions options;
  options.Binary = VESPINST_BINARY;
  options.Arguments = {};
  options.Caller = e2e::CallerLine::None;
  options.Lord.ChurchInstalled = false;
  return options;
}

class Installer : public ::testing::Test {
 protected:
  ~Installer() override { session.reset(); }
  // A fresh sample LORD directory in a temporary directory of the test's own, so that its path
  // is known before the installer starts.
  fs::path MakeLord(const tools::SampleLord& sample = InstallerOptions().Lord) {
    session.reset();
    temporary = std::make_unique<e2e::TemporaryDirectory>();
    root = temporary->Path();
    tools::MakeSampleLord(root / "lord", sample);
    return root / "lord";
  }
  void Start(e2e::SessionOptions options = InstallerOptions()) {
    if (options.ExistingDirectory.empty()) options.ExistingDirectory = MakeLord(options.Lord);
    session = std::make_unique<e2e::DoorSession>(std::move(options));
    ASSERT_TRUE(session->WaitLocalText("Get Outta' Here..."));
  }
  // Types keys and waits until the screen shows `answer` after the last `marker` (all of the
  // screen when the marker is empty).
  void Type(const std::string& keys, std::string answer, std::string marker = {}) {
    // Rows are read without their trailing blanks.
    answer.erase(answer.find_last_not_of(' ') + 1);
    marker.erase(marker.find_last_not_of(' ') + 1);
    session->SendLocal(keys);
    ASSERT_TRUE(session->WaitUntil(
        [&] {
          std::string screen = session->LocalScreen();
          std::size_t from = marker.empty() ? 0 : screen.rfind(marker);
          return from != std::string::npos && screen.find(answer, from) != std::string::npos;
        },
        "the installer to show \"" + answer + "\" after \"" + marker + "\""))
        << "after " << keys;
  }
  // Choice 1 up to the host directory prompt, then the directory typed.
  void TypeDirectory(const std::string& directory) {
    Type("1", std::string(DirectoryPrompt));
    session->SendLocal(directory + "\r");
  }
  // A whole new installation whose host directory step succeeds.
  void Install(const std::string& directory) {
    TypeDirectory(directory);
    Type("", "Enter SysOp First Name : ");
    Type("Sysop\r", "Enter SysOp Last Name  : ");
    Type("Tester\r", "Enter BBS Name         : ");
    Type("The Dusk BBS\r", "Hit Any Key", "Now editing 3RDPARTY.DAT");
    Type(" ", "Hit Any Key", "UnZipping Files...");
    Type(" ", "Get Outta' Here...");
  }
  void Uninstall() {
    Type("3", "Hit Any Key", "This will remove all traces");
    Type(" ", "Get Outta' Here...");
  }
  void Quit() {
    session->SendLocal("q");
    EXPECT_EQ(session->WaitExit(), 0);
  }
  fs::path Lord() const { return session->Dir(); }
  std::string ThirdParty() const { return ReadFileBytes(Lord() / "3RDPARTY.DAT"); }

  std::unique_ptr<e2e::TemporaryDirectory> temporary;
  fs::path root;
  std::unique_ptr<e2e::DoorSession> session;
};

// ---- The menu ----

TEST_F(Installer, MenuLayoutAndColours) {
  Start();
  struct Row {
    int Number;
    std::string Text;
  };
  for (const Row& row :
       std::vector<Row>{{0, std::string(29, ' ') + "DUSKHAVEN CHURCH v1.00 INSTALL"},
                        {1, std::string(29, ' ') + std::string(23, '-')},
                        {2, ""},
                        {3, ""},
                        {4, ""},
                        {5, std::string(28, ' ') + "1. New Installation"},
                        {6, std::string(28, ' ') + "3. Uninstall"},
                        {7, ""},
                        {8, std::string(28, ' ') + "Q. Get Outta' Here..."},
                        {9, ""}})
    EXPECT_EQ(session->LocalRow(row.Number), row.Text) << "row " << row.Number;
  struct Colour {
    int Row, Column, Length, Fg;
  };
  for (const Colour& c : std::vector<Colour>{{0, 29, 30, 2},
                                             {1, 29, 23, 2},
                                             {5, 28, 2, 15},
                                             {5, 31, 16, 3},
                                             {6, 28, 2, 15},
                                             {6, 31, 9, 3},
                                             {8, 28, 2, 2},
                                             {8, 31, 18, 3}})
    for (int i = 0; i < c.Length; ++i)
      EXPECT_EQ(session->LocalCell(c.Row, c.Column + i).fg, c.Fg)
          << "row " << c.Row << " column " << c.Column + i;
  // The cursor waits after the last choice, on its row.
  Quit();
}

TEST_F(Installer, KeysOfTheMenu) {
  struct Case {
    const char* Name;
    std::vector<std::string> Keys;  // the last one ends the installer
  };
  for (const Case& c : std::vector<Case>{{"q", {"q"}},
                                         {"Q", {"Q"}},
                                         {"2 redraws", {"2", "q"}},
                                         {"other keys redraw", {"x", " ", "\r", "\x1bOP", "Q"}}}) {
    SCOPED_TRACE(c.Name);
    Start();
    for (std::size_t i = 0; i + 1 < c.Keys.size(); ++i) {
      session->SendLocal(c.Keys[i]);
      session->Pump(50);
      EXPECT_TRUE(session->Running()) << "after " << c.Keys[i];
      EXPECT_EQ(session->LocalRow(5), std::string(28, ' ') + "1. New Installation");
    }
    session->SendLocal(c.Keys.back());
    EXPECT_EQ(session->WaitExit(), 0);
    // Nothing was done: the directory is as the sample made it.
    EXPECT_EQ(ThirdParty(), "; in-game modules\r\n");
    EXPECT_FALSE(fs::exists(Lord() / "VESPERAL"));
    // The terminal is handed back as it was found.
    EXPECT_EQ(session->LocalModes().c_lflag, session->LocalModesAtStart().c_lflag);
  }
}

// ---- New installation ----

TEST_F(Installer, NewInstallationScreenAndFiles) {
  Start();
  // The current directory, so that the prompt's row does not wrap.
  TypeDirectory(".");
  Type("", "Enter SysOp First Name : ");
  std::vector<std::string> expected = {
      "",
      "      This is the program that will create your CFG file for VESPERAL.EXE",
      "      to use. Be SURE that you only use this program to make ANY changes to",
      "      these files.",
      "      New Installations should have all the files in your LORD directory.",
      "      This program then will create its own directory called VESPERAL and",
      "      Then this program must be run from the LORD directory.",
      "",
      std::string(DirectoryPrompt) + ".",
      "File not found - VESPZIP.EXE",
      "        0 file(s) copied",
      "File not found - VESPINST.EXE",
      "        0 file(s) copied",
      "",
      "Please answer ALL the questions:",
      "",
      "Enter SysOp First Name :"};
  for (std::size_t row = 0; row < expected.size(); ++row)
    EXPECT_EQ(session->LocalRow(static_cast<int>(row)), expected[row]) << "row " << row;
  EXPECT_EQ(session->LocalCell(1, 6).fg, 3);
  EXPECT_EQ(session->LocalCell(16, 0).fg, 3);
  // The answer is typed in green; a 41st character is neither shown nor kept.
  Type(std::string(45, 'a') + "\r", "Enter SysOp Last Name  : ");
  EXPECT_EQ(session->LocalRow(16), "Enter SysOp First Name : " + std::string(40, 'a'));
  EXPECT_EQ(session->LocalCell(16, 25).fg, 2);
  EXPECT_EQ(session->LocalCell(17, 0).fg, 3);
  Type("Tester\b\bEN\r", "Enter BBS Name         : ");
  Type("The Dusk BBS\r", "Hit Any Key", "Now editing 3RDPARTY.DAT");
  EXPECT_EQ(session->LocalRow(19), "      CFG file is written.  Now editing 3RDPARTY.DAT");
  EXPECT_EQ(session->LocalCell(19, 6).fg, 3);
  EXPECT_EQ(session->LocalCell(21, 0).fg, 15);
  // The configuration is written before the key; 3RDPARTY.DAT is edited after it.
  EXPECT_EQ(
      ReadFileBytes(Lord() / "VESPERAL" / "VESPERAL.CFG"),
      "SYSOPFIRST " + std::string(40, 'a') + "\r\nSYSOPLAST TestEN\r\nBBSNAME The Dusk BBS\r\n");
  EXPECT_EQ(ThirdParty(), "; in-game modules\r\n");
  Type(" ", "Hit Any Key", "UnZipping Files...");
  // The last line end leaves the cursor on the bottom row.
  for (const auto& [row, text] :
       std::vector<std::pair<int, std::string>>{{18, "             ALL DONE!!..."},
                                                {19, ""},
                                                {20, "UnZipping Files..."},
                                                {21, "File not found - VESPZIP.EXE"},
                                                {22, ""},
                                                {23, "Hit Any Key"},
                                                {24, ""}})
    EXPECT_EQ(session->LocalRow(row), text) << "row " << row;
  EXPECT_EQ(ThirdParty(), "; in-game modules\r\n" + Entry);
  EXPECT_FALSE(fs::exists(Lord() / "3RDPARTY.TMP"));
  Type(" ", "Get Outta' Here...");
  Quit();
}

// The two programs are moved into VESPERAL, and the archive is started there.
TEST_F(Installer, ProgramsMovedAndArchiveUnpacked) {
  e2e::SessionOptions options = InstallerOptions();
  options.Prepare = [](const fs::path& lord) {
    for (const char* name : {"VESPINST.EXE", "VESPZIP.EXE"})
      fs::copy_file(fs::path(VESPERAL_RELEASE_DIR) / name, lord / name);
  };
  Start(options);
  std::string installer = ReadFileBytes(fs::path(VESPERAL_RELEASE_DIR) / "VESPINST.EXE");
  Install(Lord().string());
  EXPECT_FALSE(fs::exists(Lord() / "VESPINST.EXE"));
  EXPECT_FALSE(fs::exists(Lord() / "VESPZIP.EXE"));
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "VESPINST.EXE"), installer);
  EXPECT_EQ(tools::DirectoryListing(Lord() / "VESPERAL"),
            (std::vector<std::string>{"GUIDE.TXT", "VESPERAL.CFG", "VESPERAL.DAT", "VESPERAL.EXE",
                                      "VESPERAL.TXT", "VESPINST.EXE", "VESPZIP.EXE"}));
  const fs::path documents = fs::path(VESPERAL_SOURCE_DIR) / "doc";
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "GUIDE.TXT"),
            ReadFileBytes(documents / "sysop-guide.md"));
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "VESPERAL.TXT"),
            ReadFileBytes(documents / "VESPERAL.TXT"));
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "VESPERAL.EXE"), ReadFileBytes(VESPERAL_BINARY));
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "VESPERAL.DAT"), "");
  EXPECT_TRUE(session->LocalShowed("  Unpacking  VESPERAL.EXE"));
  Quit();
}

// A program whose copy failed stays in the host directory; the other one is moved.
TEST_F(Installer, AProgramIsDeletedOnlyOnceItsCopyIsThere) {
  e2e::SessionOptions options = InstallerOptions();
  options.Prepare = [](const fs::path& lord) {
    WriteFileBytes(lord / "VESPZIP.EXE", "the archive");
    WriteFileBytes(lord / "VESPINST.EXE", "the installer");
    fs::create_directories(lord / "VESPERAL" / "VESPZIP.EXE");  // in the way of the copy
  };
  Start(options);
  Install(Lord().string());
  for (const char* text :
       {"ERROR CREATING VESPERAL", "ERROR Fixed...", "File access denied - VESPZIP.EXE",
        "        0 file(s) copied", "        1 file(s) copied"})
    EXPECT_TRUE(session->LocalShowed(text)) << text;
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPZIP.EXE"), "the archive");
  EXPECT_FALSE(fs::exists(Lord() / "VESPINST.EXE"));
  EXPECT_EQ(ReadFileBytes(Lord() / "VESPERAL" / "VESPINST.EXE"), "the installer");
  EXPECT_EQ(ThirdParty(), "; in-game modules\r\n" + Entry);
  Quit();
}

// How the host directory step ends: the texts shown, the exit code (-1: the installation goes
// on to its end) and what the LORD directory holds afterwards.
TEST_F(Installer, HostDirectoryStep) {
  struct Case {
    const char* Name;
    std::function<void(const fs::path& lord)> Prepare;
    // Drive settings, with ROOT standing for the directory that holds the LORD directory.
    std::vector<std::pair<std::string, std::string>> Drives;
    std::function<std::string(const fs::path& lord)> Typed;
    std::vector<std::string> Shown;
    int ExitCode;
    std::function<void(const fs::path& lord)> Check;
  };
  auto nothing_done = [](const fs::path& lord) {
    EXPECT_EQ(tools::DirectoryListing(lord),
              (std::vector<std::string>{"3RDPARTY.DAT", "INFO.1", "LOGNOW.TXT", "NODE1.DAT",
                                        "PLAYER.DAT"}));
  };
  auto installed = [](const fs::path& lord) {
    EXPECT_EQ(ReadFileBytes(lord / "VESPERAL" / "VESPERAL.CFG"), Config);
    EXPECT_EQ(ReadFileBytes(lord / "3RDPARTY.DAT"), "; in-game modules\r\n" + Entry);
  };
  auto as_typed = [](const fs::path& lord) { return lord.string(); };
  const std::vector<Case> cases = {
      {"a directory that is not there",
       {},
       {},
       [](const fs::path& lord) { return (lord / "NOSUCH").string(); },
       {"INVALID DIRECTORY", "Run Config Again..."},
       0,
       nothing_done},
      {"nothing typed",
       {},
       {},
       [](const fs::path&) { return std::string(); },
       {"INVALID DIRECTORY", "Run Config Again..."},
       0,
       nothing_done},
      {"a drive letter without a setting",
       {},
       {},
       [](const fs::path& lord) { return "Q:" + lord.string(); },
       {"INVALID DIRECTORY", "Run Config Again..."},
       0,
       nothing_done},
      {"a drive set to nothing is not there",
       {},
       {{"VESPINST_DRIVE_C", ""}},
       [](const fs::path& lord) { return "C:" + lord.string(); },
       {"INVALID DIRECTORY", "Run Config Again..."},
       0,
       nothing_done},
      {"C: is the root of the file system when not set, backslashes and any case",
       {},
       {},
       [](const fs::path& lord) {
         std::string dos = "c:" + lord.string();
         for (char& c : dos) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
         return dos;
       },
       {"Enter SysOp First Name : "},
       -1,
       installed},
      {"a drive letter maps to its setting",
       {},
       {{"VESPINST_DRIVE_D", "ROOT"}},
       [](const fs::path&) { return std::string("d:\\Lord"); },
       {"Enter SysOp First Name : "},
       -1,
       installed},
      {"a drive letter with a path from that drive's current directory, here the start's",
       {},
       {{"VESPINST_DRIVE_D", "ROOT"}},
       [](const fs::path&) { return std::string("D:..\\lord"); },
       {"Enter SysOp First Name : "},
       -1,
       installed},
      {"VESPERAL there already",
       [](const fs::path& lord) { fs::create_directory(lord / "VESPERAL"); },
       {},
       as_typed,
       {"ERROR CREATING VESPERAL", "ERROR Fixed...", "Enter SysOp First Name : "},
       -1,
       installed},
      {"VESPERAL can be neither made nor entered",
       [](const fs::path& lord) { WriteFileBytes(lord / "vesperal", "a file"); },
       {},
       as_typed,
       {"ERROR CREATING VESPERAL", "HALTING...."},
       0,
       [](const fs::path& lord) {
         EXPECT_EQ(ReadFileBytes(lord / "vesperal"), "a file");
         EXPECT_EQ(ReadFileBytes(lord / "3RDPARTY.DAT"), "; in-game modules\r\n");
       }},
      {"no 3RDPARTY.DAT: stops after the configuration file",
       [](const fs::path& lord) { fs::remove(lord / "3RDPARTY.DAT"); },
       {},
       as_typed,
       {"Enter SysOp First Name : "},
       2,
       [](const fs::path& lord) {
         EXPECT_EQ(ReadFileBytes(lord / "VESPERAL" / "VESPERAL.CFG"), Config);
         EXPECT_FALSE(fs::exists(lord / "3RDPARTY.DAT"));
         EXPECT_FALSE(fs::exists(lord / "3RDPARTY.TMP"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    e2e::SessionOptions options = InstallerOptions();
    options.ExistingDirectory = MakeLord();
    if (c.Prepare) c.Prepare(options.ExistingDirectory);
    for (auto [name, value] : c.Drives)
      options.Environment.emplace_back(name, value == "ROOT" ? root.string() : value);
    Start(options);
    TypeDirectory(c.Typed(Lord()));
    for (const std::string& text : c.Shown) Type("", text, std::string(DirectoryPrompt));
    if (c.ExitCode < 0) {
      Type("Sysop\rTester\rThe Dusk BBS\r", "Hit Any Key", "Now editing 3RDPARTY.DAT");
      Type(" ", "Hit Any Key", "UnZipping Files...");
      Type(" ", "Get Outta' Here...");
      Quit();
    } else {
      if (c.ExitCode == 2) {
        Type("Sysop\rTester\rThe Dusk BBS\r", "Hit Any Key", "Now editing 3RDPARTY.DAT");
        Type(" ", "File not found", "Runtime error 2 at ");
      }
      EXPECT_EQ(session->WaitExit(), c.ExitCode);
    }
    c.Check(Lord());
  }
}

// ---- 3RDPARTY.DAT ----

// Two installations and one uninstall: every other line comes through whole, in its order (line
// ends become CR LF); the door's lines are appended twice and then all dropped.
TEST_F(Installer, ThirdPartyLinesThroughInstallAndUninstall) {
  const std::string line100 = "OTHER\\OTHER.EXE /N* " + std::string(79, 'x');
  const std::string line300 = "`2" + std::string(298, 'y');
  struct Case {
    const char* Name;
    std::string Before;
    std::string Kept;  // what stays of it, as each edit writes it
  };
  const std::vector<Case> cases = {
      {"a 100-character line", "; modules\r\n" + line100 + "\r\n`2Other\r\n",
       "; modules\r\n" + line100 + "\r\n`2Other\r\n"},
      {"a 300-character line", line300 + "\r\n", line300 + "\r\n"},
      {"lines that differ in case or by a trailing space",
       "vesperal\\vesperal.exe /n*\r\n`3Duskhaven Church \r\nVESPERAL\\VESPERAL.EXE /N* \r\n"
       "`3DUSKHAVEN CHURCH\r\n VESPERAL\\VESPERAL.EXE /N*\r\n",
       "vesperal\\vesperal.exe /n*\r\n`3Duskhaven Church \r\nVESPERAL\\VESPERAL.EXE /N* \r\n"
       "`3DUSKHAVEN CHURCH\r\n VESPERAL\\VESPERAL.EXE /N*\r\n"},
      {"bare line feeds and no line end at the end", "A\nB", "A\r\nB\r\n"},
      {"an empty list", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    e2e::SessionOptions options = InstallerOptions();
    options.Prepare = [&](const fs::path& lord) {
      WriteFileBytes(lord / "3RDPARTY.DAT", c.Before);
    };
    Start(options);
    Install(Lord().string());
    EXPECT_EQ(ThirdParty(), c.Kept + Entry);
    Install(Lord().string());
    EXPECT_EQ(ThirdParty(), c.Kept + Entry + Entry);
    Uninstall();
    EXPECT_EQ(ThirdParty(), c.Kept);
    EXPECT_FALSE(fs::exists(Lord() / "3RDPARTY.TMP"));
    Quit();
  }
}

// The door's lines are dropped wherever they stand; nothing else is asked or removed.
TEST_F(Installer, UninstallFromTheDoorsDirectory) {
  tools::SampleLord sample = InstallerOptions().Lord;
  sample.ChurchInstalled = true;
  e2e::SessionOptions options = InstallerOptions();
  options.ExistingDirectory = MakeLord(sample);
  options.WorkingDirectory = "VESPERAL";
  options.Prepare = [](const fs::path& lord) {
    WriteFileBytes(lord / "3RDPARTY.DAT", "A\r\n" + Entry + "B\r\n`3Duskhaven Church\r\nC\r\n");
  };
  Start(options);
  std::vector<std::string> before = tools::DirectoryListing(Lord());
  // The lock file of the host directory's shared files (the door makes it too) is all that is
  // added.
  before.push_back("VESPERAL.LCK");
  std::sort(before.begin(), before.end());
  Type("3", "Hit Any Key", "This will remove all traces");
  EXPECT_EQ(session->LocalRow(1),
            "This will remove all traces of Duskhaven Church from your 3RDPARTY.DAT!");
  EXPECT_EQ(session->LocalCell(1, 0).fg, 3);
  EXPECT_EQ(ThirdParty(), "A\r\nB\r\nC\r\n");
  EXPECT_EQ(tools::DirectoryListing(Lord()), before);
  Type(" ", "Get Outta' Here...");
  Quit();
}

// Started in the host directory, uninstall looks in its parent and stops with an I/O error.
TEST_F(Installer, UninstallFromTheHostDirectoryStops) {
  Start();
  Type("3", "Runtime error 2 at ");
  EXPECT_TRUE(session->WaitLocalText("File not found"));
  EXPECT_EQ(session->WaitExit(), 2);
  EXPECT_EQ(ThirdParty(), "; in-game modules\r\n");
  EXPECT_FALSE(fs::exists(root / "3RDPARTY.TMP"));
  EXPECT_FALSE(fs::exists(root / "VESPERAL.LCK")) << "nothing is made in the parent";
  EXPECT_EQ(session->LocalModes().c_lflag, session->LocalModesAtStart().c_lflag);
}

// Ctrl-C is the break key, as in the door.
TEST_F(Installer, BreakKeyEnds) {
  Start();
  session->SendLocal(e2e::keys::CtrlC);
  EXPECT_EQ(session->WaitExit(), 255);
  EXPECT_EQ(session->LocalModes().c_lflag, session->LocalModesAtStart().c_lflag);
}

}  // namespace
