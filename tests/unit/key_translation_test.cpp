// What the sysop's terminal sends, as the PC keys the door reads.

#include "platform/host/console/key_translation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "platform/dos/runtime.h"
#include "platform/host/console/keyboard.h"
#include "platform/host/line/wait_sources.h"
#include "platform/host/loop/event_loop.h"

namespace {

using platform::TerminalKeyKind;

// The translation as the BIOS would hand it out: 0 and the scan code for a key without a
// character; "!" marks the break key.
std::vector<int> BiosKeys(std::string_view bytes, bool more_may_follow = false) {
  // An Extended key becomes two numbers and a plain character one, so Up followed by "b" gives {0,
  // 72, 'b'}.
  std::vector<int> keys;
  for (const platform::TerminalKey& key :
       platform::TranslateTerminalInput(bytes, more_may_follow).Keys) {
    if (key.Kind == TerminalKeyKind::Extended) keys.push_back(0);
    // The Code of a Break key is never looked at. A typed "!" would give the same number as the
    // break key, so no case in the tables below types one.
    keys.push_back(key.Kind == TerminalKeyKind::Break ? '!' : key.Code);
  }
  return keys;
}

// The family text only labels a failure. The bytes are a std::string rather than a C string so
// that a case can hold a NUL, as the Ctrl-@ case does.
struct KeyCase {
  const char* family;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyTranslation, FunctionAndCursorKeysOfEveryTerminalFamilyBecomeScanCodes) {
  // The second parameter of a sequence carries the modifier: 2 is Shift, 3 Alt, 5 Ctrl and 7 Ctrl
  // with Alt. Function keys move to another block of codes with it: F1 is 59, Shift-F1 84, Ctrl-F1
  // 94, and Alt-F10 113. An empty key list means the sequence is recognised and swallowed without
  // giving a key.
  const std::vector<KeyCase> cases = {
      // xterm
      {"xterm F1", "\x1bOP", {0, 59}},
      {"xterm F2", "\x1bOQ", {0, 60}},
      {"xterm F3", "\x1bOR", {0, 61}},
      {"xterm F4", "\x1bOS", {0, 62}},
      {"xterm F5", "\x1b[15~", {0, 63}},
      {"xterm F6", "\x1b[17~", {0, 64}},
      {"xterm F7", "\x1b[18~", {0, 65}},
      {"xterm F8", "\x1b[19~", {0, 66}},
      {"xterm F9", "\x1b[20~", {0, 67}},
      {"xterm F10", "\x1b[21~", {0, 68}},
      {"xterm Up", "\x1b[A", {0, 72}},
      {"xterm Down", "\x1b[B", {0, 80}},
      {"xterm Right", "\x1b[C", {0, 77}},
      {"xterm Left", "\x1b[D", {0, 75}},
      {"xterm Up, application mode", "\x1bOA", {0, 72}},
      {"xterm Left, application mode", "\x1bOD", {0, 75}},
      {"xterm Home", "\x1b[H", {0, 71}},
      {"xterm End", "\x1b[F", {0, 79}},
      {"xterm Home, application mode", "\x1bOH", {0, 71}},
      {"xterm End, application mode", "\x1bOF", {0, 79}},
      {"xterm Shift-F1", "\x1b[1;2P", {0, 84}},
      {"xterm Shift-F2 is no chat key", "\x1b[1;2Q", {0, 85}},
      {"xterm Ctrl-F5", "\x1b[15;5~", {0, 98}},
      {"xterm Alt-F10", "\x1b[21;3~", {0, 113}},
      {"xterm Shift-F10", "\x1b[21;2~", {0, 93}},
      {"xterm Ctrl-Left", "\x1b[1;5D", {0, 115}},
      {"xterm F11", "\x1b[23~", {0, 133}},
      {"xterm F12", "\x1b[24~", {0, 134}},
      {"xterm Ctrl-Alt-F1 has no PC code", "\x1b[1;7P", {}},
      // VT220 editing keypad and function keys
      {"VT220 PF1", "\x1bOP", {0, 59}},
      {"VT220 Find", "\x1b[1~", {0, 71}},
      {"VT220 Insert", "\x1b[2~", {0, 82}},
      {"VT220 Remove", "\x1b[3~", {0, 83}},
      {"VT220 Select", "\x1b[4~", {0, 79}},
      {"VT220 Prev", "\x1b[5~", {0, 73}},
      {"VT220 Next", "\x1b[6~", {0, 81}},
      {"VT220 F6", "\x1b[17~", {0, 64}},
      {"VT220 F10", "\x1b[21~", {0, 68}},
      // rxvt
      {"rxvt F1", "\x1b[11~", {0, 59}},
      {"rxvt F2", "\x1b[12~", {0, 60}},
      {"rxvt F3", "\x1b[13~", {0, 61}},
      {"rxvt F4", "\x1b[14~", {0, 62}},
      {"rxvt F5", "\x1b[15~", {0, 63}},
      {"rxvt Home", "\x1b[7~", {0, 71}},
      {"rxvt End", "\x1b[8~", {0, 79}},
      {"rxvt Shift-Up", "\x1b[a", {0, 72}},
      {"rxvt Ctrl-Left", "\x1bOd", {0, 115}},
      {"rxvt Ctrl-F1", "\x1b[11^", {0, 94}},
      {"rxvt Shift-F2", "\x1b[12$", {0, 85}},
      // Linux console
      {"Linux F1", "\x1b[[A", {0, 59}},
      {"Linux F2", "\x1b[[B", {0, 60}},
      {"Linux F3", "\x1b[[C", {0, 61}},
      {"Linux F4", "\x1b[[D", {0, 62}},
      {"Linux F5", "\x1b[[E", {0, 63}},
      {"Linux F7", "\x1b[18~", {0, 65}},
      {"Linux Home", "\x1b[1~", {0, 71}},
      {"Linux End", "\x1b[4~", {0, 79}},
      {"Linux keypad 5 has no PC code", "\x1b[G", {}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(BiosKeys(c.bytes), c.keys) << c.family;
    // Even when told that more may follow, a complete sequence must be taken whole at once. This
    // holds for the keys without a PC code too: they give nothing, but their bytes must not stay
    // behind as if unfinished.
    EXPECT_EQ(platform::TranslateTerminalInput(c.bytes, true).Consumed, c.bytes.size()) << c.family;
  }
}

TEST(KeyTranslation, CharacterKeysAndControlKeysAsThePcKeyboardGivesThem) {
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\xe9a"
  // would be read as one number, not as the byte E9 and the letter a. The UTF-8 cases expect the
  // code page 437 number, such as 130 for e acute; a character without one is dropped and the next
  // key still comes.
  const std::vector<KeyCase> cases = {
      {"letters", "aZ 9;", {'a', 'Z', ' ', '9', ';'}},
      {"DEL is Backspace", "\x7f", {8}},
      {"Ctrl-H is Backspace", "\b", {8}},
      {"CR is Enter", "\r", {13}},
      {"LF is Enter", "\n", {13}},
      {"CR LF is one Enter", "\r\n", {13}},
      {"two Enters", "\r\r", {13, 13}},
      {"Tab", "\t", {9}},
      {"Ctrl-A and Ctrl-N stay", "\x01\x0e", {1, 14}},
      {"Ctrl-C is the break key", "a\x03", {'a', '!'}},
      {"Ctrl-@", std::string(1, '\0'), {0, 3}},
      {"UTF-8 e acute", "\xc3\xa9", {130}},
      {"UTF-8 double angle", "\xc2\xbb", {175}},
      {"UTF-8 box corner", "\xe2\x95\x94", {201}},
      {"UTF-8 with no PC glyph",
       "\xe2\x82\xac"
       "x",
       {'x'}},
      {"not UTF-8",
       "\xe9"
       "a",
       {0xe9, 'a'}},
      {"Alt-x", "\x1bx", {0, 45}},
      {"Alt-Q", "\x1bQ", {0, 16}},
      {"Alt-m", "\x1bm", {0, 50}},
      {"Alt-1",
       "\x1b"
       "1",
       {0, 120}},
      {"Alt-0",
       "\x1b"
       "0",
       {0, 129}},
      {"Esc then a space", "\x1b ", {27, ' '}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"unknown sequence dropped whole", "\x1b[99~x", {'x'}},
      {"Shift-Tab", "\x1b[Z", {0, 15}},
      {"keypad in application mode", "\x1bOp\x1bOk\x1bOM", {'0', '+', 13}},
      {"mixed", "a\x1b[Ab\x1bOQ", {'a', 0, 72, 'b', 0, 60}},
      {"broken sequence counts as typed", "\x1b[1\x01", {27, '[', '1', 1}},
  };
  // BiosKeys is called here with its default, nothing more to follow, so every byte has to be
  // settled in this one call. That is why an Esc before a character that makes no Alt key comes
  // out as 27 and then that character.
  for (const KeyCase& c : cases) EXPECT_EQ(BiosKeys(c.bytes), c.keys) << c.family;
}

TEST(KeyTranslation, AnUnfinishedSequenceWaitsOnlyWhileMoreMayFollow) {
  // The list holds a cut at each stage: the bare Esc, an introducer without its final byte, a
  // parameter still open, the Linux console's double bracket, and UTF-8 characters lacking their
  // last byte.
  for (std::string partial :
       {"\x1b", "\x1b[", "\x1b[1", "\x1b[15;", "\x1bO", "\x1bO5", "\x1b[[", "\xc3", "\xe2\x95"}) {
    SCOPED_TRACE(partial);
    // The two letters in front show that finished keys are handed out while the tail waits.
    // Consumed stays at 2, so the caller knows which bytes to keep and offer again with the next
    // ones.
    platform::TerminalInput waiting = platform::TranslateTerminalInput("ab" + partial, true);
    EXPECT_EQ(waiting.Consumed, 2u);
    EXPECT_EQ(waiting.Keys.size(), 2u);
    // Once nothing more may follow, no byte may be left over. For the partial of five bytes, Esc [
    // 1 5 and a semicolon, Consumed is 7 with the two letters.
    platform::TerminalInput done = platform::TranslateTerminalInput("ab" + partial, false);
    EXPECT_EQ(done.Consumed, partial.size() + 2);
  }
  EXPECT_EQ(BiosKeys("\x1b"), std::vector<int>{27}) << "a lone Esc is the Esc key";
  EXPECT_EQ(BiosKeys("\x1bO"), (std::vector<int>{27, 'O'}));
  // An unfinished sequence falls back to its bytes as typed, whereas a finished but unknown one,
  // such as Esc [99~ in the table above, is dropped whole.
  EXPECT_EQ(BiosKeys("\x1b[15"), (std::vector<int>{27, '[', '1', '5'}));
}

// The keyboard on a real descriptor: bytes written to a pipe come out as BIOS keys.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With O_NONBLOCK a read of the empty pipe returns at once with an error, so asking a quiet
    // keyboard for a key cannot hang the test on the read.
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
    keyboard_ = platform::MakeTerminalKeyboard(fds_[0]);
  }
  void TearDown() override {
    close(fds_[0]);
    close(fds_[1]);
  }
  void Send(std::string_view bytes) {
    // A failed assertion in this helper ends only the helper, not the test that called it. The
    // byte count is compared so that a short write does not pass unnoticed.
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // KeyPressed is asked before each ReadKey, so ReadKey is never called with nothing waiting. An
  // extended key takes two rounds, one for the 0 and one for its scan code.
  std::vector<int> ReadAll() {
    std::vector<int> keys;
    while (keyboard_->KeyPressed()) keys.push_back(keyboard_->ReadKey());
    return keys;
  }
  // The -1 matters when pipe2 fails: TearDown still runs and then closes descriptors that are
  // invalid instead of arbitrary ones.
  int fds_[2] = {-1, -1};
  std::unique_ptr<platform::Keyboard> keyboard_;
};

TEST_F(TerminalKeyboardTest, GivesZeroThenTheScanCodeAndALoneEscAfterAMoment) {
  EXPECT_EQ(keyboard_->PollDescriptor(), fds_[0]);
  EXPECT_FALSE(keyboard_->KeyPressed());
  // Three keys arrive in one write: F7, which is 0 and then 65, the letter x, and DEL, which
  // becomes Backspace, 8.
  Send("\x1b[18~x\x7f");
  EXPECT_TRUE(keyboard_->KeyPressed());
  EXPECT_EQ(keyboard_->ReadKey(), 0);
  EXPECT_TRUE(keyboard_->KeyPressed()) << "the pending scan code counts as waiting";
  EXPECT_EQ(ReadAll(), (std::vector<int>{65, 'x', 8}));
  // With no byte behind it, the Esc could still be the start of a sequence. The keyboard has to
  // give it out as 27 in the end instead of holding it back for ever.
  Send("\x1b");
  EXPECT_EQ(ReadAll(), std::vector<int>{27});
  // Both halves are in the pipe before the first read, so they must join into F10, 0 and 68, and
  // not come out as Esc, a bracket and digits.
  Send("\x1b[");
  Send("21~");
  EXPECT_EQ(ReadAll(), (std::vector<int>{0, 68}));
}

TEST_F(TerminalKeyboardTest, CtrlCIsTheBreakKey) {
  Send("\x03");
  try {
    // The halt is expected from KeyPressed itself, before any ReadKey: merely asking whether a key
    // waits can throw ProgramHalt, and callers must be ready for that.
    keyboard_->KeyPressed();
    ADD_FAILURE() << "Ctrl-C did not end the program";
  } catch (const platform::ProgramHalt& halt) {
    EXPECT_EQ(halt.ExitCode, 255);
  }
}

TEST_F(TerminalKeyboardTest, AClosedTerminalGivesNoMoreKeys) {
  Send("q");
  close(fds_[1]);
  // The descriptor closed above is replaced by a fresh one, so that TearDown closes something this
  // test owns and not a number that is closed already or in use elsewhere.
  fds_[1] = open("/dev/null", O_WRONLY);
  EXPECT_EQ(ReadAll(), std::vector<int>{'q'});
  // At the end of the file the descriptor stays readable for ever, so this checks that the end is
  // not mistaken for a waiting key.
  EXPECT_FALSE(keyboard_->KeyPressed());
}

// The sysop's keyboard behind the event loop: a wait that found it quiet lets the asks right
// after it skip the read, but a wait that finds bytes reads them, however soon it comes.
class KeyboardInTheLoop : public unit_test::HostFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
    platform::SetLocalKeyboard(platform::MakeTerminalKeyboard(fds_[0]));
    platform::StartEventLoop();
  }
  void TearDown() override {
    // The keyboard is taken out before its descriptor is closed, so the host is not left with one
    // that reads from a closed or reused number.
    platform::SetLocalKeyboard(nullptr);
    close(fds_[0]);
    close(fds_[1]);
  }
  int fds_[2] = {-1, -1};
};

TEST_F(KeyboardInTheLoop, AKeyTheWaitSawRightAfterAQuietLookIsRead) {
  platform::ReleaseTimeSlice();  // finds nothing
  ASSERT_EQ(write(fds_[1], "k", 1), 1);
  platform::ReleaseTimeSlice();  // sees the key at once
  // If the quiet result of the first time slice still counted here, the answer would be false
  // although the k is already in the pipe.
  EXPECT_TRUE(platform::LocalKeyboard().KeyHeld());
  EXPECT_EQ(platform::LocalKeyboard().ReadKey(), 'k');
}

}  // namespace
