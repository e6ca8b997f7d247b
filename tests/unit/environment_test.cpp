/*
 * Runs the door's multitasker detection, cursor shaping, DESQview pause and RIP probe against a
 * simulated PC and checks what they ask, show and send. Tests that need particular answers put
 * scripted services on interrupt vectors, call the door routine, then compare the recorded calls
 * with the ones expected. Others leave the host's own services in place and check that these
 * describe a DOS 6.22 machine with a VGA adapter. Tests that involve a caller put an in-memory
 * channel on COM port 1, which supplies input and collects output. Door settings, the screen and
 * the ports are shared global state, so it has to be set before the routine under test runs.
 */
#include "door/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "door/caller_line.h"
#include "door/door_state.h"
#include "door/input.h"
#include "door/output.h"
#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/line/channel.h"
#include "platform/host/line/memory_channel.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/text_screen.h"
#include "serial/port.h"

namespace {

// Holds the registers as they stood on entry to the service. The defaulted comparison covers all
// five fields, so comparing two lists of calls also checks their order and number.
struct InterruptCall {
  std::uint8_t Vector = 0;
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0;
  bool operator==(const InterruptCall&) const = default;
};

// Puts scripted services on vectors for one test, records every call made to them, and puts
// the displaced services back at the end.
class ScriptedInterrupts {
 public:
  ScriptedInterrupts() = default;
  // Copying is ruled out because the installed services hold this object's address, and a copy
  // would also try to put the displaced services back a second time.
  ScriptedInterrupts(const ScriptedInterrupts&) = delete;
  ScriptedInterrupts& operator=(const ScriptedInterrupts&) = delete;
  ~ScriptedInterrupts() {
    // Goes backwards so that a vector scripted twice ends with its original service. Forwards, the
    // first script would be put back last and would go on using this object after its destruction.
    for (auto it = displaced_.rbegin(); it != displaced_.rend(); ++it)
      platform::SetInterruptService(it->first, std::move(it->second));
  }

  // A null answer still records the call but leaves the registers as they came, which is how a
  // service that does not respond looks to its caller.
  void Script(std::uint8_t vector, std::function<void(platform::Registers&)> answer) {
    displaced_.emplace_back(vector, platform::SetInterruptService(
                                        vector, [this, vector, answer](platform::Registers& r) {
                                          // Recorded before the answer runs, because the answer
                                          // may overwrite the question: 21h AX=3000h must be
                                          // logged as 3000h even though AX then becomes, say,
                                          // 1606h.
                                          Calls.push_back({vector, r.AX, r.BX, r.CX, r.DX});
                                          if (answer) answer(r);
                                        }));
  }

  // Gives the AX values in the order of the calls, leaving out other vectors and the remaining
  // registers.
  std::vector<std::uint16_t> CallsTo(std::uint8_t vector) const {
    std::vector<std::uint16_t> ax;
    for (const InterruptCall& call : Calls)
      if (call.Vector == vector) ax.push_back(call.AX);
    return ax;
  }

  std::vector<InterruptCall> Calls;

 private:
  // Each entry pairs a vector with the service that was on it just before Script replaced it, in
  // the order of scripting.
  std::vector<std::pair<std::uint8_t, platform::InterruptService>> displaced_;
};

// Rows and columns count from 1. For a row of blanks only, find_last_not_of gives npos, and adding
// 1 wraps it to 0, so the result is an empty string.
std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= platform::TextScreen::Columns; ++column)
    text.push_back(static_cast<char>(platform::Screen().At(column, row).Char));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Blank rows are skipped, so the result says nothing about where a line stands. A test that cares
// about position has to use ScreenRow or the cursor.
std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  for (int row = 1; row <= platform::TextScreen::Rows; ++row)
    if (std::string text = ScreenRow(row); !text.empty()) lines.push_back(text);
  return lines;
}

void ClearLocalScreen() {
  // The window is widened first because ClearWindow works on the current window, and a smaller one
  // would leave old text outside it.
  platform::Screen().SetWindow(1, 1, platform::TextScreen::Columns, platform::TextScreen::Rows);
  platform::Screen().SetAttribute(0x07);
  platform::Screen().ClearWindow();
}

// --- Multitasker detection -------------------------------------------------------------------

struct DetectionCase {
  const char* Name;
  std::uint8_t DesqviewAl;      // answer to 21h AX=2B01h
  std::uint8_t WindowsAl;       // answer to 2Fh AX=1600h
  std::uint16_t DosVersionAx;   // answer to 21h AX=3000h: AL major, AH minor
  std::uint16_t TrueVersionBx;  // answer to 21h AX=3306h: BL major, BH minor
  std::uint8_t ExpectedKind;
  // The complete list of calls in order: one question too many fails the case just as a missing
  // one does.
  std::vector<InterruptCall> ExpectedCalls;
};

// The values are vector, AX, BX, CX and DX. The zeros count too: a query made with a leftover
// value in one of those registers does not compare equal.
constexpr InterruptCall DesqviewQuery{0x21, 0x2B01, 0, 0x4445, 0x5351};
constexpr InterruptCall WindowsCheck{0x2F, 0x1600, 0, 0, 0};
constexpr InterruptCall DosVersion{0x21, 0x3000, 0, 0, 0};
constexpr InterruptCall TrueVersion{0x21, 0x3306, 0, 0, 0};

class EnvironmentDetection : public unit_test::HostFixture,
                             public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(EnvironmentDetection, DecidesTheKindAskingOnlyWhatItMust) {
  const DetectionCase& c = GetParam();
  ScriptedInterrupts interrupts;
  // The checks run in sequence on registers that an earlier one may have changed. That works
  // because no case has a DosVersionAx of 3306h, which would set off the last check as well.
  interrupts.Script(0x21, [&c](platform::Registers& r) {
    if (r.AH() == 0x2B) r.SetAL(c.DesqviewAl);
    if (r.AX == 0x3000) r.AX = c.DosVersionAx;
    if (r.AX == 0x3306) r.BX = c.TrueVersionBx;
  });
  interrupts.Script(0x2F, [&c](platform::Registers& r) {
    if (r.AX == 0x1600) r.SetAL(c.WindowsAl);
  });
  // No case expects 99, so a detection that leaves the kind unset cannot pass by accident.
  door::MultitaskerKind = 99;

  door::DetectMultitasker();

  EXPECT_EQ(door::MultitaskerKind, c.ExpectedKind);
  EXPECT_EQ(interrupts.Calls, c.ExpectedCalls);
}

// Version words carry the major number in the low byte: 1606h is 6.22 and 3205h is 5.50. A
// DESQview answer other than FFh ends the questions at once, and so does a Windows answer of 03h,
// while 00h, 01h, 80h and FFh lead on to the DOS version. Majors 10 and 20 give kind 3, and 4 and
// 11 give 0, without asking for the true version. Majors 5 and 6 do ask: 5.50 gives 4, 6.22 gives
// 5, and a true major of 4 gives 0. Googletest builds the test names from Name, so these must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentDetection,
    ::testing::Values(
        DetectionCase{"DesqviewFirst", 0x02, 0x03, 0x1606, 0x1606, 1, {DesqviewQuery}},
        DetectionCase{
            "WindowsEnhanced", 0xFF, 0x03, 0x1606, 0x1606, 2, {DesqviewQuery, WindowsCheck}},
        DetectionCase{"Windows01IsNotWindows",
                      0xFF,
                      0x01,
                      0x1606,
                      0x1606,
                      5,
                      {DesqviewQuery, WindowsCheck, DosVersion, TrueVersion}},
        DetectionCase{"WindowsFFIsNotWindows",
                      0xFF,
                      0xFF,
                      0x1606,
                      0x1606,
                      5,
                      {DesqviewQuery, WindowsCheck, DosVersion, TrueVersion}},
        DetectionCase{"Windows80IsNotWindows",
                      0xFF,
                      0x80,
                      0x0004,
                      0,
                      0,
                      {DesqviewQuery, WindowsCheck, DosVersion}},
        DetectionCase{"Os2Version2",
                      0xFF,
                      0x00,
                      0x0014,
                      0x1606,
                      3,
                      {DesqviewQuery, WindowsCheck, DosVersion}},
        DetectionCase{"Os2Version1",
                      0xFF,
                      0x00,
                      0x000A,
                      0x1606,
                      3,
                      {DesqviewQuery, WindowsCheck, DosVersion}},
        DetectionCase{"WindowsNt",
                      0xFF,
                      0x00,
                      0x0005,
                      0x3205,
                      4,
                      {DesqviewQuery, WindowsCheck, DosVersion, TrueVersion}},
        DetectionCase{"Dos622",
                      0xFF,
                      0x00,
                      0x1606,
                      0x1606,
                      5,
                      {DesqviewQuery, WindowsCheck, DosVersion, TrueVersion}},
        DetectionCase{"Dos5ReportingTrueVersion4",
                      0xFF,
                      0x00,
                      0x0005,
                      0x0004,
                      0,
                      {DesqviewQuery, WindowsCheck, DosVersion, TrueVersion}},
        DetectionCase{
            "Dos4", 0xFF, 0x00, 0x0004, 0x1606, 0, {DesqviewQuery, WindowsCheck, DosVersion}},
        DetectionCase{"DosMajor11IsNoDosWeKnow",
                      0xFF,
                      0x00,
                      0x000B,
                      0x1606,
                      0,
                      {DesqviewQuery, WindowsCheck, DosVersion}}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return info.param.Name; });

// --- What the sysop is shown --------------------------------------------------------------------

class EnvironmentShow : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    ClearLocalScreen();
    auto channel = std::make_unique<platform::MemoryChannel>();
    // Taken before the move, since the channel's ownership then passes to the platform. The
    // pointer is good only while this channel stays installed on port 1.
    line_ = channel.get();
    platform::SetComChannel(1, std::move(channel));
    serial::PortUseFossil();
    serial::Port.PortNumber = 1;
    door::Door.LocalMode = false;
  }
  platform::MemoryChannel* line_ = nullptr;
};

// Kinds 7 and 255 stand for values outside the known range, which must show the same text as 0.
TEST_F(EnvironmentShow, ShowsTheKindOnTheLocalScreenOnlyAndReleasesATimeSlice) {
  const std::vector<std::pair<std::uint8_t, std::string>> texts = {
      {0, "No Multiplexer Detected"},   {1, "DESQview Detected"},
      {2, "Windows 3.xx Detected"},     {3, "OS/2 Detected"},
      {4, "Win/NT Detected"},           {5, "Dos 5.0 with Network Detected"},
      {6, "Dos 5.0+ Detected"},         {7, "No Multiplexer Detected"},
      {255, "No Multiplexer Detected"},
  };
  // What the caller gets is the green colour change alone.
  door::DoorSetColour(2, 0);
  // The expected bytes come from the door's own colour routine, so the test does not depend on how
  // the colour change is spelled.
  const std::string green = line_->TakeSent();
  ASSERT_FALSE(green.empty());

  for (const auto& [kind, text] : texts) {
    SCOPED_TRACE(static_cast<int>(kind));
    ClearLocalScreen();
    // The previous round left green in force. Putting the colours back makes each round start
    // alike, so that the bytes sent can be compared with the same string.
    door::Door.CurrentForeground = 7;
    door::Door.CurrentBackground = 0;
    // Throws away whatever has been sent so far, so that the comparison below sees only what
    // ShowMultitasker sends.
    line_->TakeSent();
    // Built anew in each round, so the record starts empty. The three vectors cover the different
    // ways of giving up a time slice, and a call to any of them will do.
    ScriptedInterrupts interrupts;
    interrupts.Script(0x15, nullptr);
    interrupts.Script(0x28, nullptr);
    interrupts.Script(0x2F, nullptr);
    door::MultitaskerKind = kind;

    door::ShowMultitasker();

    EXPECT_EQ(ScreenLines(), std::vector<std::string>{text});
    EXPECT_EQ(platform::Screen().WhereY(), 2) << "the text ends with a line end";
    EXPECT_EQ(platform::Screen().At(1, 1).Attr, 0x02) << "green on black";
    EXPECT_EQ(line_->Sent, green) << "the caller is not told";
    // DESQview's pause asks nothing until its interface has answered.
    if (kind != 1) {
      EXPECT_FALSE(interrupts.Calls.empty()) << "a time slice is given up";
    }
  }
}

// --- The local cursor ---------------------------------------------------------------------------

struct AdapterCase {
  const char* Name;
  bool Ega;                   // answers 10h AH=12h BL=10h
  std::uint8_t EgaBh;         // its display: 0 colour
  std::uint16_t EquipmentAx;  // answer to 11h
  std::uint16_t FontHeight;   // answer to 10h AX=1130h
  std::uint8_t ExpectedKind;
  // In cells. For the cases without an EGA this is not FontHeight, which is 0 there, but a fixed 8
  // for colour or 14 for monochrome.
  std::uint8_t ExpectedHeight;
};

class EnvironmentCursor : public unit_test::HostFixture,
                          public ::testing::WithParamInterface<AdapterCase> {};

// The cursor covers lines height-2 to height-1, counted from 0, with the start in CH and the end
// in CL: a height of 8 gives CX 0607h, 14 gives 0C0Dh and 16 gives 0E0Fh.
TEST_P(EnvironmentCursor, UnderlinesTheLastTwoScanLinesOfTheCell) {
  const AdapterCase& c = GetParam();
  ScriptedInterrupts interrupts;
  interrupts.Script(0x10, [&c](platform::Registers& r) {
    // Without an EGA the registers stay untouched, so BL comes back as the 10h it went in with.
    // That unchanged value is the sign that nobody answered.
    if (r.AH() == 0x12 && r.BL() == 0x10 && c.Ega) {
      r.SetBH(c.EgaBh);
      r.SetBL(3);
    }
    if (r.AX == 0x1130 && r.BH() == 0) r.CX = c.FontHeight;
  });
  interrupts.Script(0x11, [&c](platform::Registers& r) { r.AX = c.EquipmentAx; });

  EXPECT_EQ(door::VideoAdapterKind(), c.ExpectedKind);
  EXPECT_EQ(door::CharacterHeight(), c.ExpectedHeight);

  // Drops the adapter queries made above. CursorNormal may ask its own questions before setting
  // the shape, so only its last call is examined.
  interrupts.Calls.clear();
  door::CursorNormal();
  ASSERT_FALSE(interrupts.Calls.empty());
  const InterruptCall& shape = interrupts.Calls.back();
  EXPECT_EQ(shape.Vector, 0x10);
  EXPECT_EQ(shape.AX >> 8, 0x01);
  EXPECT_EQ(shape.CX, ((c.ExpectedHeight - 2) << 8) | (c.ExpectedHeight - 1));

  interrupts.Calls.clear();
  door::CursorOff();
  // Unlike CursorNormal, hiding needs no cell height, so exactly one call is allowed.
  ASSERT_EQ(interrupts.Calls.size(), 1u);
  EXPECT_EQ(interrupts.Calls[0].AX >> 8, 0x01);
  // CH is 20h, the bit with which BIOS function 01h hides the cursor.
  EXPECT_EQ(interrupts.Calls[0].CX, 0x2000);
}

// Bits 4 and 5 of the equipment word tell the display: 0030h gives 3, monochrome, while 0020h,
// 0010h and 0 all count as colour. With an EGA the kind follows BH instead, 0 giving 3 and 1
// giving 2, and the height is the reported font height.
INSTANTIATE_TEST_SUITE_P(
    Adapters, EnvironmentCursor,
    ::testing::Values(AdapterCase{"ColourGraphics80x25", false, 0, 0x0020, 0, 1, 8},
                      AdapterCase{"ColourGraphics40x25", false, 0, 0x0010, 0, 1, 8},
                      AdapterCase{"EquipmentModeZero", false, 0, 0x0000, 0, 1, 8},
                      AdapterCase{"Monochrome", false, 0, 0x0030, 0, 0, 14},
                      AdapterCase{"EgaColourDisplay", true, 0, 0x0020, 14, 3, 14},
                      AdapterCase{"EgaMonochromeDisplay", true, 1, 0x0030, 14, 2, 14},
                      AdapterCase{"Vga", true, 0, 0x0020, 16, 3, 16}),
    [](const ::testing::TestParamInfo<AdapterCase>& info) { return info.param.Name; });

// --- The PC's own answers -----------------------------------------------------------------------

class EnvironmentPcServices : public unit_test::HostFixture {
 protected:
  // Issues a real interrupt to whatever service is installed and returns the registers afterwards.
  // Arguments left out go in as 0.
  static platform::Registers Call(std::uint8_t vector, std::uint16_t ax, std::uint16_t bx = 0,
                                  std::uint16_t cx = 0, std::uint16_t dx = 0) {
    platform::Registers r;
    r.AX = ax, r.BX = bx, r.CX = cx, r.DX = dx;
    platform::Intr(vector, r);
    return r;
  }
};

TEST_F(EnvironmentPcServices, AnswerAsDos622WithoutAnyMultitasker) {
  EXPECT_EQ(Call(0x21, 0x2B01, 0, 0x4445, 0x5351).AL(), 0xFF);
  platform::Registers version = Call(0x21, 0x3000);
  EXPECT_EQ(version.AL(), 6);
  EXPECT_EQ(version.AH(), 22);
  platform::Registers true_version = Call(0x21, 0x3306);
  EXPECT_EQ(true_version.BL(), 6);
  EXPECT_EQ(true_version.BH(), 22);
  EXPECT_EQ(Call(0x2F, 0x1600).AL(), 0x00);
  EXPECT_EQ(Call(0x2F, 0x1680).AL(), 0x00);

  // A function the service does not handle must hand all four registers back unchanged, and the
  // program must carry on after it.
  platform::Registers unknown = Call(0x21, 0x4C01, 0x1234, 0x5678, 0x9ABC);
  EXPECT_EQ(unknown.AX, 0x4C01);
  EXPECT_EQ(unknown.BX, 0x1234);
  EXPECT_EQ(unknown.CX, 0x5678);
  EXPECT_EQ(unknown.DX, 0x9ABC);

  // With the answers just checked, detection takes the same path as the Dos622 case: FFh, then
  // 00h, then 6.22 twice, which gives kind 5.
  door::DetectMultitasker();
  EXPECT_EQ(door::MultitaskerKind, 5);

  // Without DESQview the pause asks nothing of DESQview's interface.
  door::CheckDesqviewApi();
  // Scripted only after CheckDesqviewApi, so that the record holds nothing but the calls made by
  // the pause.
  ScriptedInterrupts interrupts;
  interrupts.Script(0x15, nullptr);
  door::DesqviewPause();
  EXPECT_TRUE(interrupts.Calls.empty());
}

TEST_F(EnvironmentPcServices, AnswerAsAVgaColourAdapter) {
  platform::Registers ega = Call(0x10, 0x1200, 0x0010);
  EXPECT_EQ(ega.BH(), 0);
  EXPECT_EQ(ega.BL(), 3);
  EXPECT_EQ(Call(0x10, 0x1130).CX, 16);
  // Bits 4 and 5 of the equipment word: 2 means an 80-column colour display, in line with the mode
  // 3 and 80 columns read below.
  EXPECT_EQ((Call(0x11, 0).AL() >> 4) & 3, 2);
  platform::Registers mode = Call(0x10, 0x0F00);
  EXPECT_EQ(mode.AL(), 3);
  EXPECT_EQ(mode.AH(), 80);

  EXPECT_EQ(door::VideoAdapterKind(), 3);
  EXPECT_EQ(door::CharacterHeight(), 16);

  // Here the cursor calls reach the host's own video service, so their effect is read back twice,
  // from the screen object and through function 03h.
  door::CursorOff();
  EXPECT_TRUE(platform::Screen().CursorHidden());
  platform::Registers hidden = Call(0x10, 0x0300);
  EXPECT_EQ(hidden.CX, 0x2000);

  door::CursorNormal();
  EXPECT_FALSE(platform::Screen().CursorHidden());
  EXPECT_EQ(platform::Screen().CursorStartLine(), 14);
  EXPECT_EQ(platform::Screen().CursorEndLine(), 15);
  EXPECT_EQ(Call(0x10, 0x0300).CX, 0x0E0F);
}

class EnvironmentDesqview : public unit_test::HostFixture {};

TEST_F(EnvironmentDesqview, PausesThroughItsInterfaceOnlyOnceItAnswered) {
  ScriptedInterrupts interrupts;
  // Captured by reference, so changing it later changes the scripted answer without scripting the
  // vector again.
  std::uint8_t desqview_al = 0x02;
  interrupts.Script(0x21, [&desqview_al](platform::Registers& r) {
    if (r.AX == 0x2B01) {
      r.SetAL(desqview_al);
      r.BX = 0x0200;  // version 2.00
    }
  });
  interrupts.Script(0x15, nullptr);

  // DesqviewPause relies on what the latest CheckDesqviewApi found, so the check has to come
  // first. The pause call 1000h must sit between the other two.
  door::CheckDesqviewApi();
  door::DesqviewPause();
  EXPECT_EQ(interrupts.CallsTo(0x15), (std::vector<std::uint16_t>{0x101A, 0x1000, 0x1025}));

  // DESQview gone: the pause is nothing again.
  desqview_al = 0xFF;
  // Changing the answer is not enough: the earlier finding holds until the check is repeated.
  door::CheckDesqviewApi();
  interrupts.Calls.clear();
  door::DesqviewPause();
  EXPECT_TRUE(interrupts.CallsTo(0x15).empty());
}

// --- The RIP probe ------------------------------------------------------------------------------

class EnvironmentRip : public EnvironmentShow {
 protected:
  // The base class has to go first, because it puts the channel on port 1 and selects the port
  // that is then opened.
  void SetUp() override {
    EnvironmentShow::SetUp();
    serial::PortOpen(1);
  }
  // Empties the line through the door's own key routine, which shows what the probe left unread.
  std::string RemainingInput() {
    std::string keys;
    while (std::optional<std::uint8_t> key = door::DoorRemoteKey())
      keys.push_back(static_cast<char>(*key));
    return keys;
  }
  static constexpr std::string_view Reply = "RIPSCRIP015400";  // 14 bytes
};

// Of the 17 bytes typed, the probe takes the 14 of the reply and one more, the X, leaving "yz".
TEST_F(EnvironmentRip, DetectsAnUpperCaseAnswerAndDropsTheByteAfterIt) {
  line_->Type(std::string(Reply) + "Xyz");

  EXPECT_TRUE(door::DetectRip());

  EXPECT_EQ(RemainingInput(), "yz");
  EXPECT_TRUE(door::Door.LastKeyRemote);
  // An exact match, so it also shows that the texts on the local screen are never sent to the
  // caller.
  EXPECT_EQ(line_->Sent, "\x1b[0;30m\r\n\x1b[!\r\n");
  EXPECT_EQ(ScreenLines(), (std::vector<std::string>{"Checking for RIP", "Rip Detected"}));
  EXPECT_EQ(ScreenRow(1), "") << "an empty line comes first";
}

// The comparison respects case. The 14 bytes are still used up, but without a match no further
// byte is taken, so X survives.
TEST_F(EnvironmentRip, LowerCaseAnswerIsNotRipAndKeepsEveryByteAfterIt) {
  line_->Type("ripscrip015400Xyz");

  EXPECT_FALSE(door::DetectRip());

  EXPECT_EQ(RemainingInput(), "Xyz");
  EXPECT_EQ(line_->Sent, "\x1b[0;30m\r\n\x1b[!\r\n");
  EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Checking for RIP"});
}

TEST_F(EnvironmentRip, LocalSessionAsksNothingAndShowsNothing) {
  door::Door.LocalMode = true;
  line_->Type("RIPSCRIP015400Xyz");
  // Counting changes also catches writes that leave the screen looking the same, such as blanks,
  // which ScreenLines would miss.
  std::uint64_t changes = platform::Screen().ChangeCount();

  EXPECT_FALSE(door::DetectRip());

  EXPECT_EQ(platform::Screen().ChangeCount(), changes);
  EXPECT_EQ(line_->Sent, "");
  EXPECT_EQ(line_->Incoming.size(), 17u);
}

// A caller who hangs up as soon as the query has reached the line.
class HangingUpChannel final : public platform::Channel {
 public:
  // This caller never answers, so the probe can only end early by noticing the lost carrier.
  std::size_t Read(std::span<std::uint8_t>) override { return 0; }
  bool ByteWaiting() override { return false; }
  std::size_t Write(std::span<const std::uint8_t> bytes) override {
    Sent.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return bytes.size();
  }
  // Searches everything sent so far, so the carrier drops even when the query arrives in several
  // writes.
  bool Carrier() override { return Sent.find("\x1b[!") == std::string::npos; }
  std::string Sent;
};

// Kept outside the test so that the lambda given to RunProgram can set it without capturing
// anything.
bool returned_from_probe = false;

TEST_F(EnvironmentRip, CarrierLostWhileWaitingEndsTheProgram) {
  auto channel = std::make_unique<HangingUpChannel>();
  HangingUpChannel* line = channel.get();
  // The port is closed before its channel is exchanged and opened again on the new one. From here
  // on the test uses its own pointer, as line_ belongs to the replaced channel.
  serial::PortClose(1);
  platform::SetComChannel(1, std::move(channel));
  serial::PortOpen(1);
  returned_from_probe = false;

  // Ending the program inside DetectRip brings control back here with the exit code, skipping the
  // assignment that follows the call.
  int exit_code = platform::RunProgram([] {
    door::DetectRip();
    returned_from_probe = true;
  });

  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(returned_from_probe);
  EXPECT_NE(line->Sent.find("\x1b[!"), std::string::npos) << "the carrier went while waiting";
  std::vector<std::string> lines = ScreenLines();
  // Exactly one, so a message repeated on the way out fails as surely as a missing one.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Carrier Dropped, returning to BBS."), 1);
}

}  // namespace
