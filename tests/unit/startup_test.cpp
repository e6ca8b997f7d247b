// Door start-up: the configuration reader's word functions, the command line, NODE<n>.DAT and
// INFO.<n> into the door's state, and every start-up failure with its message and code.

#include "door/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "host_fixture.h"
#include "lord_directory_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/pc/text_screen.h"
#include "sample_lord.h"
#include "serial/port.h"
#include "shared/ascii.h"

namespace {

using lord_fixture::ExitCodeOf;
using tools::WriteFileBytes;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// CountWords gives 0 for a blank line and for a comment, whose ';' stands in the first or second
// column; in the third column it is an ordinary word. The two lines of four words count as 3.
// LineWord knows nothing of comments and returns upper case, or an empty string when there is no
// such word. LineRest keeps the case and inner spaces of what follows the first word and drops the
// blanks around it. A tab is part of a word.
TEST(StartupConfigWords, SplitLinesAtSpacesOnly) {
  struct Case {
    std::string line;
    int words;
    std::string first, second, third, rest;
  } cases[] = {
      {"STATUS ON", 2, "STATUS", "ON", "", "ON"},
      {"status on", 2, "STATUS", "ON", "", "on"},
      {"   PORT2   2f8  3   extra  ", 3, "PORT2", "2F8", "3", "2f8  3   extra"},
      {"BBSNAME   The  Dusk BBS  ", 3, "BBSNAME", "THE", "DUSK", "The  Dusk BBS"},
      {"", 0, "", "", "", ""},
      {"; a comment", 0, ";", "A", "COMMENT", "a comment"},
      {" ;text", 0, ";TEXT", "", "", ""},
      {"  ;x", 1, ";X", "", "", ""},
      {"     ", 0, "", "", "", ""},
      {"FOSSIL", 1, "FOSSIL", "", "", ""},
      {"a\tb c", 2, "A\tB", "C", "", "c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::CountWords(c.line), c.words) << '"' << c.line << '"';
    EXPECT_EQ(door::LineWord(c.line, 1), c.first) << c.line;
    EXPECT_EQ(door::LineWord(c.line, 2), c.second) << c.line;
    EXPECT_EQ(door::LineWord(c.line, 3), c.third) << c.line;
    EXPECT_EQ(door::LineRest(c.line), c.rest) << c.line;
  }
  // Only the letters a to z change; the byte 0x84 stays as it is.
  EXPECT_EQ(shared::UpperAsciiText("Sysop \x84 tester 9z"), "SYSOP \x84 TESTER 9Z");
}

// One wrong character makes the whole number 0, as with 2F8H and 4X, and so does a number as long
// as FFFFFFFFF. Smaller overflows keep their low bits: 12345 becomes 0x2345, 260 becomes 260 - 256
// = 4 and -1 becomes 255.
TEST(StartupConfigWords, PortEntriesAreHexadecimalBaseAndDecimalIrq) {
  struct Case {
    const char *first, *second;
    std::uint16_t base;
    std::uint8_t irq;
  } cases[] = {
      {"2F8", "3", 0x2F8, 3}, {"3E8", "", 0x3E8, 0},       {"", "", 0, 0},
      {"XYZ", "4", 0, 4},     {"2F8H", "4X", 0, 0},        {"12345", "260", 0x2345, 4},
      {"0", "15", 0, 15},     {"FFFFFFFFF", "-1", 0, 255},
  };
  for (const Case& c : cases) {
    // Start at 1, so that a 0 in the result shows that the function wrote it.
    std::uint16_t base = 1;
    std::uint8_t irq = 1;
    door::ParsePortEntry(c.first, c.second, base, irq);
    EXPECT_EQ(base, c.base) << c.first;
    EXPECT_EQ(irq, c.irq) << c.second;
  }
}

class Startup : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    ::setenv("VESPERAL_LOCAL", "none", 1);
    WriteFileBytes("NODE1.DAT", CrLf({"STATUS ON"}));
    WriteInfo("1", {});
  }

  // INFO.<node> with the lines given from line 5 on replacing the sample's.
  void WriteInfo(const std::string& node, std::vector<std::string> from_line_5) {
    std::vector<std::string> lines = {"0",      "host 2", "host 3", "host 4", "30", "Sysop Tester",
                                      "host 7", "host 8", "0",      "38400",  "0",  "LOCAL"};
    for (std::size_t i = 0; i < from_line_5.size(); ++i) lines[4 + i] = from_line_5[i];
    WriteFileBytes("INFO." + node, CrLf(lines));
  }

  tools::TemporaryDirectory directory;
};

TEST_F(Startup, CommandLineSwitchesAreUpperCasedAndTheLastWins) {
  // A switch needs its slash, so N3 and a lone "/" leave node 1. Text that is no number gives node
  // 0, and 300 is cut to a byte: 300 - 256 = 44. In the last case /N5 overrides /N2, and the
  // switches after it leave the node and both flags alone.
  struct Case {
    std::vector<std::string> arguments;
    std::uint8_t node;
    bool screen_off, multiplex_release;
  } cases[] = {
      {{}, 1, false, false},
      {{"/n3"}, 3, false, false},
      {{"N3", "/"}, 1, false, false},
      {{"/N0"}, 0, false, false},
      {{"/Nabc"}, 0, false, false},
      {{"/N300"}, 44, false, false},
      {{"/N2", "/v", "/W", "/N5", "/C2", "/B19200", "/Lx"}, 5, true, true},
  };
  for (const Case& c : cases) {
    // Clears the switches of the case before, which would otherwise stay in Door.
    test_support::ResetProgramAndHost();
    door::SetCommandLine(c.arguments);
    door::ReadCommandLine();
    EXPECT_EQ(door::Door.NodeNumber, c.node) << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(door::Door.LocalScreenOff, c.screen_off);
    EXPECT_EQ(door::Door.DosMultiplexRelease, c.multiplex_release);
  }
}

TEST_F(Startup, NodeConfigurationAppliesItsKeyTable) {
  // Each line checks one rule. A later key wins, so STATUS ON undoes the "status off" above it.
  // PORT2 fills index 1, and PORT3 without an IRQ gets 0. STATFORE 300 is cut to 300 - 256 = 44.
  // COMPORT and LOCKBAUD leave their fields at 0, since those values come from INFO.<n>.
  WriteFileBytes("NODE1.DAT", CrLf({
                                  "; comment",
                                  " ;STATUS OFF as a comment",
                                  "  ;x is no comment but no key either",
                                  "",
                                  "   ",
                                  "status off",
                                  "STATUS ON",
                                  "PORT2 2f8 3",
                                  "PORT3 3E8",
                                  "PORT5 100 7",
                                  "STATFORE 300",
                                  "STATBACK 4",
                                  "MONO",
                                  "COLOR1",
                                  "COMPORT 2",
                                  "LOCKBAUD 19200",
                                  "MAXTIME 5",
                                  "BBSNAME   The Dusk  BBS  ",
                                  "UNKNOWN KEY",
                                  "XFOSSIL",
                              }));
  // Must come before the configuration is read: the file replaces single entries of this table,
  // and Base[0] is expected to keep its default.
  serial::PortGetDefaultAddresses(door::Door.Ports);
  door::ReadNodeConfig();
  EXPECT_TRUE(door::Door.StatusLineOn);
  EXPECT_EQ(door::Door.Ports.Base[1], 0x2F8);
  EXPECT_EQ(door::Door.Ports.Irq[1], 3);
  EXPECT_EQ(door::Door.Ports.Base[2], 0x3E8);
  EXPECT_EQ(door::Door.Ports.Irq[2], 0);
  EXPECT_EQ(door::Door.Ports.Base[0], 0x3F8);  // untouched by the PORT5 line
  EXPECT_EQ(door::Door.StatusForeground, 44);
  EXPECT_EQ(door::Door.StatusBackground, 4);
  EXPECT_FALSE(door::Door.LocalColour);  // COLOR1 is not COLOR
  EXPECT_EQ(door::Door.LockedBaudRate, 0);
  EXPECT_EQ(door::Door.ComPort, 0);
  EXPECT_TRUE(door::Door.UseFossil);
  EXPECT_TRUE(serial::Port.FossilPreset);
}

TEST_F(Startup, ABadStatusValueStopsWithInvalidParameterAndExitCodeZero) {
  for (const char* line : {"STATUS", "STATUS YES", "STATUS   "}) {
    // COLOR before the bad line and MONO after it show where reading stops: the first has taken
    // effect, the second has not.
    WriteFileBytes("NODE1.DAT", CrLf({"COLOR", line, "MONO"}));
    test_support::ResetProgramAndHost();
    EXPECT_EQ(ExitCodeOf([] { door::ReadNodeConfig(); }), 0) << line;
    // An orderly halt with code 0, unlike the missing file below, which ends as a run error.
    EXPECT_FALSE(platform::Runtime.ErrorPending);
    EXPECT_EQ(lord_fixture::LocalScreenLines(),
              (std::vector<std::string>{"ERROR: Invalid parameter"}))
        << line;
    EXPECT_EQ(platform::Screen().BeepCount(), 4u);
    EXPECT_TRUE(door::Door.LocalColour);  // the lines after it are not read
  }
}

TEST_F(Startup, AMissingConfigurationFileIsShownThenFailsWithFileNotOpen) {
  // The test only sets the command line and does not call ReadCommandLine. ReadNodeConfig still
  // looks for NODE7.DAT, so it takes the node number from the switches itself.
  door::SetCommandLine({"/N7"});
  EXPECT_EQ(ExitCodeOf([] { door::ReadNodeConfig(); }), 103);
  EXPECT_TRUE(platform::Runtime.ErrorPending);
  EXPECT_EQ(lord_fixture::LocalScreenLines(),
            (std::vector<std::string>{"ERROR: Configuration file, NODE7.DAT, is missing!"}));
  EXPECT_EQ(platform::Screen().BeepCount(), 4u);
}

TEST_F(Startup, NodeInformationFillsTheSessionsLineFields) {
  WriteInfo("1", {"  45 minutes", "a forty character user name, lower case!", "x", "x", "2",
                  "19200", "57600", "XFOSSIL"});
  door::ReadNodeInfo();
  EXPECT_EQ(door::Door.TimeLimitMinutes, 45);
  EXPECT_EQ(door::Door.UserName.view(), "a forty character user name, l");
  EXPECT_EQ(door::Door.ComPort, 2);
  EXPECT_EQ(door::Door.BaudRate, 19200);
  EXPECT_EQ(door::Door.LockedBaudRate, 57600);
  EXPECT_TRUE(door::Door.UseFossil);
  EXPECT_TRUE(serial::Port.FossilPreset);

  // Line 12 compares exactly; FOSSIL does not clear an earlier XFOSSIL.
  struct Case {
    const char* line_12;
    bool use_fossil_before, use_fossil, preset;
  } cases[] = {
      {"fossil", false, false, false}, {"FOSSIL ", false, false, false},
      {"FOSSIL", false, true, false},  {"FOSSIL", true, true, true},
      {"XFOSSIL", false, true, true},  {"INTERNAL", true, true, true},
  };
  for (const Case& c : cases) {
    WriteInfo("1", {"30", "x", "x", "x", "1", "2400", "0", c.line_12});
    test_support::ResetProgramAndHost();
    // Set after the reset, which would clear them. Both flags on is the state that an earlier
    // XFOSSIL leaves behind. FOSSIL sets only the first flag, and INTERNAL clears neither.
    door::Door.UseFossil = c.use_fossil_before;
    serial::Port.FossilPreset = c.use_fossil_before;
    door::ReadNodeInfo();
    EXPECT_EQ(door::Door.UseFossil, c.use_fossil) << c.line_12;
    EXPECT_EQ(serial::Port.FossilPreset, c.preset) << c.line_12;
  }
}

TEST_F(Startup, NodeInformationFailuresCarryTheirCodes) {
  std::filesystem::remove("INFO.1");
  EXPECT_EQ(ExitCodeOf([] { door::ReadNodeInfo(); }), 2);
  for (std::size_t bad_line : {0u, 4u, 5u, 6u}) {  // lines 5, 9, 10 and 11
    std::vector<std::string> lines = {"30", "x", "x", "x", "1", "2400", "0", "LOCAL"};
    lines[bad_line] = "thirty";
    WriteInfo("1", lines);
    EXPECT_EQ(ExitCodeOf([] { door::ReadNodeInfo(); }), 106) << "line " << bad_line + 5;
  }
}

TEST_F(Startup, DoorStartupReadsNodeZerosFilesAndThenRunsAsNodeOne) {
  door::SetCommandLine({"/N0"});
  // SetUp has also written the files of node 1, with 30 minutes and another name. The 25 minutes
  // and the name checked below can therefore only come from node 0's files, although the node
  // number ends as 1.
  WriteFileBytes("NODE0.DAT", CrLf({"STATBACK 2", "COMPORT 3"}));
  WriteInfo("0", {"25", "forty characters of a caller's own name!"});
  EXPECT_EQ(ExitCodeOf([] { door::DoorStartup(); }), 0);
  EXPECT_EQ(door::Door.NodeNumber, 1);
  EXPECT_EQ(door::Door.StatusBackground, 2);
  EXPECT_EQ(door::Door.TimeLimitMinutes, 25);
  // Cut to 30 characters as in ReadNodeInfo, but in upper case after the full start-up.
  EXPECT_EQ(door::Door.UserName.view(), "FORTY CHARACTERS OF A CALLER'S");
  EXPECT_EQ(door::Door.ComPort, 0);
  EXPECT_TRUE(door::Door.LocalMode);  // port 0 on line 9: no caller
  EXPECT_EQ(platform::Screen().WindowBottom(), 24);
}

}  // namespace
